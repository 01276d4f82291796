// Entry of the real program: the only file that picks the real platform,
// the Linux services on the X display, the camera backend and the skin's
// renderer.
#include <memory>
#include <string>

#include "app/setting_panel_host.h"
#include "app/start_up.h"
#include "camera/camera_backend.h"
#include "platform/linux/environment.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/user_socket.h"
#include "platform/linux/x11_display_services.h"
#include "profiles/last_settings_recorder.h"
#include "profiles/own_writes.h"
#include "session/write_log.h"
#include "skin/render/renderer.h"

int main() {
  platform::LinuxPlatform services;
  platform::x11::X11DisplayServices display;
  display.PlugInto(services);

  // Every write to a camera is told to the user's keeper and kept as the
  // camera's last settings, on threads of their own.
  const std::string keeperPath = platform::UserSocketPath(platform::ProcessEnvironment(), "keeper");
  platform::UserSocketChannel keeper(keeperPath);
  profiles::OwnWriteAnnouncer announcer(&keeper, services.Services().clock);
  profiles::LastSettingsRecorder recorder(services.Services());
  session::WriteLog writeLog(&announcer, &recorder);

  app::StartupOptions options;
  // The camera backend is made with the panel, after the single-instance
  // test: a second copy leaves the camera alone.
  options.panelFactory = app::SettingPanelFactory(
      services.Services(),
      [&services] {
        return camera::CreateCameraBackendFromEnvironment(platform::ProcessEnvironment(), services.Services().clock);
      },
      app::KeeperLink{&writeLog, [keeperPath] { return platform::SomeoneListens(keeperPath); }});
  // Drawing and input for every toolkit window, before the first one exists.
  options.onEngineStarted = [] { skin::render::InstallRenderer(); };
  // For measurements: how many frames the preview took, showed and dropped.
  options.previewStatsPath = platform::ProcessEnvironment()("VIVEDUZA_PREVIEW_STATS").value_or("");
  return app::RunProgram(services.Services(), options);
}
