// Translation of SDL key codes and modifier states into the program's
// virtual keys and KeyMod bits.
#pragma once

#include <cstdint>

namespace platform::x11 {

// The virtual key for an SDL key code, falling back to the key's position
// (scan code) for letters and digits, so that Ctrl+C works on non-Latin
// layouts; 0 when the key has no virtual key.
std::uint32_t VirtualKeyFromSdl(std::int32_t keycode, std::int32_t scancode);

std::uint32_t KeyModsFromSdl(std::uint32_t sdlMod);

}  // namespace platform::x11
