// What the setting panel needs from the program around it: the platform
// services, the camera backend, and the placement and text services that
// the application shell owns (the panel does not depend on app/).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "platform/platform.h"

namespace camera {
class CameraBackend;
}

namespace session {
class WriteLog;
}

namespace panel {

struct PanelEnvironment {
  platform::Platform services;
  // Null: the panel never finds a camera.
  camera::CameraBackend* camera = nullptr;
  // True when the machine has more than one monitor; a drag then leaves the
  // cursor free. Empty: the monitor service's count decides.
  std::function<bool()> hasSeveralMonitors;
  // Top-left corner for a pop-up dialog centred on the window. Empty: the
  // toolkit centres the dialog on its owner.
  std::function<platform::Point(platform::NativeWindow)> popupPosition;
  // The translated interface text of this number. Empty: no text.
  std::function<std::u16string(int)> uiString;
  // Called on the UI thread once the panel has filled its rows again from
  // the camera it showed as disconnected, now plugged in again (same
  // DeviceId). Empty: nothing more happens.
  std::function<void(std::u16string_view deviceId)> cameraReturned;
  // How long a save waits for another program's lock on the profile file
  // before it fails, and when the panel says it waits.
  platform::LockWait lockWait;
  // Hears of every write to the camera (session::SessionEnvironment);
  // null: nobody does.
  session::WriteLog* writeLog = nullptr;
  // True while the user's keeper runs (session::SessionEnvironment).
  std::function<bool()> keeperRuns;
};

}  // namespace panel
