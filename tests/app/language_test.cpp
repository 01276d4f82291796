#include <gtest/gtest.h>

#include <string>

#include "app/language_code.h"
#include "app/program_resources.h"
#include "app/ui_string.h"

namespace app {
namespace {

struct LanguageCase {
  std::uint16_t id;
  const char* code;
};

TEST(LanguageCodeForUiLanguage, MapsEveryListedIdentifier) {
  const LanguageCase cases[] = {
      {0x0402, "bg"}, {0x0404, "ct"}, {0x0405, "cz"}, {0x0406, "da"}, {0x0407, "de"},
      {0x0408, "el"}, {0x040A, "es"}, {0x040B, "fi"}, {0x040C, "fr"}, {0x040D, "he"},
      {0x040E, "hu"}, {0x0410, "it"}, {0x0411, "ja"}, {0x0412, "ko"}, {0x0413, "nl"},
      {0x0414, "no"}, {0x0415, "pl"}, {0x0416, "br"}, {0x0418, "ro"}, {0x0419, "ru"},
      {0x041B, "sk"}, {0x041D, "sv"}, {0x041F, "tr"}, {0x0804, "cs"}, {0x0814, "no"},
      {0x0816, "pt"}, {0x0C04, "ct"}, {0x0C0A, "es"}, {0x1004, "cs"}, {0x1404, "ct"},
  };
  for (const LanguageCase& c : cases) {
    EXPECT_EQ(LanguageCodeText(LanguageCodeForUiLanguage(c.id)), c.code) << std::hex << c.id;
  }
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
