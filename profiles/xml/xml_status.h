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

constexpr bool Failed(Status status) { return status < 0; }
constexpr bool Succeeded(Status status) { return status >= 0; }

}  // namespace profiles::xml
