/*
 * Checks how the folder for the program's data is found and created. GetProductDataFolder starts
 * from the account's application data folder, adds a fixed level, the product name and a short
 * version, and creates the levels that are missing. The name and version come from the version
 * block of the program file, here supplied by a fake platform that also records each folder
 * created. The helpers for joining paths, creating folders and shortening versions are then tried
 * alone.
 */
#include "profiles/product_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/text.h"

namespace profiles {
namespace {

std::u16string Text(const char16_t* buffer, std::size_t capacity) {
  return std::u16string(platform::BufferText(buffer, capacity));
}

class ProductFolderTest : public ::testing::Test {
 protected:
  // The strings are attached to the name of the running program's own file, where the product
  // functions look them up, so a test calls this before it asks for the folder.
  void SetVersion(std::u16string productName, std::u16string productVersion) {
    m_fake.version.SetVersionStrings(m_fake.process.ModuleFileName(),
                                     {{u"ProductName", std::move(productName)}, {u"ProductVersion", std::move(productVersion)}});
  }
  std::u16string DataFolder(bool* result = nullptr) {
    char16_t buffer[MaxPathUnits] = {};
    const bool ok = GetProductDataFolder(m_fake.Services(), buffer);
    if (result != nullptr) *result = ok;
    return Text(buffer, MaxPathUnits);
  }

  platform::fake::FakePlatform m_fake;
};

TEST_F(ProductFolderTest, ANewAccountGetsEachLevelCreatedInTurn) {
  m_fake.folders.SetAppDataFolder(u"/home/ann/.config");
  SetVersion(u"VIveduza Property", u"1.0.0.25");

  bool ok = false;
  EXPECT_EQ(DataFolder(&ok), u"/home/ann/.config/Corvane/VIveduza Property/1.0");
  EXPECT_TRUE(ok);
  // Each missing level is created by itself, parent before child, and the existing base folder is
  // not among them.
  EXPECT_EQ(m_fake.folders.CreatedFolders(),
            (std::vector<std::u16string>{u"/home/ann/.config/Corvane", u"/home/ann/.config/Corvane/VIveduza Property",
                                         u"/home/ann/.config/Corvane/VIveduza Property/1.0"}));

  // Every level exists now: nothing more is created.
  EXPECT_EQ(DataFolder(), u"/home/ann/.config/Corvane/VIveduza Property/1.0");
  EXPECT_EQ(m_fake.folders.CreatedFolders().size(), 3u);
  // A folder that is already there gives 0, the same result as one just created.
  EXPECT_EQ(CreateFolderPath(m_fake.folders, u"/home/ann/.config/Corvane/VIveduza Property/1.0"), 0);
  EXPECT_EQ(m_fake.folders.CreatedFolders().size(), 3u);
}

TEST_F(ProductFolderTest, VersionFolderKeepsTwoParts) {
  struct Case {
    std::u16string version;
    std::u16string folder;
  };
  const Case cases[] = {
      {u"2,1,0,7", u"2.1"}, {u"3", u"3"},         {u"1.0.0.25", u"1.0"},
      {u"1, 0, 0, 1", u"1. 0"}, {u"4.2", u"4.2"}, {u"5-beta.1", u"5.beta"},
      {u"", UnknownVersionName},
  };
  // A new platform for each row, so no version strings or folders carry over from the row before.
  for (const Case& c : cases) {
    platform::fake::FakePlatform fake;
    fake.version.SetVersionStrings(fake.process.ModuleFileName(), {{u"ProductName", u"P"}, {u"ProductVersion", c.version}});
    char16_t buffer[MaxPathUnits] = {};
    GetProductDataFolder(fake.Services(), buffer);
    EXPECT_EQ(Text(buffer, MaxPathUnits), u"/home/user/.config/Corvane/P/" + c.folder)
        << platform::Utf16ToUtf8(c.version);
  }
}

TEST_F(ProductFolderTest, VersionTextIsReadUnderTheFirstTranslation) {
  const platform::VersionTranslation german{0x0407, 0x04B0};
  const platform::VersionTranslation english{0x0409, 0x04B0};
  // German is the first translation, but its strings come second in the block. Reading the first
  // string table instead of the one the translation names would give "English/9.9".
  m_fake.version.SetVersionBlock(
      m_fake.process.ModuleFileName(),
      platform::BuildVersionBlock({german, english},
                                  {{english, {{u"ProductName", u"English"}, {u"ProductVersion", u"9.9"}}},
                                   {german, {{u"ProductName", u"Deutsch"}, {u"ProductVersion", u"2.3.4"}}}}));
  EXPECT_EQ(DataFolder(), u"/home/user/.config/Corvane/Deutsch/2.3");
}

TEST_F(ProductFolderTest, MissingVersionBlockUsesStandIns) {
  m_fake.version.RemoveVersionBlock(m_fake.process.ModuleFileName());
  // The buffer starts with a letter in it, so the empty text afterwards shows that it was cleared
  // and not just left alone.
  char16_t name[MaxFolderNameUnits] = {u'x'};
  EXPECT_TRUE(GetProductName(m_fake.Services(), name));
  EXPECT_EQ(Text(name, MaxFolderNameUnits), u"");
  EXPECT_EQ(DataFolder(), std::u16string(u"/home/user/.config/Corvane/") + UnknownProductName + u"/" + UnknownVersionName);
}

TEST_F(ProductFolderTest, LongProductNameIsCutToItsBufferWithoutSplittingAPair) {
  // The pair takes units 98 and 99, counted from 0. The cut falls inside it, so the name ends
  // after the 98 letters and not with half a pair.
  std::u16string name(98, u'n');
  name += u"\U0001F4F7 and more";
  SetVersion(name, u"1.0");
  char16_t buffer[MaxFolderNameUnits] = {};
  GetProductName(m_fake.Services(), buffer);
  EXPECT_EQ(Text(buffer, MaxFolderNameUnits), std::u16string(98, u'n'));
}

TEST_F(ProductFolderTest, WithoutAnApplicationDataFolderTheProgramFolderIsUsedAsItIs) {
  m_fake.folders.SetAppDataFolder(u"");
  SetVersion(u"P", u"1.0");
  char16_t buffer[MaxPathUnits] = {};
  EXPECT_EQ(GetSpecialFolder(m_fake.Services(), buffer, AppDataFolderId, CreateIfMissing), SpecialFolderProgram);
  EXPECT_EQ(Text(buffer, MaxPathUnits), u"/usr/bin");
  // In this fallback no level for product or version is added, so nothing is created beside the
  // program either.
  EXPECT_EQ(DataFolder(), u"/usr/bin");
  EXPECT_TRUE(m_fake.folders.CreatedFolders().empty());
}

TEST_F(ProductFolderTest, AFolderBeyondTheBufferIsRefusedNotCut) {
  // The base takes 241 units and the three levels with their separators another 30. The resulting
  // 271 do not fit the buffer.
  m_fake.folders.SetAppDataFolder(u"/" + std::u16string(240, u'a'));
  SetVersion(u"VIveduza Property", u"1.0");
  bool ok = true;
  EXPECT_EQ(DataFolder(&ok), u"");
  EXPECT_FALSE(ok);
  // The length has to be settled before the first level is created, or a refused path would leave
  // folders behind.
  EXPECT_TRUE(m_fake.folders.CreatedFolders().empty());
}

TEST_F(ProductFolderTest, AFolderThatCannotBeCreatedStillGivesThePath) {
  m_fake.folders.SetCreateFails(true);
  SetVersion(u"P", u"1.0");
  bool ok = false;
  EXPECT_EQ(DataFolder(&ok), u"/home/user/.config/Corvane/P/1.0");
  // The result tells whether the path could be built, not whether the folder exists, so a caller
  // still has to expect that opening a file there fails.
  EXPECT_TRUE(ok);
}

TEST(CreateFolderPathTest, Results) {
  platform::fake::FakePlatform fake;
  // An empty or relative path gives -1 before anything is created, and the root gives 0 because it
  // needs no creating.
  EXPECT_EQ(CreateFolderPath(fake.folders, u""), -1);
  EXPECT_EQ(CreateFolderPath(fake.folders, u"relative/path"), -1);
  EXPECT_EQ(CreateFolderPath(fake.folders, u"/"), 0);
  // The separator at the end does not count as a further, empty level: two folders are created,
  // not three.
  EXPECT_EQ(CreateFolderPath(fake.folders, u"/srv/data/"), 0);
  EXPECT_EQ(fake.folders.CreatedFolders(), (std::vector<std::u16string>{u"/srv", u"/srv/data"}));

  fake.folders.FailCreating(u"/srv/data/b");
  // Creation stops with -2 at the first level that fails, so c is not tried below the missing b.
  EXPECT_EQ(CreateFolderPath(fake.folders, u"/srv/data/b/c"), -2);
  EXPECT_FALSE(fake.folders.PathExists(u"/srv/data/b/c"));
}

TEST(AppendBackslashTest, Cases) {
  struct Case {
    std::u16string before;
    std::u16string after;
    bool result;
  };
  // A separator is added only to a text that is not empty and does not end in one. With
  // MaxPathUnits - 1 units there is no room left beside the terminating zero, so the text stays as
  // it was and the result is false; one unit less leaves just enough.
  const Case cases[] = {
      {u"", u"", true},
      {u"/a", u"/a/", true},
      {u"/a/", u"/a/", true},
      {std::u16string(MaxPathUnits - 1, u'x'), std::u16string(MaxPathUnits - 1, u'x'), false},
      {std::u16string(MaxPathUnits - 2, u'x'), std::u16string(MaxPathUnits - 2, u'x') + u"/", true},
  };
  for (const Case& c : cases) {
    char16_t buffer[MaxPathUnits] = {};
    platform::CopyText(buffer, MaxPathUnits, c.before);
    EXPECT_EQ(AppendBackslash(buffer), c.result) << c.before.size();
    EXPECT_EQ(Text(buffer, MaxPathUnits), c.after) << c.before.size();
  }
}

// Marks such as a comma or an underscore become a dot, and the second such mark ends the text. So
// "1.0.3" gives "1.0", and ".." keeps its first dot and stops at the second.
TEST(NormalizeVersionTextTest, Cases) {
  struct Case {
    std::u16string before;
    std::u16string after;
  };
  const Case cases[] = {{u"1.0", u"1.0"}, {u"1, 0", u"1. 0"}, {u"2,1", u"2.1"}, {u"7", u"7"},
                        {u"1.0.3", u"1.0"}, {u"v2_b", u"v2.b"}, {u"..", u"."}};
  for (const Case& c : cases) {
    char16_t buffer[MaxFolderNameUnits] = {};
    platform::CopyText(buffer, MaxFolderNameUnits, c.before);
    NormalizeVersionText(buffer);
    EXPECT_EQ(Text(buffer, MaxFolderNameUnits), c.after) << platform::Utf16ToUtf8(c.before);
  }
}

}  // namespace
}  // namespace profiles
