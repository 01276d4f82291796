/*
 * Runs the viveduza-ctl command line and its background keeper through the shell, and lets the
 * suites wait for what comes of it. Single commands and the keeper get the same folders under
 * /tmp, so settings saved by one are there for the other. The keeper's stderr goes to a log file,
 * which is read afresh for each question about what it said. Waiting is polling with a bounded
 * number of tries, so an event that stays away ends in false and not in a hang.
 */
#include "tests/rig/keeper_rig.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/rig/rig_camera.h"

namespace rig {
namespace {

constexpr char kConfig[] = "/tmp/keeper-config";
constexpr char kRuntime[] = "/tmp/keeper-runtime";
constexpr char kLog[] = "/tmp/keeper.log";

}  // namespace

std::string KeeperEnvironment() {
  // mkdir -p accepts folders that exist, so this may run before every command. XDG asks for a
  // runtime folder that only its owner can enter, hence 700.
  RunCommand(std::string("mkdir -p ") + kConfig + " " + kRuntime + " && chmod 700 " + kRuntime);
  return std::string("XDG_CONFIG_HOME=") + kConfig + " XDG_RUNTIME_DIR=" + kRuntime + " VIVEDUZA_CAMERA=v4l2";
}

bool RunCtl(const Options& options, const std::string& arguments, std::string* output) {
  const CommandResult result = RunCommand(KeeperEnvironment() + " " + options.binDir + "/viveduza-ctl " + arguments);
  if (output != nullptr) *output = result.output;
  return Check(result.status == 0, "viveduza-ctl " + arguments,
               "status " + std::to_string(result.status) + ": " + result.output);
}

// The old log goes first: a line left by an earlier keeper would satisfy the wait below.
BackgroundKeeper::BackgroundKeeper(const Options& options) : m_log(kLog) {
  ::unlink(m_log.c_str());
  const CommandResult started = RunCommand(KeeperEnvironment() + " " + options.binDir + "/viveduza-ctl keep >/dev/null 2>>" +
                                           m_log + " & echo $!");
  // Text without a number gives 0, which counts as not running.
  m_pid = std::atoi(started.output.c_str());
  if (!Check(m_pid > 0, "the keeper started", started.output)) return;
  Check(WaitForLine("keeping the cameras of user"), "the keeper says whose cameras it keeps");
  // The first look at the cameras is said in the lines that follow; a
  // moment for it.
  PauseMilliseconds(500);
}

BackgroundKeeper::~BackgroundKeeper() {
  // kill() with 0 would signal this process's own group, and with -1 every process it may reach.
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  bool ended = false;
  for (int tries = 0; tries < 100 && !ended; ++tries) {
    // Signal 0 delivers nothing; it fails once the process no longer exists.
    ended = ::kill(m_pid, 0) != 0;
    if (!ended) PauseMilliseconds(50);
  }
  Check(ended, "the keeper ends at SIGTERM");
  Note("keeper's journal lines:");
  for (const std::string& line : Lines()) Note("  " + line);
}

std::vector<std::string> BackgroundKeeper::Lines() const { return ReadLines(m_log); }

bool BackgroundKeeper::WaitForLine(const std::string& part, std::size_t fromLine) const {
  for (int tries = 0; tries < 100; ++tries) {
    const std::vector<std::string> lines = Lines();
    // A caller passes an earlier Lines().size() as fromLine to ignore what was said before; past
    // the end nothing matches yet.
    for (std::size_t i = fromLine; i < lines.size(); ++i) {
      if (lines[i].find(part) != std::string::npos) return true;
    }
    PauseMilliseconds(50);
  }
  return false;
}

bool BackgroundKeeper::Said(const std::string& part) const {
  for (const std::string& line : Lines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string CaptureNode(int index) {
  int found = 0;
  for (const std::string& node : VideoNodes()) {
    // The gadget's own nodes (video50 on) are not the camera.
    if (std::atoi(node.c_str() + 5) >= 50) continue;
    if (!DriverNode(node).IsCapture()) continue;
    // Counts capture nodes only: for index 1 the first one compares 0 and moves found to 1, the
    // second one matches.
    if (found++ == index) return node;
  }
  return {};
}

namespace {

int CaptureNodes() {
  int count = 0;
  while (!CaptureNode(count).empty()) ++count;
  return count;
}

bool WaitForCaptureNodes(int count) {
  for (int tries = 0; tries < 100; ++tries) {
    if (CaptureNodes() == count) return true;
    PauseMilliseconds(100);
  }
  return false;
}

}  // namespace


bool Replug(int camera) {
  const int before = CaptureNodes();
  if (!UvcControl("unplug " + std::to_string(camera))) return false;
  // Without this wait, the count taken after the replug could still be met by the old node.
  if (!Check(WaitForCaptureNodes(before - 1), "the webcam's capture node is gone after the unplug")) return false;
  if (!UvcControl("replug " + std::to_string(camera))) return false;
  return Check(WaitForCaptureNodes(before), "the webcam's capture node is back after the replug", CaptureNode());
}

bool WaitForValue(const std::string& node, std::uint32_t id, std::int32_t value) {
  for (int tries = 0; tries < 100; ++tries) {
    std::int32_t now = 0;
    // The node is opened anew at each try, and a failed read just means not yet.
    if (DriverNode(node).Get(id, now) == 0 && now == value) return true;
    PauseMilliseconds(50);
  }
  return false;
}

std::string LastSettingsText() {
  std::ifstream file(std::string(kConfig) + "/Corvane/VIveduza Property/1.0/LastSettings.ini");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace rig
