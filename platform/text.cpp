/*
 * Converts text between UTF-16, UTF-8 and code points, and builds caseless comparison and bounded
 * buffer copies beside that. Two decoders, one per encoding, walk the input and hand each code
 * point to a callback; the conversions and the size count differ mainly in what that callback
 * does. Ill-formed input does not make a conversion fail but turns into U+FFFD, so a round trip
 * can change such text. The buffer helpers work on UTF-16 units directly and share one rule: a cut
 * must not land inside a surrogate pair.
 */
#include "platform/text.h"

#include <glib.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;


// Does no checking itself: it relies on DecodeUtf16 having replaced lone surrogates. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Expects a code point that is no surrogate and at most U+10FFFF. For U+1F600 the remainder is
// 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Case-folded UTF-8 of `text`. GLib folds NUL-terminated pieces, so an
// embedded U+0000 is kept as a separator between separately folded pieces.
std::string Fold(std::u16string_view text) {
  const std::string utf8 = Utf16ToUtf8(text);
  bool ascii = true;
  // Every byte of a multi-byte UTF-8 sequence is 0x80 or more, so one such byte is enough to need
  // GLib.
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    // Unicode folding of the ASCII range is plain lower-casing.
    std::string folded = utf8;
    for (char& c : folded) {
      // A fixed range instead of tolower keeps the result independent of the locale.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
  }
  std::string folded;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = utf8.find('\0', start);
    const std::size_t length = (end == std::string::npos ? utf8.size() : end) - start;
    // Adjacent zeros leave an empty piece with nothing to fold, but the separator below is still
    // added.
    if (length > 0) {
      // GLib needs valid UTF-8 here, which Utf16ToUtf8 guarantees, and returns an allocated string
      // that must be freed with g_free.
      gchar* piece = g_utf8_casefold(utf8.data() + start, static_cast<gssize>(length));
      folded += piece;
      g_free(piece);
    }
    if (end == std::string::npos) break;
    folded.push_back('\0');
    start = end + 1;
  }
  return folded;
}

// Calls `emit` with each code point of `text`, a lone surrogate as U+FFFD.
template <typename Emit>
void DecodeUtf16(std::u16string_view text, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      emit(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
           (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // Only this one unit is consumed, so an ordinary character after a lone high surrogate
      // survives.
      emit(kReplacement);
    } else {
      emit(static_cast<char32_t>(unit));
    }
  }
}

// Calls `emit` with each code point of `text`, ill-formed bytes as U+FFFD
// (and then `broken` too).
template <typename Emit, typename Broken = void (*)()>
void DecodeUtf8(std::string_view text, Emit emit, Broken broken = [] {}) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      emit(static_cast<char32_t>(lead));
      ++i;
      continue;
    }
    // The lead byte sets how many continuation bytes must follow; low and high narrow the range of
    // the first one only.
    std::size_t need = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall to the last branch with stray
    // continuation bytes and F5 upwards.
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      cp = lead & 0x0Fu;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      cp = lead & 0x07u;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      emit(kReplacement);
      broken();
      ++i;
      continue;
    }
    // One replacement for the longest valid prefix of a broken sequence,
    // as Unicode recommends; decoding resumes at the offending byte.
    std::size_t j = i + 1;
    std::size_t got = 0;
    // For E2 82 41 the loop accepts 82 and stops at 41, giving one U+FFFD; 41 is then decoded
    // afresh as "A".
    while (got < need && j < text.size()) {
      const auto next = static_cast<unsigned char>(text[j]);
      const unsigned char lo = got == 0 ? low : 0x80;
      const unsigned char hi = got == 0 ? high : 0xBF;
      if (next < lo || next > hi) break;
      cp = (cp << 6) | (next & 0x3Fu);
      ++got;
      ++j;
    }
    if (got == need) {
      emit(cp);
    } else {
      emit(kReplacement);
      broken();
    }
    i = j;
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  DecodeUtf16(text, [&out](char32_t cp) { AppendUtf8(out, cp); });
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  DecodeUtf8(text, [&out](char32_t cp) { AppendUtf16(out, cp); });
  return out;
}

bool IsWellFormedUtf8(std::string_view text) {
  bool wellFormed = true;
  // Errors come through their own callback because a genuine U+FFFD in the input is well formed.
  DecodeUtf8(text, [](char32_t) {}, [&wellFormed] { wellFormed = false; });
  return wellFormed;
}

std::u32string Utf8ToCodePoints(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  DecodeUtf8(text, [&out](char32_t cp) { out.push_back(cp); });
  return out;
}

std::u16string CodePointToUtf16(char32_t codePoint) {
  std::u16string out;
  if (codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    AppendUtf16(out, codePoint);
  }
  return out;
}

std::size_t Utf8Size(std::u16string_view text) {
  std::size_t bytes = 0;
  DecodeUtf16(text, [&bytes](char32_t cp) {
    // These limits must stay in step with AppendUtf8. A lone surrogate counts 3 bytes, the size of
    // U+FFFD.
    bytes += cp < 0x80 ? 1 : (cp < 0x800 ? 2 : (cp < 0x10000 ? 3 : 4));
  });
  return bytes;
}

bool SplitsPair(std::u16string_view text, std::size_t index) {
  return index > 0 && index < text.size() && IsHighSurrogate(text[index - 1]) &&
         IsLowSurrogate(text[index]);
}

std::string CaseFoldedUtf8(std::u16string_view text) { return Fold(text); }

// Different lone surrogates compare equal, since both become U+FFFD before folding.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const std::string fa = Fold(a);
  const std::string fb = Fold(b);
  // Byte order of UTF-8 is code point order.
  const int r = fa.compare(fb);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::size_t FitUnits(std::u16string_view text, std::size_t maxUnits) {
  if (text.size() <= maxUnits) return text.size();
  // With one letter followed by a pair and maxUnits 2, the cut would split the pair, so 1 is
  // returned. A limit of 0 never splits, so the subtraction cannot wrap.
  return SplitsPair(text, maxUnits) ? maxUnits - 1 : maxUnits;
}

std::size_t CopyText(char16_t* buffer, std::size_t capacity, std::u16string_view text) {
  if (buffer == nullptr || capacity == 0) return 0;
  // One unit is held back so that the terminator always has room.
  const std::size_t n = FitUnits(text, capacity - 1);
  if (n > 0) std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = u'\0';
  return n;
}

// The result borrows the buffer and is valid only while the buffer lives unchanged.
std::u16string_view BufferText(const char16_t* buffer, std::size_t capacity) {
  if (buffer == nullptr) return {};
  std::size_t n = 0;
  while (n < capacity && buffer[n] != u'\0') ++n;
  return {buffer, n};
}

}  // namespace platform
