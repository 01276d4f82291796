// The stored profiles as one look-up sees them, and the two look-ups.
#pragma once

#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "profiles/camera_profile.h"

namespace profiles {

// A save keeps the new profile and the camera's first four others; the
// rest are deleted, last first.
inline constexpr int MaxProfilesPerCamera = 5;

// Every record of the profile file, in file order. Only the store appends.
using ProfileList = std::vector<CameraProfile>;

// The records of one camera, in file order, whatever their names. Each call
// reads the file afresh; a missing or unreadable file gives none.
ProfileList ListCameraProfiles(const platform::Platform& platform, std::u16string_view deviceId);

// The stored record of that camera and name; when several match, the last
// one in the file. An empty name gives false without reading the file;
// `profile` is left as it was when nothing matches.
bool FindProfile(const platform::Platform& platform, std::u16string_view deviceId, std::u16string_view name,
                 CameraProfile& profile);

}  // namespace profiles
