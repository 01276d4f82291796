// Settings that stay, on the emulated webcam: what was last set with the
// command line (never saved as a profile; rows and the webcam's other
// controls), the camera unplugged and plugged
// in again (back at its defaults, as a webcam that lost power), put back by
// the keeper as it runs (a replug) and as it starts (a login); the driver is
// the witness.
#include <linux/videodev2.h>

#include <string>
#include <vector>

#include "tests/rig/keeper_rig.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"

namespace rig {
namespace {

struct Control {
  const char* name;  // on the command line
  std::uint32_t id;
  std::int32_t set;  // what was last set
};

// White balance manual at 3500 K: its automatic partner goes off with it.
// The power-line frequency at 60 Hz and the dynamic frame rate on are two of
// the webcam's other controls, which the last settings keep too.
const std::vector<Control> kControls = {
    {"brightness", V4L2_CID_BRIGHTNESS, -20},
    {"contrast", V4L2_CID_CONTRAST, 50},
    {"saturation", V4L2_CID_SATURATION, 10},
    {"whitebalance", V4L2_CID_WHITE_BALANCE_TEMPERATURE, 3500},
    {"power_line_frequency", V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_POWER_LINE_FREQUENCY_60HZ},
    {"exposure_dynamic_framerate", V4L2_CID_EXPOSURE_AUTO_PRIORITY, 1},
};
constexpr std::uint32_t kWhiteBalanceAuto = V4L2_CID_AUTO_WHITE_BALANCE;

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

void CheckSet(const std::string& when) {
  // The keeper applies in its own time: the last control it writes decides.
  WaitForValue(CaptureNode(), kControls.back().id, kControls.back().set);
  std::vector<std::int32_t> values;
  std::int32_t automatic = -1;
  Note(when + ": " + Values(values, automatic));
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    CheckEqual(values[i], kControls[i].set, when + ": " + kControls[i].name);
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

  for (const Control& control : kControls) {
    RunCtl(options, std::string("set ") + control.name + " " + std::to_string(control.set));
  }
  CheckSet("set");
  Check(LastSettingsText().find("brightness=-20\n") != std::string::npos, "the last settings hold what was set",
        LastSettingsText());

  {
    // A replug while the keeper runs: it sees the camera come back.
    BackgroundKeeper keeper(options);
    if (!Replug()) return;
    CheckSet("after a replug, the keeper running");
    Check(keeper.WaitForLine("last settings applied: brightness=-20"), "the keeper says what it applied");
  }

  // A login: the keeper starts with the camera at its defaults.
  if (!Replug()) return;
  CheckDefaults("after a replug, no keeper", defaults);
  {
    BackgroundKeeper keeper(options);
    CheckSet("after the keeper's start");
  }

  // Turned off, neither applies; by hand it still does.
  RunCtl(options, "auto-restore off");
  {
    BackgroundKeeper keeper(options);
    if (!Replug()) return;
    Check(keeper.WaitForLine("auto-restore is off, left as it came"), "the keeper says it leaves the camera");
    CheckDefaults("auto-restore off, a replug, the keeper running", defaults);
  }
  {
    BackgroundKeeper keeper(options);
    CheckDefaults("auto-restore off, the keeper's start", defaults);
  }
  std::string said;
  RunCtl(options, "restore", &said);
  Check(said.find("applied the last settings") != std::string::npos, "restore by hand says what it applied", said);
  CheckSet("restored by hand");
  RunCtl(options, "auto-restore on");
}

}  // namespace

RIG_SUITE("settings-stay", SettingsStay);

}  // namespace rig
