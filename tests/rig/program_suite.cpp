// The real program in the VM on the emulated webcam, under an X server of
// the VM's own: opening writes nothing to the camera, a slider drag and an
// Auto box reach the device, and the window follows changes another process
// makes (a value, automatic exposure greying the exposure time). Driven with
// xdotool at points worked out on the host from the shipped layouts
// ($RIG_X_POINTS, tests/rig/x/).
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_rows.h"
#include "tests/rig/rig_x.h"

#include <linux/videodev2.h>

namespace rig {
namespace {

std::size_t CameraWrites(std::size_t skip, std::string& lines) {
  std::size_t count = 0;
  const std::vector<std::string> log = DeviceLog(0);
  for (std::size_t i = skip; i < log.size(); ++i) {
    if (log[i].find("SET_CUR") == std::string::npos || log[i].find("SET_CUR probe") != std::string::npos ||
        log[i].find("SET_CUR commit") != std::string::npos) {
      continue;
    }
    ++count;
    lines += log[i] + "; ";
  }
  return count;
}

// An empty `value` takes any write of `name`.
bool WebcamGot(std::size_t skip, const std::string& name, const std::string& value, const std::string& what) {
  std::string written;
  return Check(WaitForDeviceWrite(0, skip, name, written,
                                  [&](const std::string& text) { return value.empty() || text == value; }),
               what, "last " + name + ": " + written);
}

// Runs `command` under viveduza-test-repaint, which times the first change
// of the window's pixels in the rectangle `name` (its corner and its
// "_size" among the points) after the command; its line, or empty.
std::string TimedRepaint(const Options& options, const std::string& window,
                         const XPoints& points, const std::string& name,
                         const std::string& command) {
  if (!points.count(name) || !points.count(name + "_size")) return {};
  const auto [x, y] = points.at(name);
  const auto [w, h] = points.at(name + "_size");
  const CommandResult result =
      RunCommand(options.binDir + "/viveduza-test-repaint " + window + " " + std::to_string(x) + " " +
                 std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + " 3000 " + command);
  if (result.status != 0) Note("viveduza-test-repaint: status " + std::to_string(result.status) + ": " + result.output);
  return result.status == 0 ? Trim(result.output) : std::string();
}

// program:PATH — the program to run; RIG_XKM, RIG_XKBCOMP and
// RIG_FONTCONFIG name the keymap, the stand-in xkbcomp and the font set.
void Program(const Options& options) {
  const std::string program = options.arguments.empty() ? "" : options.arguments[0];
  const XPoints points = PointsToClick();
  if (!Check(!program.empty() && points.count("brightness_thumb") && points.count("white_auto"),
             "the program and the points to click are given")) {
    return;
  }
  if (!StartXServer(":7", "xvfb")) return;

  const std::size_t logAtStart = DeviceLog(0).size();
  const std::string window = StartProgram("", program, "program");
  if (window.empty()) return;
  Note("main window " + window + " after " + std::to_string(SecondsSinceStart()) + " s of the run");
  // The panel has read the camera before the window is shown; give a stray
  // write time to arrive before counting.
  PauseMilliseconds(1500);
  std::string writes;
  CheckEqual(static_cast<long long>(CameraWrites(logAtStart, writes)), 0,
             "opening the program writes nothing to the camera");
  if (!writes.empty()) Note(writes);

  const Geometry origin = GeometryOf(window);
  const auto at = [&](const std::string& name) {
    const auto& point = points.at(name);
    return std::to_string(origin.x + point.first) + " " + std::to_string(origin.y + point.second);
  };

  // A drag of the Brightness thumb far to the right: the camera's maximum.
  std::size_t skip = DeviceLog(0).size();
  std::string drag = "xdotool mousemove " + at("brightness_thumb") + " sleep 0.3 mousedown 1";
  for (int step = 1; step <= 8; ++step) drag += " sleep 0.1 mousemove_relative -- 50 0";
  drag += " sleep 0.3 mouseup 1";
  RunCommand(drag);
  WebcamGot(skip, "brightness", "64", "a drag of the Brightness slider reaches the camera");

  // The automatic white balance moves the value (done here behind the
  // program's back); unticking Auto keeps the moved value.
  {
    // The camera may be on another node after earlier suites replugged it.
    const std::vector<ListedCamera> cameras = ListCameras();
    DriverNode driver(cameras.empty() ? "video0" : cameras.front().node);
    driver.Set(V4L2_CID_AUTO_WHITE_BALANCE, 0);
    driver.Set(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5300);
    driver.Set(V4L2_CID_AUTO_WHITE_BALANCE, 1);
  }
  skip = DeviceLog(0).size();
  RunCommand("xdotool mousemove " + at("white_auto") + " sleep 0.3 click 1");
  WebcamGot(skip, "white_balance_temperature_auto", "0", "unticking White's Auto box makes the camera manual");
  WebcamGot(skip, "white_balance_temperature", "5300",
            "unticking keeps the white balance the camera had then");
  skip = DeviceLog(0).size();
  RunCommand("xdotool sleep 0.3 click 1");
  WebcamGot(skip, "white_balance_temperature_auto", "1", "ticking it again makes the camera automatic");

  // Another process sets Brightness: the row follows. The slider keeps the
  // keyboard from the drag, so a key then moves on from the value shown.
  const std::vector<ListedCamera> cameras = ListCameras();
  const std::string setControl =
      "v4l2-ctl -d /dev/" + (cameras.empty() ? std::string("video0") : cameras.front().node) + " --set-ctrl ";
  std::string repaint = TimedRepaint(options, window, points, "brightness_box", setControl + "brightness=-30");
  Check(!repaint.empty(), "the Brightness row shows another process's change");
  Note("v4l2-ctl brightness=-30 to the Brightness value box redrawn: " + repaint + " ms");
  skip = DeviceLog(0).size();
  RunCommand("xdotool mousemove " + at("brightness_thumb_at_minus_30") + " sleep 0.2 click 1 sleep 0.2 key Left");
  WebcamGot(skip, "brightness", "-31", "a key then moves Brightness on from the value another process set");

  // Automatic exposure, switched on and off by another process: the
  // exposure time's slider is greyed while the camera sets it and takes
  // clicks again when manual; the Auto box stays usable throughout. The
  // Exposure row is further down the pane: four wheel steps bring it up.
  RunCommand("xdotool mousemove " + at("pane_spot") + " sleep 0.2 click 5 click 5 click 5 click 5 sleep 0.3");
  repaint = TimedRepaint(options, window, points, "exposure_slider", setControl + "auto_exposure=1");
  Check(!repaint.empty(), "the Exposure slider comes to life when another process makes exposure manual");
  Note("v4l2-ctl auto_exposure=1 to the Exposure slider redrawn: " + repaint + " ms");
  skip = DeviceLog(0).size();
  RunCommand("xdotool mousemove " + at("exposure_track") + " sleep 0.2 click 1");
  WebcamGot(skip, "exposure_absolute", "", "a click on the Exposure slider reaches the camera while it is manual");
  repaint = TimedRepaint(options, window, points, "exposure_slider", setControl + "auto_exposure=3");
  Check(!repaint.empty(), "the Exposure slider greys when another process makes exposure automatic");
  Note("v4l2-ctl auto_exposure=3 to the Exposure slider redrawn: " + repaint + " ms");
  skip = DeviceLog(0).size();
  RunCommand("xdotool mousemove " + at("exposure_track") + " sleep 0.2 mousemove_relative 40 0 sleep 0.2 click 1 sleep 0.5");
  {
    std::string lines;
    CheckEqual(static_cast<long long>(CameraWrites(skip, lines)), 0,
               "a click on the greyed Exposure slider writes nothing");
    if (!lines.empty()) Note(lines);
  }
  RunCommand("xdotool mousemove " + at("exposure_auto") + " sleep 0.2 click 1");
  WebcamGot(skip, "exposure_auto", std::to_string(UvcExposureMode(V4L2_EXPOSURE_MANUAL)),
            "the Exposure Auto box is still usable: unticking it makes the camera manual");

  RunCommand("kill $(/bin/busybox cat /tmp/program.pid) $(/bin/busybox cat /tmp/xvfb.pid)");
}

RIG_SUITE("program", Program);

}  // namespace
}  // namespace rig
