// The camera the user chose last, kept per user in the memory beside the
// profile file ("[Camera] Chosen") so that the next start adjusts it again
// while it is plugged in.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace profiles {

inline constexpr char16_t ChosenCameraSection[] = u"Camera";
inline constexpr char16_t ChosenCameraKey[] = u"Chosen";

// The DeviceId written last, or empty when there is none or it is longer
// than a DeviceId can be.
std::u16string ReadChosenCamera(const platform::Platform& platform);

// Remembers `deviceId`, keeping the rest of the memory; false when the
// folder cannot be found or the write fails.
bool WriteChosenCamera(const platform::Platform& platform, std::u16string_view deviceId);

}  // namespace profiles
