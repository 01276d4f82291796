/*
 * Fills and reads the fixed-width texts of a profile record and matches records against a caller's
 * text. The setters and the To functions keep to the same field widths, so a text too long for its
 * field still matches the record it was stored in.
 */
#include "profiles/camera_profile.h"

#include <algorithm>

#include "camera/camera_property_catalogue.h"
#include "platform/text.h"

namespace profiles {

static_assert(ProfilePropertyCount == camera::CameraPropertyCatalogue::kPropertyCount,
              "a record holds one value and one auto flag per catalogue row");

namespace {

template <std::size_t N>
void SetField(char16_t (&field)[N], std::u16string_view text) {
  // Clears what a longer earlier text would leave behind the new one. `text` must therefore not be
  // a view of this same field.
  std::fill(std::begin(field), std::end(field), u'\0');
  platform::CopyText(field, N, text);
}

}  // namespace

std::u16string_view DevVidPidText(const CameraProfile& profile) {
  return platform::BufferText(profile.DevVidPid, DevVidPidUnits);
}

std::u16string_view ProfileNameText(const CameraProfile& profile) {
  return platform::BufferText(profile.ProfileName, ProfileNameUnits);
}

void SetDevVidPid(CameraProfile& profile, std::u16string_view text) { SetField(profile.DevVidPid, text); }

void SetProfileName(CameraProfile& profile, std::u16string_view text) { SetField(profile.ProfileName, text); }

std::u16string_view ToDevVidPid(std::u16string_view deviceId) {
  // One unit is left for the terminator, so at most 49 of the 50 are used. The result is a view
  // into `deviceId` and lives no longer than it.
  return deviceId.substr(0, platform::FitUnits(deviceId, DevVidPidUnits - 1));
}

std::u16string_view ToProfileName(std::u16string_view name) {
  return name.substr(0, platform::FitUnits(name, ProfileNameUnits - 1));
}

bool BelongsToCamera(const CameraProfile& profile, std::u16string_view deviceId) {
  return platform::EqualsNoCase(DevVidPidText(profile), ToDevVidPid(deviceId));
}

bool HasProfileName(const CameraProfile& profile, std::u16string_view name) {
  return platform::EqualsNoCase(ProfileNameText(profile), ToProfileName(name));
}

}  // namespace profiles
