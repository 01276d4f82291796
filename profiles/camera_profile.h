// One named set of camera settings for one camera, as the panel, the list
// and the profile file exchange it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace profiles {

// Widths in UTF-16 units, terminating zero included.
inline constexpr std::size_t DevVidPidUnits = 50;
inline constexpr std::size_t ProfileNameUnits = 260;
// One value and one auto flag per row of the camera property catalogue.
inline constexpr std::size_t ProfilePropertyCount = 16;

// A plain value record: copied byte for byte, zero everywhere it was not
// written, so text fields are zero after their terminator.
struct CameraProfile {
  char16_t DevVidPid[DevVidPidUnits] = {};
  char16_t ProfileName[ProfileNameUnits] = {};
  std::int32_t MirrorFilp = 0;
  std::int32_t LedOn = 0;
  std::int32_t VidOff = 0;
  // Indexed by catalogue row: 0 Brightness .. 8 Gain, 9 Zoom .. 15 Iris.
  std::int32_t values[ProfilePropertyCount] = {};
  std::int32_t autoFlags[ProfilePropertyCount] = {};
};

static_assert(std::is_trivially_copyable_v<CameraProfile>);
static_assert(std::is_standard_layout_v<CameraProfile>);
static_assert(sizeof(CameraProfile) ==
              (DevVidPidUnits + ProfileNameUnits) * sizeof(char16_t) +
                  (3 + 2 * ProfilePropertyCount) * sizeof(std::int32_t));

// The texts up to their terminator (never past the field).
std::u16string_view DevVidPidText(const CameraProfile& profile);
std::u16string_view ProfileNameText(const CameraProfile& profile);

// Replace a text field with `text`, cut to the field's capacity without
// splitting a surrogate pair; the rest of the field is zeroed.
void SetDevVidPid(CameraProfile& profile, std::u16string_view text);
void SetProfileName(CameraProfile& profile, std::u16string_view text);

// The form a camera identifier or a name takes inside a record. Comparisons
// between a record and a caller's text cut the caller's text the same way,
// so a camera whose DeviceId is longer than the field still finds its
// profiles again.
std::u16string_view ToDevVidPid(std::u16string_view deviceId);
std::u16string_view ToProfileName(std::u16string_view name);

// The matching rules of the program: whole texts, letter case ignored.
bool BelongsToCamera(const CameraProfile& profile, std::u16string_view deviceId);
bool HasProfileName(const CameraProfile& profile, std::u16string_view name);

}  // namespace profiles
