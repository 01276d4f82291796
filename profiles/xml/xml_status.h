// 32-bit status values of the XML document helper: negative is failure.
#pragma once

#include <cstdint>

namespace profiles::xml {

using Status = std::int32_t;

inline constexpr Status S_OK = 0;
inline constexpr Status S_FALSE = 1;
inline constexpr Status E_FAIL = static_cast<Status>(0x80004005u);
inline constexpr Status E_OUTOFMEMORY = static_cast<Status>(0x8007000Eu);
inline constexpr Status E_INVALIDARG = static_cast<Status>(0x80070057u);
inline constexpr Status E_POINTER = static_cast<Status>(0x80004003u);
// Why a file could not be written, for the user: the folder may not be
// written, a part of the path is no folder, something that is no file
// stands in the file's place, the disk is full.
inline constexpr Status E_ACCESSDENIED = static_cast<Status>(0x80070005u);
inline constexpr Status E_PATH_NOT_FOUND = static_cast<Status>(0x80070003u);
inline constexpr Status E_NOT_A_FILE = static_cast<Status>(0x8007010Bu);
inline constexpr Status E_DISK_FULL = static_cast<Status>(0x80070070u);

constexpr bool Failed(Status status) { return status < 0; }
constexpr bool Succeeded(Status status) { return status >= 0; }

}  // namespace profiles::xml
