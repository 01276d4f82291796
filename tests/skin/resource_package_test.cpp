// Resource packages: string tables per language with the "en" fallback,
// image files beside the package, and bad input.
#include "skin/layout_attributes.h"
#include "skin/resource_manager.h"
#include "skin/resource_package.h"
#include "skin_test_support.h"

namespace skin::test {
namespace {

// Entries that must be left out sit among valid ones: a repeated id, ids out of range or absent,
// language codes other than two lowercase letters, and image paths that leave the folder. They are
// skipped one by one and do not fail the package.
constexpr std::string_view kPackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<resources>
  <strings lang="en">
    <string id="23">This name is already in the list.</string>
    <string id="24" text="Delete the selected profile?"/>
    <string id="25">New profile</string>
    <string id="23">duplicate: the first entry wins</string>
    <string id="-1">negative</string>
    <string id="70000">too large</string>
    <string>no id</string>
  </strings>
  <strings lang="de">
    <string id="23">Dieser Name steht schon in der Liste.</string>
  </strings>
  <strings lang="he">
    <string id="25">&#x05E4;&#x05E8;&#x05D5;&#x05E4;&#x05D9;&#x05DC;</string>
  </strings>
  <strings lang="EN"><string id="26">bad language code</string></strings>
  <strings lang="english"><string id="26">bad language code</string></strings>
  <image id="102" file="images/app.png"/>
  <image id="103" file="../outside.png"/>
  <image id="104" file="/etc/passwd"/>
  <image id="105" file="images/../../x.png"/>
  <image id="106"/>
</resources>)";

class ResourcePackageTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    manager = MakeRef<ResourceManager>();
    // The package goes into a subfolder, so a path resolved against the package differs from one
    // resolved against the scratch folder.
    path = folder.Write("UI/AUITarsixRes.aui", kPackage);
  }

  // The language outlives the settings object used to set it, so that object can be released at
  // once. The code is two ASCII letters, high byte first: 'd' is 0x64 and 'e' is 0x65, giving
  // 0x6465.
  void SetLanguage(std::int32_t code) {
    Object* settings = Tsi0CreateObj(SettingsObjectClass);
    SetGlobalSetting(settings, {SettingLanguage, code});
    Tsi0Release(settings);
  }

  std::u16string Text(Object* package, int id) {
    Object* item = FindResourceText(package, id);
    return item != nullptr ? ReadText(item) : u"<none>";
  }

  ScratchFolder folder;
  Ref<ResourceManager> manager;
  std::string path;
};

TEST_F(ResourcePackageTest, TextsComeInTheCurrentLanguageElseInEnglish) {
  Object* package = LoadResourcePackage(manager.Get(), U16(path).c_str());
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(Text(package, 23), u"This name is already in the list.");
  EXPECT_EQ(Text(package, 24), u"Delete the selected profile?");
  EXPECT_EQ(Text(package, 99), u"<none>");
  EXPECT_EQ(Text(package, -1), u"<none>");
  // Id 26 appears only under "EN" and "english", so finding it would mean that a bad language code
  // was accepted.
  EXPECT_EQ(Text(package, 26), u"<none>");

  SetLanguage(0x6465);  // "de"
  EXPECT_EQ(Text(package, 23), u"Dieser Name steht schon in der Liste.");
  // The German table exists but has no entry 25. The fallback works for each text, not for the
  // whole table.
  EXPECT_EQ(Text(package, 25), u"New profile");
  SetLanguage(0x6865);  // "he"
  EXPECT_EQ(Text(package, 25), u"\u05E4\u05E8\u05D5\u05E4\u05D9\u05DC");
  SetLanguage(0x6A61);  // "ja": no table at all
  EXPECT_EQ(Text(package, 24), u"Delete the selected profile?");

  // A text item answers the length and copies with the usual capacity rule.
  Object* item = FindResourceText(package, 25);
  // Capacity 0 with no buffer asks for the length: "New profile" has 11 units.
  EXPECT_EQ(GetText(item, 0, nullptr), 11);
  char16_t buffer[5];
  // The capacity counts the terminator, so five units hold four characters, and the result is the
  // number copied.
  EXPECT_EQ(GetText(item, 5, buffer), 4);
  EXPECT_EQ(std::u16string(buffer), u"New ");
  // A text item from a package is read-only.
  EXPECT_EQ(SetText(item, u"x"), 0);
}

TEST_F(ResourcePackageTest, ImagesResolveBesideThePackageAndNeverOutsideIt) {
  auto* package = As<ResourcePackage>(LoadResourcePackage(manager.Get(), U16(path).c_str()));
  ASSERT_NE(package, nullptr);
  // The test writes no image, so the path is answered without the file being there.
  EXPECT_EQ(package->ImagePath(102), folder.File("UI/images/app.png"));
  // In turn: a path to the parent folder, an absolute path, one that climbs out halfway, an entry
  // without a file, and an id that is not declared.
  for (const int id : {103, 104, 105, 106, 107}) EXPECT_EQ(package->ImagePath(id), "") << id;
}

TEST_F(ResourcePackageTest, TheSamePathLoadsOnceAndNewerPackagesAreAskedFirst) {
  Object* first = LoadResourcePackage(manager.Get(), U16(path).c_str());
  // The path identifies the package, so a second load returns the existing object.
  EXPECT_EQ(LoadResourcePackage(manager.Get(), U16(path).c_str()), first);
  const std::string second = folder.Write(
      "UI/extra.aui",
      R"(<resources><strings lang="en"><string id="25">Override</string></strings>
         <strings lang="de"><string id="24">Profil löschen?</string></strings></resources>)");
  ASSERT_NE(LoadResourcePackage(manager.Get(), U16(second).c_str()), nullptr);
  std::u16string text;
  ASSERT_TRUE(manager->FindText(25, &text));
  // Both packages have an English text 25; the one loaded last is asked first.
  EXPECT_EQ(text, u"Override");
  // Any package in the current language comes before an English fallback.
  SetLanguage(0x6465);
  ASSERT_TRUE(manager->FindText(23, &text));
  // The newer package has a German table too, but without 23, so the search goes on to the older
  // one.
  EXPECT_EQ(text, u"Dieser Name steht schon in der Liste.");
  ASSERT_TRUE(manager->FindText(24, &text));
  EXPECT_EQ(text, u"Profil löschen?");
}

TEST_F(ResourcePackageTest, BadPackagesDoNotLoad) {
  // The "\x7f" is a literal of its own because the E after it would otherwise be read as another
  // hex digit.
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty.aui", ""},
      {"truncated.aui", std::string(kPackage.substr(0, kPackage.size() / 2))},
      {"garbage.aui", "\x7f" "ELF\x02\x01\x01\x00\x00\x00 binary"},
      {"layout.aui", "<window><button/></window>"},
      {"huge.aui", "<resources>" + std::string(ResourceFileLimit, ' ') + "</resources>"},
  };
  for (const auto& c : cases) {
    const std::string file = folder.Write(c.name, c.content);
    EXPECT_EQ(LoadResourcePackage(manager.Get(), U16(file).c_str()), nullptr) << c.name;
  }
  EXPECT_EQ(LoadResourcePackage(manager.Get(), U16(folder.File("missing.aui")).c_str()), nullptr);
  EXPECT_EQ(LoadResourcePackage(manager.Get(), u""), nullptr);
  // A package that failed to load must not stay registered with the manager.
  EXPECT_TRUE(manager->Packages().empty());
}

TEST(ResourcePackageReaderTest, LongTextsAreCutWithoutSplittingASurrogatePair) {
  // 4095 units of 'a' then U+1F600: the pair would end past the limit.
  const std::string text = std::string(LayoutTextLimit - 1, 'a') + "\xF0\x9F\x98\x80";
  const std::string xml =
      "<resources><strings lang=\"en\"><string id=\"1\">" + text + "</string></strings></resources>";
  ResourcePackageData data;
  ASSERT_TRUE(ReadResourcePackage(xml.data(), xml.size(), &data));
  const std::u16string& read = data.strings.at(LanguageEnglish).at(1);
  // The emoji takes two UTF-16 units, so 4095 + 2 = 4097 is one over the limit. Cutting at 4096
  // would leave half a pair, so the whole pair is dropped and 4095 units remain.
  EXPECT_EQ(read.size(), LayoutTextLimit - 1);
}

}  // namespace
}  // namespace skin::test
