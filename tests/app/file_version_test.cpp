/*
 * Checks how GetFileVersionString picks a version table and what it does when there is none to
 * use. Each test puts a version block into the fake service and reads it through Read, which also
 * keeps the return code in last.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/file_version.h"
#include "platform/fake/fake_version_service.h"

namespace app {
namespace {

constexpr char16_t kProgram[] = u"/usr/bin/viveduza-property";

class FileVersion : public ::testing::Test {
 protected:
  std::u16string Read(const char16_t* path = kProgram) {
    char16_t buffer[FileVersionChars];
    buffer[0] = u'?';
    last = GetFileVersionString(versions, path, buffer);
    // A failure gives an empty string, as an empty version would, so tests of failure check last
    // as well.
    return last == 1 ? std::u16string(buffer) : std::u16string();
  }

  platform::fake::FakeVersionService versions;
  int last = -1;
};

TEST_F(FileVersion, ReadsTheFirstTranslationsTable) {
  versions.SetVersionStrings(kProgram, {{u"FileVersion", u"1.0.0.7"}, {u"ProductName", u"P"}},
                             {0x0407, 0x04E4});
  EXPECT_EQ(Read(), u"1.0.0.7");
}

TEST_F(FileVersion, FallsBackToTheUsEnglishTable) {
  // The translation list names German first; only the 040904b0 table exists.
  const platform::VersionTranslation german{0x0407, 0x04E4};
  const platform::VersionTranslation english{0x0409, 0x04B0};
  versions.SetVersionBlock(kProgram, platform::BuildVersionBlock(
                                         {german}, {{english, {{u"FileVersion", u"2.1.0.3"}}}}));
  EXPECT_EQ(Read(), u"2.1.0.3");
}

TEST_F(FileVersion, PrefersTheFirstTranslationOverTheFallback) {
  const platform::VersionTranslation german{0x0407, 0x04E4};
  const platform::VersionTranslation english{0x0409, 0x04B0};
  // The tables are stored with English first while the translation list names German first.
  // Getting "de" therefore shows that the list decides, not the order of the tables.
  versions.SetVersionBlock(
      kProgram, platform::BuildVersionBlock({german, english},
                                            {{english, {{u"FileVersion", u"en"}}},
                                             {german, {{u"FileVersion", u"de"}}}}));
  EXPECT_EQ(Read(), u"de");
}

TEST_F(FileVersion, FailsWithoutUsableVersionInformation) {
  EXPECT_EQ(Read(), u"");
  EXPECT_EQ(last, 0) << "no block";

  versions.SetVersionBlock(kProgram, {1, 2, 3, 4, 5, 6, 7});
  Read();
  EXPECT_EQ(last, 0) << "garbage block";

  versions.SetVersionStrings(kProgram, {{u"ProductName", u"P"}}, {0x0407, 0x04E4});
  Read();
  EXPECT_EQ(last, 0) << "no FileVersion in any table";

  // A readable version is set first, so the null buffer alone makes the last call below fail.
  versions.SetVersionStrings(kProgram, {{u"FileVersion", u"1"}});
  Read(u"");
  EXPECT_EQ(last, 0) << "empty path";
  char16_t buffer[FileVersionChars];
  EXPECT_EQ(GetFileVersionString(versions, nullptr, buffer), 0);
  EXPECT_EQ(GetFileVersionString(versions, kProgram, nullptr), 0);
}

TEST_F(FileVersion, CutsALongVersionTo259Units) {
  versions.SetVersionStrings(kProgram, {{u"FileVersion", std::u16string(300, u'9')}});
  // Of 300 units, 259 come back. Read builds its string up to the terminator, so this also needs
  // the cut text to be terminated.
  EXPECT_EQ(Read(), std::u16string(259, u'9'));
}

}  // namespace
}  // namespace app
