// Entry of the real program: the only file that picks the real platform,
// the Linux services on the X display, the camera backend and the skin's
// renderer.
#include <memory>

#include "app/setting_panel_host.h"
#include "app/start_up.h"
#include "camera/camera_backend.h"
#include "platform/linux/environment.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11_display_services.h"
#include "skin/render/renderer.h"

int main() {
  platform::LinuxPlatform services;
  platform::x11::X11DisplayServices display;
  display.PlugInto(services);

  app::StartupOptions options;
  // The camera backend is made with the panel, after the single-instance
  // test: a second copy leaves the camera alone.
  options.panelFactory = app::SettingPanelFactory(services.Services(), [&services] {
    return camera::CreateCameraBackendFromEnvironment(platform::ProcessEnvironment(), services.Services().clock);
  });
  // Drawing and input for every toolkit window, before the first one exists.
  options.onEngineStarted = [] { skin::render::InstallRenderer(); };
  // For measurements: how many frames the preview took, showed and dropped.
  options.previewStatsPath = platform::ProcessEnvironment()("VIVEDUZA_PREVIEW_STATS").value_or("");
  return app::RunProgram(services.Services(), options);
}
