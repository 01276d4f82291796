// The keeper against another process (v4l2-ctl) on real drivers: a reset
// is put back within moments, a single change is kept (and comes back after
// a replug), the command line's own changes are never undone, a control
// fought over is given up and said so, the keeper sleeps while nothing
// happens, and on vivid another program streams while it runs.
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rig/keeper_rig.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_x.h"

namespace rig {
namespace {

struct Control {
  const char* name;  // v4l2-ctl's
  const char* setting;  // viveduza-ctl's
  std::uint32_t id;
  std::int32_t set;   // what the user set
  std::int32_t reset;  // what another program's reset writes
};

const std::vector<Control> kControls = {
    {"brightness", "brightness", V4L2_CID_BRIGHTNESS, -20, 0},
    {"contrast", "contrast", V4L2_CID_CONTRAST, 50, 32},
    {"saturation", "saturation", V4L2_CID_SATURATION, 10, 64},
};

std::string V4l2Ctl(const std::string& node) { return "v4l2-ctl -d /dev/" + node + " --set-ctrl="; }

// Another program opening the camera and resetting it: every control in
// one v4l2-ctl run.
void ResetElsewhere(const std::string& node) {
  std::string list;
  for (const Control& c : kControls) list += (list.empty() ? "" : ",") + std::string(c.name) + "=" + std::to_string(c.reset);
  RunCommand(V4l2Ctl(node) + list);
}

bool AllAt(const std::string& node, bool set) {
  DriverNode driver(node);
  for (const Control& c : kControls) {
    std::int32_t value = 0;
    if (driver.Get(c.id, value) != 0 || value != (set ? c.set : c.reset)) return false;
  }
  return true;
}

bool WaitAll(const std::string& node, bool set, int seconds = 5) {
  for (int tries = 0; tries < seconds * 20; ++tries) {
    if (AllAt(node, set)) return true;
    PauseMilliseconds(50);
  }
  return false;
}

// A handle of its own that hears of every change, with the kernel's time.
class Witness {
 public:
  explicit Witness(const std::string& node) {
    m_fd = ::open(("/dev/" + node).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    for (const Control& c : kControls) {
      v4l2_event_subscription subscription;
      std::memset(&subscription, 0, sizeof subscription);
      subscription.type = V4L2_EVENT_CTRL;
      subscription.id = c.id;
      ::ioctl(m_fd, VIDIOC_SUBSCRIBE_EVENT, &subscription);
    }
  }
  ~Witness() {
    if (m_fd >= 0) ::close(m_fd);
  }
  struct Seen {
    std::uint32_t id;
    std::int32_t value;
    double at;  // seconds, CLOCK_MONOTONIC
  };
  // Everything until `quiet` ms pass without an event.
  std::vector<Seen> Take(int quiet) {
    std::vector<Seen> seen;
    pollfd polled{m_fd, POLLPRI, 0};
    while (::poll(&polled, 1, quiet) > 0) {
      v4l2_event event;
      while (::ioctl(m_fd, VIDIOC_DQEVENT, &event) == 0) {
        if ((event.u.ctrl.changes & V4L2_EVENT_CTRL_CH_VALUE) == 0) continue;
        seen.push_back({event.id, event.u.ctrl.value,
                        static_cast<double>(event.timestamp.tv_sec) + static_cast<double>(event.timestamp.tv_nsec) / 1e9});
      }
    }
    return seen;
  }

 private:
  int m_fd = -1;
};

bool IsReset(const Witness::Seen& seen) {
  return std::any_of(kControls.begin(), kControls.end(), [&](const Control& c) { return c.id == seen.id && c.reset == seen.value; });
}
bool IsSet(const Witness::Seen& seen) {
  return std::any_of(kControls.begin(), kControls.end(), [&](const Control& c) { return c.id == seen.id && c.set == seen.value; });
}

// Over `count` resets: from the reset's last change to the last settings'
// last change back, by the kernel's clock.
std::vector<double> TimeResets(const std::string& node, int count) {
  std::vector<double> delays;
  Witness witness(node);
  witness.Take(200);
  for (int i = 0; i < count; ++i) {
    ResetElsewhere(node);
    const std::vector<Witness::Seen> seen = witness.Take(1500);
    double lastReset = 0, lastBack = 0;
    for (const Witness::Seen& s : seen) {
      if (IsReset(s)) lastReset = std::max(lastReset, s.at);
      if (IsSet(s)) lastBack = std::max(lastBack, s.at);
    }
    if (lastReset > 0 && lastBack > lastReset) delays.push_back((lastBack - lastReset) * 1000);
    // Far enough apart never to count as a fight (at most 3 in 10 s).
    PauseMilliseconds(i + 1 < count ? 3600 - 1500 : 0);
  }
  return delays;
}

std::string Summary(std::vector<double> delays) {
  if (delays.empty()) return "none measured";
  std::sort(delays.begin(), delays.end());
  std::ostringstream text;
  text.precision(0);
  text << std::fixed << "median " << delays[delays.size() / 2] << " ms, worst " << delays.back() << " ms over "
       << delays.size() << " resets";
  return text.str();
}

// Context switches of every thread of a process: each wake-up is one.
long long WakeUps(int pid) {
  long long total = 0;
  const CommandResult tasks = RunCommand("ls /proc/" + std::to_string(pid) + "/task");
  std::istringstream names(tasks.output);
  for (std::string task; names >> task;) {
    for (const std::string& line : ReadLines("/proc/" + std::to_string(pid) + "/task/" + task + "/status")) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::atoll(line.c_str() + line.find(':') + 1);
      }
    }
  }
  return total;
}

std::string StatusLine(int pid, const std::string& key) {
  for (const std::string& line : ReadLines("/proc/" + std::to_string(pid) + "/status")) {
    if (line.rfind(key + ":", 0) == 0) return line;
  }
  return {};
}

double CpuSeconds(int pid) {
  const std::vector<std::string> stat = ReadLines("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return -1;
  std::istringstream fields(stat[0].substr(stat[0].rfind(')') + 2));
  std::vector<std::string> rest;
  for (std::string field; fields >> field;) rest.push_back(field);
  // utime and stime are the 14th and 15th fields; the state is the 3rd.
  if (rest.size() < 13) return -1;
  return static_cast<double>(std::atoll(rest[11].c_str()) + std::atoll(rest[12].c_str())) /
         static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void Keeper(const Options& options) {
  const std::string node = CaptureNode();
  if (!Check(!node.empty(), "the webcam is there")) return;
  for (const Control& c : kControls) RunCtl(options, std::string("set ") + c.setting + " " + std::to_string(c.set));
  const int resets = options.arguments.empty() ? 3 : std::atoi(options.arguments[0].c_str());

  BackgroundKeeper keeper(options);
  if (!keeper.Running()) return;

  // Another program resets the camera: the last settings come back.
  ResetElsewhere(node);
  Check(WaitAll(node, true), "a reset by another program is put back");
  Check(keeper.WaitForLine("another program changed brightness, contrast, saturation at once; put back"),
        "the keeper says it put the reset back");
  PauseMilliseconds(10500);
  Note("reset to last settings back: " + Summary(TimeResets(node, resets)));

  // This program's own changes, one control and several at once, stay.
  const std::size_t mark = keeper.Lines().size();
  RunCtl(options, "set brightness 5");
  RunCtl(options, "save Day");
  RunCtl(options, "set contrast 20");
  RunCtl(options, "set saturation 30");
  RunCtl(options, "apply Day");
  PauseMilliseconds(2000);
  DriverNode driver(node);
  std::int32_t brightness = 0, contrast = 0, saturation = 0;
  driver.Get(V4L2_CID_BRIGHTNESS, brightness);
  driver.Get(V4L2_CID_CONTRAST, contrast);
  driver.Get(V4L2_CID_SATURATION, saturation);
  CheckEqual(brightness, 5, "the command line's brightness stays");
  CheckEqual(contrast, 50, "the profile's contrast stays");
  CheckEqual(saturation, 10, "the profile's saturation stays");
  bool undone = false;
  const std::vector<std::string> lines = keeper.Lines();
  for (std::size_t i = mark; i < lines.size(); ++i) undone = undone || lines[i].find("another program") != std::string::npos;
  Check(!undone, "the keeper takes none of the command line's writes for another program's");
  RunCtl(options, "set brightness -20");

  // A person changes one control in another program: it is the user's now.
  RunCommand(V4l2Ctl(node) + "gain=7");
  Check(keeper.WaitForLine("another program set gain=7, kept as the user's"), "a single change is kept as the user's");
  PauseMilliseconds(1500);
  Check(LastSettingsText().find("gain=7\n") != std::string::npos, "the last settings take it", LastSettingsText());
  if (Replug()) {
    const std::string back = CaptureNode();
    Check(WaitForValue(back, V4L2_CID_GAIN, 7), "after a replug the kept change is back");
    Check(WaitAll(back, true), "after a replug the last settings are back");
  }

  // Another program keeps resetting brightness: given up, and said so.
  const std::string now = CaptureNode();
  for (int i = 0; i < 6 && !keeper.Said("keeps changing brightness"); ++i) {
    RunCommand(V4l2Ctl(now) + "brightness=0,contrast=32");
    PauseMilliseconds(1200);
  }
  Check(keeper.WaitForLine("another program keeps changing brightness; no longer put back until the camera is plugged in again"),
        "a control fought over is given up and logged");
  RunCommand(V4l2Ctl(now) + "brightness=0,contrast=32");
  PauseMilliseconds(1500);
  std::int32_t given = 1;
  DriverNode(now).Get(V4L2_CID_BRIGHTNESS, given);
  CheckEqual(given, 0, "a control given up stays as the other program left it");
  // Plugged in again, it is kept again.
  if (Replug()) Check(WaitAll(CaptureNode(), true), "after a replug the fought-over control is kept again");

  // Asleep while nothing happens.
  PauseMilliseconds(1000);
  const long long before = WakeUps(keeper.Pid());
  const double cpuBefore = CpuSeconds(keeper.Pid());
  PauseMilliseconds(10000);
  const long long woken = WakeUps(keeper.Pid()) - before;
  CheckEqual(woken, 0, "the keeper wakes up no thread in 10 s with nothing happening");
  Note("idle 10 s: " + std::to_string(woken) + " wake-ups, " + std::to_string(CpuSeconds(keeper.Pid()) - cpuBefore) +
       " s CPU; " + StatusLine(keeper.Pid(), "VmRSS") + ", " + StatusLine(keeper.Pid(), "VmHWM"));
}

// What the keeper costs while nothing happens, over `seconds` (60), with
// every camera of the boot.
void KeeperIdle(const Options& options) {
  const int seconds = options.arguments.empty() ? 60 : std::atoi(options.arguments[0].c_str());
  BackgroundKeeper keeper(options);
  if (!keeper.Running()) return;
  int cameras = 0;
  while (!CaptureNode(cameras).empty()) ++cameras;
  PauseMilliseconds(2000);
  const long long before = WakeUps(keeper.Pid());
  const double cpuBefore = CpuSeconds(keeper.Pid());
  PauseMilliseconds(seconds * 1000);
  const long long woken = WakeUps(keeper.Pid()) - before;
  CheckEqual(woken, 0, "the keeper wakes up no thread while idle");
  Note("idle " + std::to_string(seconds) + " s with " + std::to_string(cameras) + " cameras: " + std::to_string(woken) +
       " wake-ups, " + std::to_string(CpuSeconds(keeper.Pid()) - cpuBefore) + " s CPU; " +
       StatusLine(keeper.Pid(), "VmRSS") + ", " + StatusLine(keeper.Pid(), "VmHWM") + ", " +
       StatusLine(keeper.Pid(), "Threads"));
}

// The real window and the keeper together, on the emulated webcam under an
// X server of the VM's own: the window's Default (every control at once)
// and a drag are never undone, and another program's reset is put back to
// what the window set. program:PATH as the program suite takes it.
void WindowKeeper(const Options& options) {
  const std::string program = options.arguments.empty() ? "" : options.arguments[0];
  XPoints points = PointsToClick();
  if (!Check(!program.empty() && points.count("default_button") && points.count("brightness_thumb"),
             "the program and the points to click are given")) {
    return;
  }
  const std::string node = CaptureNode();
  for (const Control& c : kControls) RunCtl(options, std::string("set ") + c.setting + " " + std::to_string(c.set));
  BackgroundKeeper keeper(options);
  if (!keeper.Running()) return;

  if (!StartXServer(":8", "xvfb-keeper")) return;
  const std::string window = StartProgram(KeeperEnvironment(), program, "program-keeper");
  if (window.empty()) return;
  PauseMilliseconds(1500);
  const Geometry origin = GeometryOf(window);
  const auto at = [&](const std::string& name) {
    return std::to_string(origin.x + points[name].first) + " " + std::to_string(origin.y + points[name].second);
  };
  const std::size_t mark = keeper.Lines().size();

  // Default: every control back to the camera's default, at once.
  RunCommand("xdotool mousemove " + at("default_button") + " sleep 0.3 click 1");
  PauseMilliseconds(2500);
  DriverNode driver(node);
  std::int32_t brightness = 1, contrast = 1;
  driver.Get(V4L2_CID_BRIGHTNESS, brightness);
  driver.Get(V4L2_CID_CONTRAST, contrast);
  CheckEqual(brightness, 0, "the window's Default stays: brightness at its default");
  CheckEqual(contrast, 32, "the window's Default stays: contrast at its default");
  // A drag of Brightness to the camera's maximum.
  std::string drag = "xdotool mousemove " + at("brightness_thumb") + " sleep 0.3 mousedown 1";
  for (int step = 1; step <= 8; ++step) drag += " sleep 0.1 mousemove_relative -- 50 0";
  RunCommand(drag + " sleep 0.3 mouseup 1");
  Check(WaitForValue(node, V4L2_CID_BRIGHTNESS, 64), "a drag in the window reaches the camera");
  PauseMilliseconds(2000);
  std::int32_t dragged = 0;
  driver.Get(V4L2_CID_BRIGHTNESS, dragged);
  CheckEqual(dragged, 64, "the window's drag stays");
  bool undone = false;
  const std::vector<std::string> lines = keeper.Lines();
  for (std::size_t i = mark; i < lines.size(); ++i) undone = undone || lines[i].find("another program") != std::string::npos;
  Check(!undone, "the keeper takes none of the window's writes for another program's");

  // Another program resets the camera: back to what the window set.
  RunCommand(V4l2Ctl(node) + "brightness=-50,contrast=10,saturation=100");
  Check(WaitForValue(node, V4L2_CID_BRIGHTNESS, 64), "another program's reset is put back to the window's brightness");
  Check(WaitForValue(node, V4L2_CID_CONTRAST, 32), "and to the window's contrast");
  RunCommand("kill $(/bin/busybox cat /tmp/program-keeper.pid) $(/bin/busybox cat /tmp/xvfb-keeper.pid)");
  PauseMilliseconds(500);
}

// Another program streams from the camera while the keeper holds it.
void KeeperStream(const Options& options) {
  const std::string node = CaptureNode();
  if (!Check(!node.empty(), "the camera is there")) return;
  RunCtl(options, "set brightness 100");
  BackgroundKeeper keeper(options);
  if (!keeper.Running()) return;
  const CommandResult streamed =
      RunCommand("v4l2-ctl -d /dev/" + node + " --stream-mmap --stream-count=30 --stream-to=/dev/null");
  Check(streamed.status == 0, "v4l2-ctl streams 30 frames while the keeper runs", streamed.output);
  std::int32_t brightness = 0;
  DriverNode(node).Get(V4L2_CID_BRIGHTNESS, brightness);
  CheckEqual(brightness, 100, "the keeper left the setting as it was");
}

}  // namespace

RIG_SUITE("keeper", Keeper);
RIG_SUITE("keeper-idle", KeeperIdle);
RIG_SUITE("keeper-stream", KeeperStream);
RIG_SUITE("window-keeper", WindowKeeper);

}  // namespace rig
