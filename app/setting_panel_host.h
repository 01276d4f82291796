// Plugs the setting panel into the main window's panel seam, with the
// placement and text services of the shell it needs.
#pragma once

#include <functional>
#include <memory>

#include "app/panel_host.h"
#include "platform/platform.h"

namespace camera {
class CameraBackend;
}

namespace session {
class WriteLog;
}

namespace app {

// Panels made by the factory run on `services` (copied) and `camera`, which
// must outlive them; a null camera gives a panel that finds no webcam.
// What the program tells of its camera writes, and whether the user's keeper
// runs (panel::PanelEnvironment); both may be left empty.
struct KeeperLink {
  session::WriteLog* writeLog = nullptr;
  std::function<bool()> keeperRuns;
};

PanelFactory SettingPanelFactory(const platform::Platform& services, camera::CameraBackend* camera,
                                 KeeperLink keeper = {});

// The same with a backend that `makeCamera` makes when the first panel is
// made, kept as long as the factory: a copy of the program that only brings
// the first copy forward makes none, so it touches no camera (a simulated
// one writes its state file when it is made).
PanelFactory SettingPanelFactory(
    const platform::Platform& services,
    std::function<std::unique_ptr<camera::CameraBackend>()> makeCamera, KeeperLink keeper = {});

}  // namespace app
