// The attributes of one layout element, as a control type reads them. The
// loader hands these to each control so that it knows no control class and
// no control knows the XML library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skin {

// A text of a layout: a resource id ("@23", or a separate "...Id"
// attribute) or a literal.
struct TextRef {
  bool present = false;
  int id = -1;  // resource id, or -1 for a literal
  std::u16string literal;
};

inline constexpr std::size_t LayoutTextLimit = 4096;  // UTF-16 units
inline constexpr std::int32_t LayoutCoordinateLimit = 16384;
inline constexpr std::int32_t ResourceIdLimit = 65535;

class LayoutAttributes {
 public:
  virtual ~LayoutAttributes() = default;

  // The value as written (UTF-8), or null when the attribute is absent.
  virtual const char* Find(std::string_view name) const = 0;

  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // Decimal integer clamped to [min, max]; `fallback` when absent or not a number.
  std::int32_t Int(std::string_view name, std::int32_t fallback, std::int32_t min,
                   std::int32_t max) const;
  // "1"/"true"/"yes"/"on" or "0"/"false"/"no"/"off"; else `fallback`.
  bool Flag(std::string_view name, bool fallback) const;
  // `name`="@23" or `name`="literal" ("@@" starts a literal "@"), or
  // `idName`="23"; the id attribute wins when both are given.
  TextRef Text(std::string_view name, std::string_view idName) const;
  // "#rrggbb" or "#aarrggbb" as ARGB.
  std::optional<std::uint32_t> Colour(std::string_view name) const;
};

// Number parsing shared with the resource reader: an optional sign and
// decimal digits, surrounding blanks allowed, nothing else.
std::optional<std::int64_t> ParseLayoutInteger(std::string_view text);
std::int32_t ClampToInt32(std::int64_t value, std::int32_t min, std::int32_t max);

}  // namespace skin
