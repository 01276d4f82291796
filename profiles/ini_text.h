// Text of the small per-user INI files beside the profile file: keys,
// values and section names percent-encoded where their characters would
// break a line or the file's structure.
#pragma once

#include <string>
#include <string_view>

namespace profiles {

std::string EncodeIniText(std::u16string_view text);
// A "%" not followed by two hex digits stands for itself.
std::u16string DecodeIniText(std::string_view text);
// Without blanks, tabs and carriage returns at either end.
std::string_view TrimIniText(std::string_view text);

}  // namespace profiles
