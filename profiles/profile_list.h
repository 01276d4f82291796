// The stored profiles as one look-up sees them, and the two look-ups.
#pragma once

#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "profiles/camera_profile.h"
#include "profiles/extra_settings.h"
#include "profiles/store_failure.h"

namespace profiles {

// A save keeps the new profile and the camera's first four others; the
// rest are deleted, last first.
inline constexpr int MaxProfilesPerCamera = 5;

// Every record of the profile file, in file order. Only the store appends.
using ProfileList = std::vector<CameraProfile>;

// The records of one camera, in file order, whatever their names. Each call
// reads the file afresh; a missing, damaged or unreadable file gives none,
// and `condition` (when given) says which it was.
ProfileList ListCameraProfiles(const platform::Platform& platform, std::u16string_view deviceId,
                               FileCondition* condition = nullptr);
// The same, with each record's other-control settings at its place in
// `extras`, from the same read of the file.
ProfileList ListCameraProfiles(const platform::Platform& platform, std::u16string_view deviceId,
                               std::vector<ExtraSettings>& extras, FileCondition* condition = nullptr);

// The stored record of that camera and name; when several match, the last
// one in the file. An empty name gives false without reading the file;
// `profile` is left as it was when nothing matches.
bool FindProfile(const platform::Platform& platform, std::u16string_view deviceId, std::u16string_view name,
                 CameraProfile& profile, FileCondition* condition = nullptr);

}  // namespace profiles
