#include "profiles/xml/xml_depth.h"

#include <cstdint>
#include <string_view>

namespace profiles::xml {
namespace {

// The text as code units of the width the parser reads it in. Markup is
// ASCII in every encoding it detects, so comparing units with ASCII
// characters needs no decoding.
class Units {
 public:
  Units(const unsigned char* data, std::size_t size) : m_data(data) {
    // The parser's own guess, in its order: a byte-order mark, then the
    // first characters "<" or "<?" in a wide encoding; else bytes.
    if (size >= 4) {
      const unsigned char a = data[0], b = data[1], c = data[2], d = data[3];
      if ((a == 0 && b == 0 && c == 0xFE && d == 0xFF) || (a == 0 && b == 0 && c == 0 && d == '<')) {
        Use(4, true);
      } else if ((a == 0xFF && b == 0xFE && c == 0 && d == 0) || (a == '<' && b == 0 && c == 0 && d == 0)) {
        Use(4, false);
      } else if ((a == 0xFE && b == 0xFF) || (a == 0 && b == '<')) {
        Use(2, true);
      } else if ((a == 0xFF && b == 0xFE) || (a == '<' && b == 0)) {
        Use(2, false);
      }
    }
    m_count = size / m_width;
    // The parser ends the text at its first zero character.
    for (std::size_t i = 0; i < m_count; ++i) {
      if ((*this)[i] == 0) {
        m_count = i;
        break;
      }
    }
  }

  std::size_t Count() const { return m_count; }

  std::uint32_t operator[](std::size_t index) const {
    const unsigned char* unit = m_data + index * m_width;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < m_width; ++i) {
      const std::size_t byte = m_bigEndian ? i : m_width - 1 - i;
      value = (value << 8) | unit[byte];
    }
    return value;
  }

  bool Matches(std::size_t at, std::string_view text) const {
    if (at > m_count || m_count - at < text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((*this)[at + i] != static_cast<unsigned char>(text[i])) return false;
    }
    return true;
  }

  // The place just behind the first `text` from `at` on; the end when none.
  std::size_t After(std::size_t at, std::string_view text) const {
    for (std::size_t i = at; i < m_count; ++i) {
      if (Matches(i, text)) return i + text.size();
    }
    return m_count;
  }

 private:
  void Use(std::size_t width, bool bigEndian) {
    m_width = width;
    m_bigEndian = bigEndian;
  }

  const unsigned char* m_data;
  std::size_t m_count = 0;
  std::size_t m_width = 1;
  bool m_bigEndian = false;
};

bool IsQuote(std::uint32_t unit) { return unit == '"' || unit == '\''; }

// Behind the end of a "<!DOCTYPE ...>" (or another "<!" declaration) that
// starts at `at`: its internal subset in brackets may hold declarations,
// comments, instructions and quoted texts with any character.
std::size_t AfterDeclaration(const Units& text, std::size_t at) {
  std::size_t brackets = 0;
  std::size_t i = at;
  while (i < text.Count()) {
    const std::uint32_t unit = text[i];
    if (IsQuote(unit)) {
      const char quote[2] = {static_cast<char>(unit), '\0'};
      i = text.After(i + 1, quote);
    } else if (text.Matches(i, "<!--")) {
      i = text.After(i + 4, "-->");
    } else if (text.Matches(i, "<?")) {
      i = text.After(i + 2, "?>");
    } else {
      if (unit == '[') ++brackets;
      if (unit == ']' && brackets > 0) --brackets;
      ++i;
      if (unit == '>' && brackets == 0) break;
    }
  }
  return i;
}

}  // namespace

std::size_t ElementDepth(const void* data, std::size_t size, std::size_t limit) {
  const Units text(static_cast<const unsigned char*>(data), size);
  std::size_t depth = 0;
  std::size_t deepest = 0;
  std::size_t i = 0;
  while (i < text.Count()) {
    if (text[i] != '<') {
      ++i;
    } else if (text.Matches(i, "<!--")) {
      i = text.After(i + 4, "-->");
    } else if (text.Matches(i, "<![CDATA[")) {
      i = text.After(i + 9, "]]>");
    } else if (text.Matches(i, "<?")) {
      i = text.After(i + 2, "?>");
    } else if (text.Matches(i, "<!")) {
      i = AfterDeclaration(text, i + 2);
    } else if (text.Matches(i, "</")) {
      if (depth > 0) --depth;
      i = text.After(i + 2, ">");
    } else {
      // A start tag: up to its ">", passing over quoted attribute values,
      // which may hold ">" and "/".
      std::size_t end = i + 1;
      std::uint32_t quote = 0;
      for (; end < text.Count(); ++end) {
        const std::uint32_t unit = text[end];
        if (quote != 0) {
          if (unit == quote) quote = 0;
        } else if (IsQuote(unit)) {
          quote = unit;
        } else if (unit == '>') {
          break;
        }
      }
      if (end >= text.Count()) break;
      // An empty element ("<a/>") stands at its depth without opening one.
      const std::size_t here = depth + 1;
      if (here > deepest) {
        deepest = here;
        if (deepest > limit) return limit + 1;
      }
      if (text[end - 1] != '/' || end - 1 == i) depth = here;
      i = end + 1;
    }
  }
  return deepest;
}

}  // namespace profiles::xml
