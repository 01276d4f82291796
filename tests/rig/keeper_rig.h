// The keeper and the command line as the suites run them in the VM: a
// user's configuration and runtime folders of their own, the real V4L2
// camera, the keeper in the background with its journal lines in a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/rig/rig_check.h"

namespace rig {

// The environment both run with.
std::string KeeperEnvironment();
// "viveduza-ctl ARGUMENTS" with that environment; the check fails on a
// status other than 0.
bool RunCtl(const Options& options, const std::string& arguments, std::string* output = nullptr);

class BackgroundKeeper {
 public:
  // Starts `viveduza-ctl keep` and waits until it has looked at the cameras.
  explicit BackgroundKeeper(const Options& options);
  // Stops it (SIGTERM) and checks it ended with status 0.
  ~BackgroundKeeper();
  BackgroundKeeper(const BackgroundKeeper&) = delete;
  BackgroundKeeper& operator=(const BackgroundKeeper&) = delete;

  bool Running() const { return m_pid > 0; }
  int Pid() const { return m_pid; }
  std::vector<std::string> Lines() const;
  // Waits (a few seconds at most) for a line holding `part`.
  bool WaitForLine(const std::string& part, std::size_t fromLine = 0) const;
  bool Said(const std::string& part) const;

 private:
  int m_pid = -1;
  std::string m_log;
};

// The emulated webcam's capture node ("video0"), empty while it is unplugged.
std::string CaptureNode(int index = 0);
// Unplugged and plugged in again, back at its defaults.
bool Replug(int camera = 0);
// Waits (a few seconds at most) until the driver holds `value` for `id`.
bool WaitForValue(const std::string& node, std::uint32_t id, std::int32_t value);
// The text of the user's LastSettings.ini.
std::string LastSettingsText();

}  // namespace rig
