/*
 * Escapes text so that it can stand as a name, key or value on one INI line, and turns it back.
 * The work is done on UTF-8 bytes, with UTF-16 at both ends. A reader must split and trim a line
 * before decoding, because decoding brings back the very characters that separate its parts.
 */
#include "profiles/ini_text.h"

#include "platform/text.h"

namespace profiles {
namespace {

bool NeedsEscape(unsigned char c, std::size_t index, std::size_t size) {
  if (c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']') return true;
  // Blanks need escaping only at the ends, where TrimIniText would remove them: " a b" becomes
  // "%20a b".
  if ((c == ' ' || c == '\t') && (index == 0 || index + 1 == size)) return true;
  return index == 0 && (c == ';' || c == '#');
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EncodeIniText(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = platform::Utf16ToUtf8(text);
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (NeedsEscape(c, i, utf8.size())) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::u16string DecodeIniText(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, the letter A, while "100%" and "%zz"
    // stay as they are.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Converted only at the end, since one character may be spread over several escapes.
  return platform::Utf8ToUtf16(bytes);
}

std::string_view TrimIniText(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace profiles
