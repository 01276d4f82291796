/*
 * Turns the locale variables into a 16-bit language identifier. UserDefaultUiLanguage picks one
 * variable's value through the environment lookup and hands it to LanguageIdFromLocale, which
 * splits the string, evens out letter case and scans kLocales. What matches no language there ends
 * as English (United States), so the caller gets an identifier in every case.
 */
#include "platform/linux/linux_language_service.h"

#include <string>

namespace platform {
namespace {

constexpr std::uint16_t kEnglishUnitedStates = 0x0409;

// The codes are compared exactly, so a row needs a lower-case language and an upper-case
// territory. The low ten bits of the identifier are the primary language and the upper six the
// sublanguage: 0x0C07 is language 0x07 with sublanguage 3.
struct LocaleId {
  const char* language;
  const char* territory;
  std::uint16_t id;
};

// The first row of a language is its main identifier.
constexpr LocaleId kLocales[] = {
    {"ar", "SA", 0x0401}, {"ar", "IQ", 0x0801}, {"ar", "EG", 0x0C01}, {"ar", "LY", 0x1001},
    {"ar", "DZ", 0x1401}, {"ar", "MA", 0x1801}, {"ar", "TN", 0x1C01}, {"ar", "OM", 0x2001},
    {"ar", "YE", 0x2401}, {"ar", "SY", 0x2801}, {"ar", "JO", 0x2C01}, {"ar", "LB", 0x3001},
    {"ar", "KW", 0x3401}, {"ar", "AE", 0x3801}, {"ar", "BH", 0x3C01}, {"ar", "QA", 0x4001},
    {"bg", "BG", 0x0402}, {"ca", "ES", 0x0403},
    {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"zh", "HK", 0x0C04}, {"zh", "SG", 0x1004},
    {"zh", "MO", 0x1404},
    {"cs", "CZ", 0x0405}, {"da", "DK", 0x0406},
    {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", "LU", 0x1007},
    {"de", "LI", 0x1407},
    {"el", "GR", 0x0408},
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"en", "JM", 0x2009},
    {"en", "BZ", 0x2809}, {"en", "TT", 0x2C09}, {"en", "ZW", 0x3009}, {"en", "PH", 0x3409},
    {"en", "IN", 0x4009}, {"en", "MY", 0x4409}, {"en", "SG", 0x4809},
    {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A}, {"es", "GT", 0x100A}, {"es", "CR", 0x140A},
    {"es", "PA", 0x180A}, {"es", "DO", 0x1C0A}, {"es", "VE", 0x200A}, {"es", "CO", 0x240A},
    {"es", "PE", 0x280A}, {"es", "AR", 0x2C0A}, {"es", "EC", 0x300A}, {"es", "CL", 0x340A},
    {"es", "UY", 0x380A}, {"es", "PY", 0x3C0A}, {"es", "BO", 0x400A}, {"es", "SV", 0x440A},
    {"es", "HN", 0x480A}, {"es", "NI", 0x4C0A}, {"es", "PR", 0x500A}, {"es", "US", 0x540A},
    {"fi", "FI", 0x040B},
    {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C},
    {"fr", "LU", 0x140C}, {"fr", "MC", 0x180C},
    {"he", "IL", 0x040D}, {"hu", "HU", 0x040E}, {"is", "IS", 0x040F},
    {"it", "IT", 0x0410}, {"it", "CH", 0x0810},
    {"ja", "JP", 0x0411}, {"ko", "KR", 0x0412},
    {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813},
    {"nb", "NO", 0x0414}, {"no", "NO", 0x0414}, {"nn", "NO", 0x0814},
    {"pl", "PL", 0x0415},
    {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816},
    {"rm", "CH", 0x0417},
    {"ro", "RO", 0x0418}, {"ro", "MD", 0x0818},
    {"ru", "RU", 0x0419}, {"ru", "MD", 0x0819},
    {"hr", "HR", 0x041A}, {"hr", "BA", 0x101A},
    {"sr", "RS", 0x281A}, {"sr", "ME", 0x301A}, {"sr", "BA", 0x1C1A}, {"bs", "BA", 0x141A},
    {"sk", "SK", 0x041B}, {"sq", "AL", 0x041C},
    {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D},
    {"th", "TH", 0x041E}, {"tr", "TR", 0x041F}, {"ur", "PK", 0x0420}, {"id", "ID", 0x0421},
    {"uk", "UA", 0x0422}, {"be", "BY", 0x0423}, {"sl", "SI", 0x0424}, {"et", "EE", 0x0425},
    {"lv", "LV", 0x0426}, {"lt", "LT", 0x0427}, {"fa", "IR", 0x0429}, {"vi", "VN", 0x042A},
    {"hy", "AM", 0x042B}, {"az", "AZ", 0x042C}, {"eu", "ES", 0x042D}, {"mk", "MK", 0x042F},
    {"af", "ZA", 0x0436}, {"ka", "GE", 0x0437}, {"fo", "FO", 0x0438}, {"hi", "IN", 0x0439},
    {"mt", "MT", 0x043A}, {"ga", "IE", 0x083C}, {"ms", "MY", 0x043E}, {"ms", "BN", 0x083E},
    {"kk", "KZ", 0x043F}, {"sw", "KE", 0x0441}, {"uz", "UZ", 0x0443}, {"bn", "IN", 0x0445},
    {"bn", "BD", 0x0845}, {"ta", "IN", 0x0449}, {"te", "IN", 0x044A}, {"mr", "IN", 0x044E},
    {"cy", "GB", 0x0452}, {"gl", "ES", 0x0456},
};

}  // namespace

std::uint16_t LanguageIdFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  const std::size_t end = locale.find_first_of(".@");
  // With neither mark, end is npos and the whole string stays; "sr_RS@latin" is cut to "sr_RS".
  const std::string_view name = locale.substr(0, end);
  const std::size_t underscore = name.find('_');
  std::string language(name.substr(0, underscore));
  std::string territory(underscore == std::string_view::npos ? std::string_view()
                                                             : name.substr(underscore + 1));
  // Plain ASCII ranges keep the result independent of the C locale in force, which tolower would
  // follow.
  for (char& c : language) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (char& c : territory) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // Former codes of two languages, still found in old locale names.
  if (language == "iw") language = "he";
  // The language code alone is rewritten: "in_ID" becomes Indonesian, 0x0421, while the territory
  // in "hi_IN" still means India.
  if (language == "in") language = "id";

  const LocaleId* main = nullptr;
  // An exact pair ends the scan at once. "de_XX" passes all the German rows, having remembered the
  // first, and gives 0x0407. No row has an empty territory, so a bare "de" takes the same way.
  for (const LocaleId& entry : kLocales) {
    if (language != entry.language) continue;
    if (territory == entry.territory) return entry.id;
    // Later rows of the language must not replace the first, or the fallback would become the last
    // one listed.
    if (main == nullptr) main = &entry;
  }
  return main != nullptr ? main->id : kEnglishUnitedStates;
}

LinuxLanguageService::LinuxLanguageService(EnvironmentLookup environment)
    : m_environment(std::move(environment)) {}

std::uint16_t LinuxLanguageService::UserDefaultUiLanguage() const {
  // The order is the POSIX precedence: LC_ALL overrides the message category, and LANG is the
  // general default. An empty value counts as unset. A value that is set but unknown, such as "C",
  // still ends the search, so LANG is not consulted after it.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const auto value = m_environment(variable);
    if (value && !value->empty()) return LanguageIdFromLocale(*value);
  }
  return kEnglishUnitedStates;
}

}  // namespace platform
