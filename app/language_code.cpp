/*
 * Maps a 16-bit language identifier to a two-letter code through a fixed table and splits such a
 * code back into its letters.
 */
#include "app/language_code.h"

#include <array>
#include <string_view>

namespace app {
namespace {

// The codes are not all ISO 639: Czech (0x0405) is "cz", while "cs" stands for simplified Chinese
// (0x0804).
struct LanguageRow {
  std::uint16_t id;
  std::string_view code;
};

// Sublanguages not listed (German (Austria), French (Canada), Arabic, ...)
// fall back to English on purpose: the skin ships no texts for them.
constexpr std::array<LanguageRow, 30> kLanguageTable{{
    {0x0402, "bg"}, {0x0404, "ct"}, {0x0405, "cz"}, {0x0406, "da"}, {0x0407, "de"},
    {0x0408, "el"}, {0x040A, "es"}, {0x040B, "fi"}, {0x040C, "fr"}, {0x040D, "he"},
    {0x040E, "hu"}, {0x0410, "it"}, {0x0411, "ja"}, {0x0412, "ko"}, {0x0413, "nl"},
    {0x0414, "no"}, {0x0415, "pl"}, {0x0416, "br"}, {0x0418, "ro"}, {0x0419, "ru"},
    {0x041B, "sk"}, {0x041D, "sv"}, {0x041F, "tr"}, {0x0804, "cs"}, {0x0814, "no"},
    {0x0816, "pt"}, {0x0C04, "ct"}, {0x0C0A, "es"}, {0x1004, "cs"}, {0x1404, "ct"},
}};

}  // namespace

std::string LanguageCodeText(LanguageCode code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

LanguageCode LanguageCodeForUiLanguage(std::uint16_t languageId) {
  std::string_view text = "en";
  for (const LanguageRow& row : kLanguageTable) {
    // The whole identifier must match: 0x0407 gives "de", but 0x0C07 shares only the primary
    // language and stays "en".
    if (row.id == languageId) {
      text = row.code;
      break;
    }
  }
  // Guards the two index reads below against a table row of another length.
  if (text.size() != 2) return LanguageEnglish;
  return MakeLanguageCode(text[0], text[1]);
}

}  // namespace app
