/*
 * Turns the raw text of layout attributes into numbers, flags, texts and colours. Each reader gets
 * its value through the virtual Find and answers with a fallback or an empty result when the
 * attribute is absent or malformed, so a bad attribute does not stop a load. Int and Text both
 * build on ParseLayoutInteger.
 */
#include "skin/layout_attributes.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"

namespace skin {

namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string LimitedText(std::string_view utf8) {
  // Cutting the bytes first avoids converting a huge value in full. UTF-8 needs at most three
  // bytes per UTF-16 unit, so four per unit never cuts valid text below the limit.
  std::u16string text = platform::Utf8ToUtf16(utf8.substr(0, LayoutTextLimit * 4));
  text.resize(platform::FitUnits(text, LayoutTextLimit));
  return text;
}

}  // namespace

std::optional<std::int64_t> ParseLayoutInteger(std::string_view text) {
  text = Trim(text);
  // std::from_chars accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec == std::errc::result_out_of_range) {
    // Absurdly long numbers clamp rather than fail.
    const bool negative = !text.empty() && text.front() == '-';
    // The number overflowed, but the rest must still be digits: twenty nines give INT64_MAX, the
    // same followed by "px" gives nothing.
    const bool digits = std::all_of(text.begin() + (negative ? 1 : 0), text.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return std::nullopt;
    return negative ? INT64_MIN : INT64_MAX;
  }
  // Stopping before the end means trailing text, so "12px" is no number.
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Requires min <= max, as std::clamp does.
std::int32_t ClampToInt32(std::int64_t value, std::int32_t min, std::int32_t max) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, min, max));
}

std::int32_t LayoutAttributes::Int(std::string_view name, std::int32_t fallback,
                                   std::int32_t min, std::int32_t max) const {
  const char* value = Find(name);
  if (value == nullptr) return fallback;
  const std::optional<std::int64_t> parsed = ParseLayoutInteger(value);
  // Only a parsed value is clamped; the fallback is returned as given, even outside the limits.
  return parsed ? ClampToInt32(*parsed, min, max) : fallback;
}

bool LayoutAttributes::Flag(std::string_view name, bool fallback) const {
  const char* raw = Find(name);
  if (raw == nullptr) return fallback;
  // Blanks around the word are ignored but case counts, so "True" gives the fallback.
  const std::string_view value = Trim(raw);
  if (value == "1" || value == "true" || value == "yes" || value == "on") return true;
  if (value == "0" || value == "false" || value == "no" || value == "off") return false;
  return fallback;
}

TextRef LayoutAttributes::Text(std::string_view name, std::string_view idName) const {
  TextRef ref;
  if (const char* id = Find(idName)) {
    // An id that is no number or lies outside 0 to 65535 is ignored, and the text attribute is
    // read instead.
    if (const auto parsed = ParseLayoutInteger(id); parsed && *parsed >= 0 &&
                                                     *parsed <= ResourceIdLimit) {
      ref.present = true;
      ref.id = static_cast<int>(*parsed);
      return ref;
    }
  }
  const char* raw = Find(name);
  if (raw == nullptr) return ref;
  std::string_view value(raw);
  // An empty attribute still counts as present, with an empty literal.
  ref.present = true;
  if (value.size() >= 2 && value[0] == '@' && value[1] == '@') {
    // Drops one of the two signs: "@@home" becomes "@home".
    ref.literal = LimitedText(value.substr(1));
  } else if (!value.empty() && value[0] == '@') {
    const auto parsed = ParseLayoutInteger(value.substr(1));
    if (parsed && *parsed >= 0 && *parsed <= ResourceIdLimit) {
      ref.id = static_cast<int>(*parsed);
    } else {
      // Not a usable id, so the whole value is the text, sign included: "@home" stays "@home", and
      // "@70000" is text too.
      ref.literal = LimitedText(value);
    }
  } else {
    ref.literal = LimitedText(value);
  }
  return ref;
}

std::optional<std::uint32_t> LayoutAttributes::Colour(std::string_view name) const {
  const char* raw = Find(name);
  if (raw == nullptr) return std::nullopt;
  std::string_view value = Trim(raw);
  if (value.empty() || value.front() != '#') return std::nullopt;
  value.remove_prefix(1);
  if (value.size() != 6 && value.size() != 8) return std::nullopt;
  std::uint32_t colour = 0;
  auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), colour, 16);
  // The length was checked above, so this catches characters that are not hex digits, as in
  // "#12345g".
  if (ec != std::errc() || ptr != value.data() + value.size()) return std::nullopt;
  // Six digits carry no alpha and become opaque: "#102030" gives 0xFF102030.
  if (value.size() == 6) colour |= 0xFF000000u;
  return colour;
}

}  // namespace skin
