/*
 * Copies settings both ways between the panel's controls and a profile record. Controls are looked
 * up by catalogue name on each call, so no control pointers are kept here. Capturing only reads
 * the controls; applying sets a control and then, for sliders, auto boxes, mirror and LED, calls
 * the panel's own handler directly with the event code a user's action would carry.
 */
#include "panel/profile_transfer.h"

#include "camera/camera_property_catalogue.h"
#include "panel/setting_panel.h"
#include "skin/toolkit.h"

namespace panel {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;

skin::Object* Find(const SettingPanel& panel, const char* name) {
  return skin::FindControl(panel.Panel(), name);
}

skin::Object* Toggle(const SettingPanel& panel, int toggle) {
  return Find(panel, Catalogue::Toggle(toggle).checkBox);
}

}  // namespace

void CaptureProfile(SettingPanel& panel, profiles::CameraProfile& profile) {
  // Clearing the whole record first means that with no combo entry selected (selection -1) the
  // name stays zeroed instead of keeping an earlier one.
  profile = profiles::CameraProfile{};
  skin::Object* combo = Find(panel, "comb_Current");
  if (const int selection = skin::ComboGetSel(combo); selection != -1) {
    skin::ComboGetItemText(combo, selection, static_cast<int>(profiles::ProfileNameUnits),
                           profile.ProfileName);
  }
  // The same cut as every look-up applies, so the record finds its camera.
  profiles::SetDevVidPid(profile, panel.DeviceId());
  // The row number picks both the control and the array slot: row 2's slider goes to values[2] and
  // its auto box to autoFlags[2]. ApplyProfile relies on the same pairing.
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const auto index = static_cast<std::size_t>(row);
    profile.values[index] = skin::GetSliderPos(Find(panel, Catalogue::SliderName(row)));
    profile.autoFlags[index] = skin::GetCheck(Find(panel, Catalogue::AutoCheckName(row)));
  }
  // Toggles are recorded whether enabled or not; ApplyProfile is where disabled ones are passed
  // over.
  profile.MirrorFilp = skin::GetCheck(Toggle(panel, Catalogue::kMirrorToggle));
  profile.LedOn = skin::GetCheck(Toggle(panel, Catalogue::kLedToggle));
  profile.VidOff = skin::GetCheck(Toggle(panel, Catalogue::kVideoOffToggle));
}

void ApplyProfile(SettingPanel& panel, const profiles::CameraProfile& profile) {
  // This loop finishes before the first auto box is touched, so each row's auto flag is applied
  // after its value. A missing slider skips only that step, as the row's auto box is looked up
  // separately below.
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    skin::Object* slider = Find(panel, Catalogue::SliderName(row));
    if (slider == nullptr) continue;
    skin::SetSliderPos(slider, profile.values[static_cast<std::size_t>(row)]);
    panel.OnSliderChanged(slider, skin::EventSliderMoving, nullptr);
  }
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    skin::Object* box = Find(panel, Catalogue::AutoCheckName(row));
    if (box == nullptr) continue;
    skin::SetCheck(box, profile.autoFlags[static_cast<std::size_t>(row)]);
    panel.OnAutoCheckClicked(box, skin::EventClick, nullptr);
  }
  // A toggle that is absent or disabled keeps its present state, and the profile's value for it is
  // ignored.
  if (skin::Object* mirror = Toggle(panel, Catalogue::kMirrorToggle);
      mirror != nullptr && skin::IsEnabled(mirror) != 0) {
    skin::SetCheck(mirror, profile.MirrorFilp);
    panel.OnMirrorClicked(mirror, skin::EventClick, nullptr);
  }
  if (skin::Object* led = Toggle(panel, Catalogue::kLedToggle);
      led != nullptr && skin::IsEnabled(led) != 0) {
    skin::SetCheck(led, profile.LedOn);
    panel.OnLedClicked(led, skin::EventClick, nullptr);
  }
  if (skin::Object* video = Toggle(panel, Catalogue::kVideoOffToggle);
      video != nullptr && skin::IsEnabled(video) != 0) {
    skin::SetCheck(video, profile.VidOff);
  }
}

}  // namespace panel
