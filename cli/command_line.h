// The command line of the camera settings: cameras, properties, profiles
// and the profile a camera gets again when it connects. It opens no window
// and takes no single-instance slot, so it runs beside an open window.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace camera {
class CameraBackend;
}

namespace platform {
struct Platform;
}

namespace session {
class WriteLog;
}

namespace cli {

inline constexpr char ProgramName[] = "viveduza-ctl";

enum ExitStatus : int {
  ExitOk = 0,
  ExitFailed = 1,          // the camera refused a write for another reason
  ExitUsage = 2,           // unknown command or option, missing or bad argument
  ExitNoSuchCamera = 3,
  ExitNoSuchProfile = 4,
  ExitNotSupported = 5,    // the camera lacks the property or the mode
  ExitOutOfRange = 6,
  ExitCameraUnavailable = 7,  // busy, gone, or cannot be opened
  ExitSettingsLocked = 7,  // another program kept the settings locked for the whole wait
  ExitNotWritable = 8,     // the profile file or the memory file cannot be written
  ExitNotReadable = 8,     // or read
  ExitProfileExists = 9,   // save of a name the camera has a profile of, without --replace
};

// `arguments` without the program name. Output for people (or JSON with
// --json) goes to `out`, every message about a failure to `err`.
// `writeLog` hears of every write made to a camera (the keeper's notices,
// the last settings); null: nobody does.
int RunCommandLine(std::span<const std::string> arguments, const platform::Platform& services,
                   camera::CameraBackend& backend, std::ostream& out, std::ostream& err,
                   session::WriteLog* writeLog = nullptr);

}  // namespace cli
