// Interface language codes and the mapping from the user's language.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Two lower-case ASCII letters, the first in the high byte ("en" = 0x656E).
using LanguageCode = std::uint16_t;

constexpr LanguageCode MakeLanguageCode(char first, char second) {
  return static_cast<LanguageCode>((static_cast<unsigned char>(first) << 8) |
                                   static_cast<unsigned char>(second));
}

inline constexpr LanguageCode LanguageEnglish = MakeLanguageCode('e', 'n');
inline constexpr LanguageCode LanguageGerman = MakeLanguageCode('d', 'e');
inline constexpr LanguageCode LanguageHebrew = MakeLanguageCode('h', 'e');
inline constexpr LanguageCode LanguageArabic = MakeLanguageCode('a', 'r');
// What the start-up keeps when no settings object could be made.
inline constexpr LanguageCode LanguageNone = 0xFFFF;

// The two letters of a code ("en" for 0x656E).
std::string LanguageCodeText(LanguageCode code);

// The layout is mirrored exactly for Arabic and Hebrew.
constexpr bool IsRightToLeftLanguage(LanguageCode code) {
  return code == LanguageArabic || code == LanguageHebrew;
}

// The code for a full 16-bit language identifier (primary language and
// sublanguage, matched exactly); "en" for every identifier not listed.
LanguageCode LanguageCodeForUiLanguage(std::uint16_t languageId);

}  // namespace app
