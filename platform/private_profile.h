// Reading private-profile (INI) text the way the classic platform calls do,
// shared by the real settings file service and its fake.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Longer texts are not read at all: a settings file is a few lines.
inline constexpr std::size_t kMaxProfileTextBytes = 1 << 20;

// The value of the first `key` in a `section` of that name, both matched
// without regard to case; surrounding blanks and one pair of matching
// quotes are removed. nullopt when there is no such key, or the text is
// longer than kMaxProfileTextBytes.
std::optional<std::u16string> FindProfileString(std::string_view iniText,
                                                std::u16string_view section,
                                                std::u16string_view key);

// The classic integer read of a value: leading blanks, an optional sign,
// then decimal digits up to the first non-digit (none gives 0), wrapping at
// 32 bits.
int ProfileIntFromValue(std::u16string_view value);

// `defaultValue` when the key is missing or its value is empty.
int GetProfileIntFromText(std::string_view iniText, std::u16string_view section,
                          std::u16string_view key, int defaultValue);

}  // namespace platform
