// The FileVersion text from a program file's version block.
#pragma once

#include <cstddef>

#include "platform/version_block.h"

namespace app {

inline constexpr std::size_t FileVersionChars = 260;

// FileVersion of the program file at `path` into `buffer` (FileVersionChars
// units, cut to 259 and a terminator): from the string table of the first
// listed translation, else from the table "040904b0". 1 on success, 0 when
// there is no path, no buffer, no version block or no such text.
int GetFileVersionString(const platform::VersionService& versions, const char16_t* path,
                         char16_t* buffer);

}  // namespace app
