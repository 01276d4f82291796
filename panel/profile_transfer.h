// Moving a camera profile between the setting panel and a record: the
// panel's controls into a record, and a record into the controls and, by
// their handlers, into the camera.
#pragma once

#include "profiles/camera_profile.h"

namespace panel {

class SettingPanel;

// Fills `profile` (zeroed first) from the panel's controls: the selected
// combo entry's name, the panel's camera, every slider, auto box and toggle.
void CaptureProfile(SettingPanel& panel, profiles::CameraProfile& profile);

// Sets every slider, then every auto box, then the enabled toggles from
// `profile`, running each control's handler so that the camera follows.
// The caller runs ResetControlStates first.
void ApplyProfile(SettingPanel& panel, const profiles::CameraProfile& profile);

}  // namespace panel
