/*
 * Checks how a locale name becomes a numeric language identifier, and which environment variable
 * supplies that name. The first test calls the static mapping directly with a table of names; the
 * second goes through the service with a made-up environment, so the machine's own locale has no
 * influence.
 */
#include "platform/linux/linux_language_service.h"

#include <gtest/gtest.h>

#include "tests/platform/environment_table.h"

namespace platform {
namespace {

using testing::Environment;

TEST(LanguageIdFromLocale, MapsLocaleNamesToLanguageIdentifiers) {
  struct Case {
    const char* locale;
    std::uint16_t id;
  };
  // The encoding after the dot does not count, nor does letter case: "DE_at.utf8" gives the same
  // 0x0C07 as "de_AT.UTF-8". An unknown territory falls back to the language's default, and an
  // unknown or missing language to 0x0409.
  const Case cases[] = {
      {"de_AT.UTF-8", 0x0C07}, {"de_DE.UTF-8", 0x0407}, {"de", 0x0407},
      {"de_XX.UTF-8", 0x0407},  // a territory the table does not know
      {"fr_CA.UTF-8", 0x0C0C}, {"fr_FR", 0x040C},       {"he_IL.UTF-8", 0x040D},
      {"iw_IL", 0x040D},        {"ar_SA.UTF-8", 0x0401}, {"ar_EG", 0x0C01},
      {"en_US.UTF-8", 0x0409}, {"en_GB.UTF-8", 0x0809}, {"zh_TW.UTF-8", 0x0404},
      {"zh_CN.GB18030", 0x0804}, {"zh_HK", 0x0C04},     {"zh_SG", 0x1004},
      {"zh_MO", 0x1404},        {"pt_BR.UTF-8", 0x0416}, {"pt_PT", 0x0816},
      {"nb_NO.UTF-8", 0x0414}, {"nn_NO", 0x0814},       {"no_NO", 0x0414},
      {"es_ES.UTF-8", 0x0C0A}, {"es_MX", 0x080A},       {"ja_JP.eucJP", 0x0411},
      {"sr_RS@latin", 0x281A}, {"ca_ES@valencia", 0x0403}, {"DE_at.utf8", 0x0C07},
      {"C", 0x0409},            {"C.UTF-8", 0x0409},     {"POSIX", 0x0409},
      {"", 0x0409},             {"eo", 0x0409},           {"_AT", 0x0409},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(LinuxLanguageService, TakesTheFirstSetLocaleVariable) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::uint16_t id;
  };
  // LC_ALL comes before LC_MESSAGES, and that before LANG. An empty variable counts as unset, so
  // the second case moves on to LC_MESSAGES and gives 0x0407.
  const Case cases[] = {
      {{{"LC_ALL", "he_IL.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "fr_FR"}}, 0x040D},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "fr_FR"}}, 0x0407},
      {{{"LANG", "fr_CA.UTF-8"}}, 0x0C0C},
      {{{"LC_CTYPE", "de_DE.UTF-8"}}, 0x0409},  // not a language setting
      {{}, 0x0409},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinuxLanguageService(Environment(c.variables)).UserDefaultUiLanguage(), c.id);
  }
}

}  // namespace
}  // namespace platform
