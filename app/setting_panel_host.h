// Plugs the setting panel into the main window's panel seam, with the
// placement and text services of the shell it needs.
#pragma once

#include "app/panel_host.h"
#include "platform/platform.h"

namespace camera {
class CameraBackend;
}

namespace app {

// Panels made by the factory run on `services` (copied) and `camera`, which
// must outlive them; a null camera gives a panel that finds no webcam.
PanelFactory SettingPanelFactory(const platform::Platform& services, camera::CameraBackend* camera);

}  // namespace app
