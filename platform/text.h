// UTF-16 text helpers: the one place that converts to and from UTF-8 and
// compares texts without regard to letter case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string Utf16ToUtf8(std::u16string_view text);
// Ill-formed input bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::u32string Utf8ToCodePoints(std::string_view text);
// True when the conversions take every byte as it stands: no overlong
// forms, no encoded surrogates, nothing above U+10FFFF, nothing cut off.
bool IsWellFormedUtf8(std::string_view text);
// One or two units; empty for a surrogate or anything above U+10FFFF.
std::u16string CodePointToUtf16(char32_t codePoint);
// Bytes of Utf16ToUtf8(text), without making it.
std::size_t Utf8Size(std::u16string_view text);

constexpr bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// True when `index` falls between the two halves of a surrogate pair.
bool SplitsPair(std::u16string_view text, std::size_t index);

// Unicode case folding (not ASCII only); returns <0, 0, >0 like strcmp.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return CompareNoCase(a, b) == 0;
}
// The folded text CompareNoCase compares, in UTF-8: texts equal without
// regard to case fold to the same bytes.
std::string CaseFoldedUtf8(std::u16string_view text);

// Length of the longest prefix of `text` that fits `maxUnits` UTF-16 units
// without splitting a surrogate pair.
std::size_t FitUnits(std::u16string_view text, std::size_t maxUnits);

// Copies `text` into `buffer` of `capacity` units (terminator included),
// cut by FitUnits(text, capacity - 1). Returns the units copied.
// A capacity of 0 writes nothing.
std::size_t CopyText(char16_t* buffer, std::size_t capacity, std::u16string_view text);

// Text of a zero-terminated buffer of `capacity` units (stops at capacity).
std::u16string_view BufferText(const char16_t* buffer, std::size_t capacity);

}  // namespace platform
