// Entry of the command line: the real platform and the camera backend that
// VIVEDUZA_CAMERA chooses; no display is opened.
#include <iostream>
#include <string>
#include <vector>

#include "camera/camera_backend.h"
#include "cli/command_line.h"
#include "platform/linux/environment.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/user_socket.h"
#include "profiles/last_settings.h"
#include "profiles/last_settings_recorder.h"
#include "profiles/own_writes.h"
#include "session/write_log.h"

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
  // Every write is told to this user's keeper and kept as the camera's
  // last settings, written before the command ends.
  platform::UserSocketChannel keeper(platform::UserSocketPath(platform::ProcessEnvironment(), "keeper"));
  profiles::OwnWriteAnnouncer announcer(&keeper, services.clock);
  profiles::LastSettingsRecorder recorder(services);
  session::WriteLog writeLog(&announcer, &recorder);
  int status = cli::RunCommandLine(arguments, services, *backend, std::cout, std::cerr, &writeLog);
  backend->Stop();
  if (!recorder.Flush()) {
    std::string path;
    profiles::GetLastSettingsPath(services, path);
    std::cerr << cli::ProgramName << ": cannot write " << (path.empty() ? std::string("the last settings") : path)
              << "\n";
    if (status == cli::ExitOk) status = cli::ExitNotWritable;
  }
  std::cout.flush();
  return status;
}
