// Entry of the real program: the only file that picks the real platform,
// the Linux services on the X display, and the skin's renderer.
#include "app/start_up.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11_display_services.h"

int main() {
  platform::LinuxPlatform services;
  platform::x11::X11DisplayServices display;
  display.PlugInto(services);

  app::StartupOptions options;
  options.onEngineStarted = [] {
    // The renderer's window driver is registered here, once skin/render
    // provides it; until then windows are plain and draw nothing.
  };
  return app::RunProgram(services.Services(), options);
}
