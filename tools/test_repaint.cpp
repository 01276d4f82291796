// Runs a command and measures how long a window takes to show its effect:
// the time from the command's start, and from its end, to the first change
// of the window's pixels in a rectangle, read back from the X server every
// millisecond. For the measurements of the window following the camera; a
// test tool, so it may look as often as it likes.
//
// Usage: viveduza-test-repaint WINDOW_ID X Y WIDTH HEIGHT TIMEOUT_MS COMMAND [ARGS...]
// Prints "started N ended M" (milliseconds, M may be negative when the window
// changed before the command ended) or "timeout". Exit status 0 with a change,
// 1 without one, 2 on a usage error or when the command cannot start.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char> Pixels(Display* display, Window window, int x, int y, unsigned width,
                         unsigned height) {
  std::vector<char> pixels;
  XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  const std::size_t rowBytes = static_cast<std::size_t>(image->bytes_per_line);
  pixels.assign(image->data, image->data + rowBytes * height);
  XDestroyImage(image);
  return pixels;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: viveduza-test-repaint WINDOW_ID X Y WIDTH HEIGHT TIMEOUT_MS COMMAND [ARGS...]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  const long timeoutMs = std::strtol(argv[6], nullptr, 10);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || window == 0 || width <= 0 || height <= 0 || timeoutMs <= 0) {
    std::fprintf(stderr, "viveduza-test-repaint: no display, no window or no rectangle\n");
    return 2;
  }
  const auto w = static_cast<unsigned>(width);
  const auto h = static_cast<unsigned>(height);
  const std::vector<char> before = Pixels(display, window, x, y, w, h);
  if (before.empty()) {
    std::fprintf(stderr, "viveduza-test-repaint: the rectangle cannot be read\n");
    return 2;
  }

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[7], argv + 7);
    _exit(127);
  }
  // The command's end, taken the moment it comes, not at the next look.
  std::atomic<Clock::rep> endedAt{0};
  std::thread waiter([&] {
    int status = 0;
    waitpid(child, &status, 0);
    endedAt = Clock::now().time_since_epoch().count();
  });
  const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
  std::optional<Clock::time_point> changed;
  while (!changed && Clock::now() < deadline) {
    if (Pixels(display, window, x, y, w, h) != before) {
      changed = Clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  waiter.join();
  XCloseDisplay(display);
  if (!changed) {
    std::printf("timeout\n");
    return 1;
  }
  const Clock::time_point ended{Clock::duration(endedAt.load())};
  std::printf("started %.1f ended %.1f\n", Milliseconds(*changed - start), Milliseconds(*changed - ended));
  return 0;
}
