// Asks a window whether its program still answers, as a window manager does
// with _NET_WM_PING, and prints how long the answer took in milliseconds, or
// "timeout". Exit status 0 with an answer, 1 without one, 2 on a usage error.
//
// Usage: viveduza-test-ping WINDOW_ID [TIMEOUT_MS]

#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: viveduza-test-ping WINDOW_ID [TIMEOUT_MS]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const long timeoutMs = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 5000;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || window == 0 || timeoutMs <= 0) {
    std::fprintf(stderr, "viveduza-test-ping: no display or no window\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  // The answer goes to the root with both substructure masks; the window
  // manager holds the redirect, anyone may listen for the notify.
  XSelectInput(display, root, SubstructureNotifyMask);

  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window;
  request.xclient.message_type = protocols;
  request.xclient.format = 32;
  request.xclient.data.l[0] = static_cast<long>(ping);
  // A time stamp of our own tells our ping's answer from the window manager's.
  const long stamp = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count() &
      0x7fffffff);
  request.xclient.data.l[1] = stamp;
  request.xclient.data.l[2] = static_cast<long>(window);
  const auto start = std::chrono::steady_clock::now();
  XSendEvent(display, window, False, NoEventMask, &request);
  XFlush(display);

  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == stamp &&
          static_cast<Window>(event.xclient.data.l[2]) == window) {
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("%.1f\n", std::chrono::duration<double, std::milli>(took).count());
        XCloseDisplay(display);
        return 0;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    poll(&descriptor, 1, static_cast<int>(left.count()));
  }
  std::printf("timeout\n");
  XCloseDisplay(display);
  return 1;
}
