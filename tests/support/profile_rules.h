// The rules both front ends apply to a camera's profiles, as cases each
// front end's tests run in its own way: the window through its panel and
// dialogs, the command line through its commands. The same cases on both
// show that the window and viveduza-ctl agree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "profiles/camera_memory.h"
#include "profiles/camera_profile.h"
#include "profiles/profile_list.h"
#include "profiles/profile_store.h"

namespace test_support {

// Two cameras; the first is the one both front ends take.
inline constexpr std::string_view kRuleCameras = R"(device
friendly Rule Camera
display @device:pnp:\\?\usb#vid_1b3f&pid_2247&mi_00#rule1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\video0
property VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual value 0 mode manual
pin output flip mode 0

device
friendly Other Camera
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#rule2#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\video2
property VideoProcAmp_Brightness min 0 max 255 default 128 caps manual value 128 mode manual
)";
inline constexpr std::u16string_view kRuleCamera = u"\\\\?\\usb#vid_1b3f&pid_2247&mi_00#rule1";
inline constexpr std::u16string_view kRuleOtherCamera = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#rule2";
inline constexpr std::size_t kRuleCameraIndex = 0;  // its place in kRuleCameras

using Names = std::vector<std::u16string>;

struct SaveRuleCase {
  const char* what;
  Names stored;       // the camera's profiles before, in file order
  Names otherStored;  // the other camera's
  std::u16string save;
  bool refused;       // a profile of that name is stored: nothing is written
  Names storedAfter;  // the camera's profiles after, in file order
  std::u16string rememberedAfter;
};

inline const std::vector<SaveRuleCase>& SaveRuleCases() {
  static const std::vector<SaveRuleCase> cases = {
      {"a new name is stored and remembered", {u"A", u"B"}, {}, u"C", false, {u"A", u"B", u"C"}, u"C"},
      {"a save beyond five removes the last of the list",
       {u"P1", u"P2", u"P3", u"P4", u"P5"}, {}, u"P6", false, {u"P1", u"P2", u"P3", u"P4", u"P6"}, u"P6"},
      {"a stored name is refused, letter case ignored", {u"Office"}, {}, u"OFFICE", true, {u"Office"}, u""},
      {"another camera's profiles neither count nor go",
       {u"Mine"}, {u"O1", u"O2", u"O3", u"O4", u"O5"}, u"Mine 2", false, {u"Mine", u"Mine 2"}, u"Mine 2"},
  };
  return cases;
}

struct RestoreRuleCase {
  const char* what;
  Names stored;               // stored with Brightness 10, 20, ... in this order
  std::u16string remembered;  // empty: nothing remembered
  bool applied;
  int brightnessAfter;        // the camera's, which was at 0
};

inline const std::vector<RestoreRuleCase>& RestoreRuleCases() {
  static const std::vector<RestoreRuleCase> cases = {
      {"the remembered profile is applied, letter case ignored", {u"Evening", u"Office"}, u"OFFICE", true, 20},
      {"nothing remembered applies nothing", {u"Evening"}, u"", false, 0},
      {"a remembered profile no longer stored applies nothing", {u"Evening"}, u"Gone", false, 0},
  };
  return cases;
}

// The stored profiles of a case: a record of `camera` named `name` with
// Brightness `brightness`.
inline void StoreRuleProfile(const platform::Platform& services, std::u16string_view camera,
                             std::u16string_view name, int brightness) {
  profiles::CameraProfile profile{};
  profiles::SetDevVidPid(profile, camera);
  profiles::SetProfileName(profile, name);
  profile.values[0] = brightness;
  profiles::ProfileStore(services).SaveProfile(profile);
}

inline void StoreRuleProfiles(const platform::Platform& services, std::u16string_view camera,
                              const Names& names) {
  int brightness = 10;
  for (const std::u16string& name : names) {
    StoreRuleProfile(services, camera, name, brightness);
    brightness += 10;
  }
}

inline Names StoredNames(const platform::Platform& services, std::u16string_view camera) {
  Names names;
  for (const profiles::CameraProfile& profile : profiles::ListCameraProfiles(services, camera)) {
    names.emplace_back(profiles::ProfileNameText(profile));
  }
  return names;
}

inline void Remember(const platform::Platform& services, std::u16string_view camera,
                     std::u16string_view name) {
  if (name.empty()) return;
  profiles::UpdateCameraMemory(services, [&](profiles::CameraMemory& memory) {
    memory.SetLastProfile(camera, name);
  });
}

inline std::u16string Remembered(const platform::Platform& services, std::u16string_view camera) {
  return profiles::ReadCameraMemory(services).LastProfile(camera);
}

}  // namespace test_support
