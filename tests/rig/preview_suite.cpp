// The real program's preview on vivid, under an X server of the VM's own,
// driven with xdotool at points worked out from the shipped layouts: frames
// arrive, the Brightness slider changes their pixels, the camera is free for
// another program right after the preview is closed, and a camera another
// program streams says so until that program ends. The pixels are read
// back from the X server.
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_x.h"

// After the program's headers: Xlib defines Status as a macro.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rig {
namespace {

constexpr const char* kDisplay = ":8";
constexpr int kTitle = 40;

// What the X server shows of a window's picture area.
struct Picture {
  std::vector<std::uint32_t> pixels;
  double meanLevel = 0;  // of red, green and blue together
  int bright = 0;        // pixels of nearly white

  bool operator==(const Picture& other) const { return pixels == other.pixels; }
};

Picture ReadPicture(Display* display, const std::string& window) {
  Picture picture;
  const Geometry geometry = GeometryOf(window);
  if (display == nullptr || geometry.width <= 0 || geometry.height <= kTitle) return picture;
  XImage* image = XGetImage(display, std::strtoul(window.c_str(), nullptr, 10), 0, kTitle,
                            static_cast<unsigned>(geometry.width),
                            static_cast<unsigned>(geometry.height - kTitle), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  std::uint64_t sum = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y));
      picture.pixels.push_back(pixel);
      const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      sum += r + g + b;
      if (r > 200 && g > 200 && b > 200) ++picture.bright;
    }
  }
  picture.meanLevel = picture.pixels.empty()
                          ? 0
                          : static_cast<double>(sum) / (3.0 * static_cast<double>(picture.pixels.size()));
  XDestroyImage(image);
  return picture;
}

// Waits (a bound, not a timing) until a read of the picture satisfies `done`.
template <typename Done>
bool WaitForPicture(Display* display, const std::string& window, Done done, Picture* last = nullptr) {
  const double deadline = SecondsSinceStart() + 20;
  Picture picture;
  while (SecondsSinceStart() < deadline) {
    picture = ReadPicture(display, window);
    if (done(picture)) {
      if (last != nullptr) *last = picture;
      return true;
    }
    PauseMilliseconds(100);
  }
  if (last != nullptr) *last = picture;
  return false;
}

std::string PreviewWindow(const std::string& main) {
  const double deadline = SecondsSinceStart() + 20;
  while (SecondsSinceStart() < deadline) {
    std::istringstream windows(
        RunCommand("xdotool search --onlyvisible --pid $(/bin/busybox cat /tmp/preview-program.pid)")
            .output);
    for (std::string window; windows >> window;) {
      if (window != main) return window;
    }
    PauseMilliseconds(100);
  }
  return {};
}

// preview:PATH — the program; RIG_XKM, RIG_XKBCOMP and RIG_FONTCONFIG name the
// keymap, the stand-in xkbcomp and the font set.
void Preview(const Options& options) {
  const std::string program = options.arguments.empty() ? "" : options.arguments[0];
  const XPoints points = PointsToClick();
  if (!Check(!program.empty() && points.count("preview_button") && points.count("brightness_thumb"),
             "the program and the points to click are given")) {
    return;
  }
  const std::vector<ListedCamera> cameras = ListCameras();
  if (!Check(!cameras.empty(), "a camera is listed")) return;
  const std::string node = "/dev/" + cameras.front().node;
  RunCommand("v4l2-ctl -d " + node +
             " --set-fmt-video=width=640,height=480,pixelformat=YUYV --set-parm=25");

  if (!StartXServer(kDisplay, "preview-xvfb")) return;
  Display* display = XOpenDisplay(kDisplay);
  if (!Check(display != nullptr, "the check connects to the X server")) return;

  const std::string main = StartProgram("VIVEDUZA_PREVIEW_STATS=/tmp/preview-stats", program, "preview-program");
  if (main.empty()) return;
  const Geometry origin = GeometryOf(main);
  const auto at = [&](const std::string& name) {
    const auto& point = points.at(name);
    return std::to_string(origin.x + point.first) + " " + std::to_string(origin.y + point.second);
  };
  PauseMilliseconds(1000);

  RunCommand("xdotool mousemove " + at("preview_button") + " sleep 0.3 click 1");
  const std::string preview = PreviewWindow(main);
  if (!Check(!preview.empty(), "the Preview button opens the preview")) return;
  Picture first;
  if (!Check(WaitForPicture(display, preview, [](const Picture& p) { return p.meanLevel > 30; }, &first),
             "the camera's picture shows in the preview")) {
    Note("mean level " + std::to_string(first.meanLevel));
  }
  Check(WaitForPicture(display, preview, [&](const Picture& p) { return !(p == first); }),
        "frames keep arriving");

  // Brightness up with the window's own slider: the camera's picture follows.
  const double before = ReadPicture(display, preview).meanLevel;
  std::string drag = "xdotool mousemove " + at("brightness_thumb") + " sleep 0.3 mousedown 1";
  for (int step = 1; step <= 8; ++step) drag += " sleep 0.1 mousemove_relative -- 20 0";
  drag += " sleep 0.3 mouseup 1";
  RunCommand(drag);
  Picture brighter;
  Check(WaitForPicture(display, preview, [&](const Picture& p) { return p.meanLevel > before + 15; },
                       &brighter),
        "the Brightness slider brightens the picture",
        std::to_string(before) + " -> " + std::to_string(brighter.meanLevel));

  // Closed, the camera is another program's at once.
  const Geometry shown = GeometryOf(preview);
  RunCommand("xdotool mousemove " + std::to_string(shown.x + shown.width - 22) + " " +
             std::to_string(shown.y + 20) + " sleep 0.3 click 1");
  const CommandResult other = RunCommand("v4l2-ctl -d " + node + " --stream-mmap --stream-count=3 2>&1");
  Check(other.status == 0, "another program streams right after the preview is closed", other.output);
  const std::vector<std::string> stats = ReadLines("/tmp/preview-stats");
  Check(!stats.empty() && stats.back().find("shown 0") == std::string::npos,
        "the preview showed frames before it closed", stats.empty() ? "" : stats.back());
  if (!stats.empty()) Note(stats.back());

  // Opened while another program streams: the preview says so instead of a
  // picture, and shows the picture once that program has ended.
  RunCommand("v4l2-ctl -d " + node + " --stream-mmap --stream-count=100000 >/dev/null 2>&1 & "
             "echo $! >/tmp/preview-other.pid");
  PauseMilliseconds(1500);
  RunCommand("xdotool mousemove " + at("preview_button") + " sleep 0.3 click 1");
  const std::string again = PreviewWindow(main);
  if (Check(!again.empty(), "the preview opens again")) {
    Picture busy;
    Check(WaitForPicture(display, again,
                         [](const Picture& p) { return p.bright > 20 && p.meanLevel < 40; }, &busy),
          "the preview says the camera is in use (a text on the dark picture)",
          "mean level " + std::to_string(busy.meanLevel) + ", " + std::to_string(busy.bright) +
              " white pixels");
    RunCommand("kill $(/bin/busybox cat /tmp/preview-other.pid)");
    Check(WaitForPicture(display, again, [](const Picture& p) { return p.meanLevel > 40; }),
          "the picture shows once the other program has ended");
  }
  XCloseDisplay(display);
  RunCommand("kill $(/bin/busybox cat /tmp/preview-program.pid) $(/bin/busybox cat /tmp/preview-xvfb.pid)");
}

RIG_SUITE("preview", Preview);

}  // namespace
}  // namespace rig
