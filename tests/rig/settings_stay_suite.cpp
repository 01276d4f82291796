// Settings that stay, on the emulated webcam: a profile saved with the
// command line (rows and the webcam's other controls), the camera unplugged and plugged in again (back at its
// defaults, as a webcam that lost power), then the command lines that the
// udev rule's and the login's user services run; the driver is the witness.
#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"

namespace rig {
namespace {

struct Control {
  const char* name;  // on the command line
  std::uint32_t id;
  std::int32_t saved;  // what the profile holds
};

// White balance manual at 3500 K: its automatic partner is off in the
// profile. The power-line frequency at 60 Hz and the dynamic frame rate on
// are two of the webcam's other controls, which the profile keeps too.
const std::vector<Control> kControls = {
    {"brightness", V4L2_CID_BRIGHTNESS, -20},
    {"contrast", V4L2_CID_CONTRAST, 50},
    {"saturation", V4L2_CID_SATURATION, 10},
    {"whitebalance", V4L2_CID_WHITE_BALANCE_TEMPERATURE, 3500},
    {"power_line_frequency", V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_POWER_LINE_FREQUENCY_60HZ},
    {"exposure_dynamic_framerate", V4L2_CID_EXPOSURE_AUTO_PRIORITY, 1},
};
constexpr std::uint32_t kWhiteBalanceAuto = V4L2_CID_AUTO_WHITE_BALANCE;

std::string Ctl(const Options& options, const std::string& arguments) {
  // A user's own configuration folder; the VM's camera is the real V4L2 one.
  return "XDG_CONFIG_HOME=/tmp/settings-stay VIVEDUZA_CAMERA=v4l2 " + options.binDir + "/viveduza-ctl " +
         arguments;
}

bool RunCtl(const Options& options, const std::string& arguments, std::string* output = nullptr) {
  const CommandResult result = RunCommand(Ctl(options, arguments));
  if (output != nullptr) *output = result.output;
  return Check(result.status == 0, "viveduza-ctl " + arguments,
               "status " + std::to_string(result.status) + ": " + result.output);
}

// The emulated webcam's capture node ("video0"), empty while it is unplugged.
// The gadget's own nodes (video50 on) are not the camera.
std::string CaptureNode() {
  for (const std::string& node : VideoNodes()) {
    if (std::atoi(node.c_str() + 5) >= 50) continue;
    if (DriverNode(node).IsCapture()) return node;
  }
  return {};
}

bool WaitForCamera(bool present) {
  for (int tries = 0; tries < 100; ++tries) {
    if (CaptureNode().empty() != present) return true;
    ::usleep(100 * 1000);
  }
  return false;
}

bool Replug() {
  if (!UvcControl("unplug 0")) return false;
  if (!Check(WaitForCamera(false), "the webcam's capture node is gone after the unplug")) return false;
  if (!UvcControl("replug 0")) return false;
  return Check(WaitForCamera(true), "the webcam's capture node is back after the replug", CaptureNode());
}

// The driver's values, one line for the output.
std::string Values(std::vector<std::int32_t>& values, std::int32_t& whiteBalanceAuto) {
  DriverNode driver(CaptureNode());
  values.clear();
  std::string line;
  for (const Control& control : kControls) {
    std::int32_t value = 0;
    driver.Get(control.id, value);
    values.push_back(value);
    line += std::string(control.name) + "=" + std::to_string(value) + " ";
  }
  driver.Get(kWhiteBalanceAuto, whiteBalanceAuto);
  return line + "whitebalance_auto=" + std::to_string(whiteBalanceAuto);
}

void CheckSaved(const std::string& when) {
  std::vector<std::int32_t> values;
  std::int32_t automatic = -1;
  Note(when + ": " + Values(values, automatic));
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    CheckEqual(values[i], kControls[i].saved, when + ": " + kControls[i].name);
  }
  CheckEqual(automatic, 0, when + ": automatic white balance off");
}

void CheckDefaults(const std::string& when, const std::vector<std::int32_t>& defaults) {
  std::vector<std::int32_t> values;
  std::int32_t automatic = -1;
  Note(when + ": " + Values(values, automatic));
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    CheckEqual(values[i], defaults[i], when + ": " + kControls[i].name + " at its default");
  }
  CheckEqual(automatic, 1, when + ": automatic white balance back on");
}

void SettingsStay(const Options& options) {
  std::vector<std::int32_t> defaults;
  std::int32_t automatic = -1;
  Note("as plugged in: " + Values(defaults, automatic));

  for (const Control& control : kControls) RunCtl(options, std::string("set ") + control.name + " " + std::to_string(control.saved));
  RunCtl(options, "save Evening");
  CheckSaved("saved");

  // The udev rule starts viveduza-property-restore@NODE.service, which runs
  // this with the node that appeared:
  const auto cameraUnit = [] { return "--camera /dev/" + CaptureNode() + " restore --if-enabled"; };
  // The login's viveduza-property-restore.service runs:
  const std::string loginUnit = "restore --all --if-enabled";

  if (!Replug()) return;
  CheckDefaults("after the replug", defaults);
  std::string said;
  RunCtl(options, cameraUnit(), &said);
  Check(said.find("applied \"Evening\"") != std::string::npos, "the camera's service says what it applied", said);
  CheckSaved("after the camera's service");

  if (!Replug()) return;
  CheckDefaults("after a second replug", defaults);
  RunCtl(options, loginUnit);
  CheckSaved("after the login service");

  // Turned off, the services leave the camera as it comes.
  RunCtl(options, "auto-restore off");
  if (!Replug()) return;
  RunCtl(options, cameraUnit());
  RunCtl(options, loginUnit);
  CheckDefaults("auto-restore off, after both services", defaults);
  RunCtl(options, "restore");
  CheckSaved("restored by hand");
}

}  // namespace

RIG_SUITE("settings-stay", SettingsStay);

}  // namespace rig
