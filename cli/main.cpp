// Entry of the command line: the real platform and the camera backend that
// VIVEDUZA_CAMERA chooses; no display is opened.
#include <iostream>
#include <string>
#include <vector>

#include "camera/camera_backend.h"
#include "cli/command_line.h"
#include "platform/linux/environment.h"
#include "platform/linux/linux_platform.h"

int main(int argc, char** argv) {
  platform::LinuxPlatform linuxPlatform;
  // Standard error carries the command's own messages only, not the
  // selection's developer lines.
  platform::Platform services = linuxPlatform.Services();
  services.debug = nullptr;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::unique_ptr<camera::CameraBackend> backend =
      camera::CreateCameraBackendFromEnvironment(platform::ProcessEnvironment(), services.clock);
  backend->Start();
  const int status = cli::RunCommandLine(arguments, services, *backend, std::cout, std::cerr);
  backend->Stop();
  std::cout.flush();
  return status;
}
