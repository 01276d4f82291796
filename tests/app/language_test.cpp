#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/language_code.h"
#include "app/program_resources.h"
#include "app/ui_string.h"
#include "skin/resource_package.h"

namespace app {
namespace {

std::set<LanguageCode> ShippedLanguages() {
  std::ifstream file(std::string(VIVEDUZA_SOURCE_SKIN) + "/AUITarsixRes.aui", std::ios::binary);
  std::ostringstream read;
  read << file.rdbuf();
  const std::string bytes = read.str();
  skin::ResourcePackageData package;
  EXPECT_TRUE(skin::ReadResourcePackage(bytes.data(), bytes.size(), &package));
  std::set<LanguageCode> languages;
  for (const auto& entry : package.strings) languages.insert(entry.first);
  return languages;
}

// Whatever language the user has, the code it gives names texts the shipped
// package holds; and every translation is reached from some user language
// but Arabic's, which only the settings file selects.
TEST(LanguageCodeForUiLanguage, EveryUserLanguageReachesShippedTexts) {
  std::set<LanguageCode> shipped = ShippedLanguages();
  ASSERT_TRUE(shipped.count(LanguageArabic));
  std::set<LanguageCode> reached;
  for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
    const LanguageCode code = LanguageCodeForUiLanguage(static_cast<std::uint16_t>(id));
    if (reached.insert(code).second) {
      EXPECT_TRUE(shipped.count(code)) << LanguageCodeText(code) << " from " << std::hex << id;
    }
  }
  shipped.erase(LanguageArabic);
  EXPECT_EQ(reached, shipped);
}

// Where a language is written in two ways the sublanguage picks the way:
// Chinese script, Portuguese of Brazil or Portugal; both Norwegian forms
// share one translation.
TEST(LanguageCodeForUiLanguage, TheSublanguageDecidesWhereTranslationsDiffer) {
  const LanguageCode traditional = LanguageCodeForUiLanguage(0x0404);  // Taiwan
  const LanguageCode simplified = LanguageCodeForUiLanguage(0x0804);   // PRC
  EXPECT_NE(traditional, simplified);
  EXPECT_EQ(LanguageCodeForUiLanguage(0x0C04), traditional);  // Hong Kong
  EXPECT_EQ(LanguageCodeForUiLanguage(0x1404), traditional);  // Macao
  EXPECT_EQ(LanguageCodeForUiLanguage(0x1004), simplified);   // Singapore
  EXPECT_NE(LanguageCodeForUiLanguage(0x0416), LanguageCodeForUiLanguage(0x0816));
  EXPECT_EQ(LanguageCodeForUiLanguage(0x0414), LanguageCodeForUiLanguage(0x0814));
  EXPECT_EQ(LanguageCodeForUiLanguage(0x040A), LanguageCodeForUiLanguage(0x0C0A));
}

TEST(LanguageCodeForUiLanguage, UnlistedIdentifiersGiveEnglish) {
  // German (Austria), French (Canada), Arabic, English (US), neutral German, none.
  const std::uint16_t ids[] = {0x0C07, 0x0C0C, 0x0401, 0x0409, 0x0007, 0x0000, 0xFFFF};
  for (const std::uint16_t id : ids) {
    EXPECT_EQ(LanguageCodeForUiLanguage(id), LanguageEnglish) << std::hex << id;
  }
}

TEST(LanguageCode, PacksTheFirstLetterHigh) {
  EXPECT_EQ(LanguageEnglish, 0x656E);
  EXPECT_EQ(LanguageGerman, 0x6465);
  EXPECT_EQ(LanguageHebrew, 0x6865);
  EXPECT_EQ(LanguageArabic, 0x6172);
  EXPECT_EQ(LanguageCodeText(0x6465), "de");
}

TEST(LanguageCode, OnlyArabicAndHebrewAreRightToLeft) {
  EXPECT_TRUE(IsRightToLeftLanguage(LanguageArabic));
  EXPECT_TRUE(IsRightToLeftLanguage(LanguageHebrew));
  EXPECT_FALSE(IsRightToLeftLanguage(LanguageEnglish));
  EXPECT_FALSE(IsRightToLeftLanguage(LanguageNone));
  // Hebrew is the only user language that leads there through the table.
  EXPECT_TRUE(IsRightToLeftLanguage(LanguageCodeForUiLanguage(0x040D)));
  EXPECT_FALSE(IsRightToLeftLanguage(LanguageCodeForUiLanguage(0x0401)));
}

TEST(ProgramStringTable, HoldsIdsOneToThreeOnly) {
  char16_t buffer[64];
  struct Row {
    int id;
    std::u16string text;
  };
  const Row rows[] = {{1, u"TARSIAPP_WNDCLASS"},
                      {2, u"Corvane VIveduza Property"},
                      {3, u"UI\\Frame.aui"},
                      {0, u""},
                      {4, u""},
                      {23, u""}};
  for (const Row& row : rows) {
    buffer[0] = u'x';
    LoadModuleString(ProgramModule(), row.id, buffer, 64);
    EXPECT_EQ(std::u16string(buffer), row.text) << row.id;
  }
  buffer[0] = u'x';
  LoadModuleString(0, 2, buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"") << "no module, no table";
}

TEST(LoadUiString, WithoutPackageFallsBackToTheStringTableWithinCapacity) {
  SetUiResourcePackage(nullptr);
  char16_t buffer[8];
  LoadUiString(ProgramModule(), 2, buffer, 8);
  EXPECT_EQ(std::u16string(buffer), u"Corvane");
  LoadUiString(ProgramModule(), 24, buffer, 8);
  EXPECT_EQ(std::u16string(buffer), u"");
}

}  // namespace
}  // namespace app
