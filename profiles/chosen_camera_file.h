// The camera the user chose last, kept per user beside the profile file so
// that the next start adjusts it again while it is plugged in.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace profiles {

inline constexpr char16_t ChosenCameraFileName[] = u"ChosenCamera.txt";

// The DeviceId written last, or empty when there is none or the file is not
// one this program wrote (too long, more than one line).
std::u16string ReadChosenCamera(const platform::Platform& platform);

// Replaces the file atomically with `deviceId` (UTF-8, one line); false when
// the folder cannot be found or the write fails.
bool WriteChosenCamera(const platform::Platform& platform, std::u16string_view deviceId);

}  // namespace profiles
