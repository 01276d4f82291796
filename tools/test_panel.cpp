// A dock panel for end-to-end tests: it reserves a strip at the top or the
// bottom of the screen, so the window manager's work area is smaller than
// the screen, and stays until it is killed.
//
// Usage: viveduza-test-panel [--edge top|bottom] [--size PIXELS]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: viveduza-test-panel [--edge top|bottom] [--size PIXELS]\n");
  return 2;
}

bool Managed(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Atom wmState = XInternAtom(display, "WM_STATE", False);
  const bool found = XGetWindowProperty(display, window, wmState, 0, 2, False, wmState, &type,
                                        &format, &items, &after, &data) == Success &&
                     type == wmState && items > 0;
  if (data != nullptr) {
    XFree(data);
  }
  return found;
}

// Waits for the next event or `milliseconds`, whichever comes first.
void WaitForEvent(Display* display, int milliseconds) {
  if (XPending(display) > 0) {
    return;
  }
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  poll(&fd, 1, milliseconds);
}

void SetCardinals(Display* display, Window window, const char* name, const unsigned long* values,
                  int count) {
  XChangeProperty(display, window, XInternAtom(display, name, False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace

int main(int argc, char** argv) {
  bool top = true;
  long size = 40;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--edge" && i + 1 < argc) {
      const std::string edge = argv[++i];
      if (edge != "top" && edge != "bottom") {
        return Usage();
      }
      top = edge == "top";
    } else if (arg == "--size" && i + 1 < argc) {
      char* end = nullptr;
      size = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || size < 1 || size > 1000) {
        return Usage();
      }
    } else {
      return Usage();
    }
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "viveduza-test-panel: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const auto width = static_cast<unsigned long>(DisplayWidth(display, screen));
  const auto height = static_cast<unsigned long>(DisplayHeight(display, screen));
  const auto strip = static_cast<unsigned long>(size);
  const int y = top ? 0 : static_cast<int>(height - strip);

  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x4060A0;
  Window window = XCreateWindow(display, RootWindow(display, screen), 0, y,
                                static_cast<unsigned int>(width), static_cast<unsigned int>(strip),
                                0, CopyFromParent, InputOutput, nullptr, CWBackPixel, &attributes);

  XClassHint classHint{};
  std::string name = "viveduza-test-panel";
  classHint.res_name = name.data();
  classHint.res_class = name.data();
  XSetClassHint(display, window, &classHint);
  XStoreName(display, window, "viveduza-test-panel");

  // Without a position hint the window manager places the dock wherever it likes.
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | PPosition | PMinSize | PMaxSize;
  hints->x = 0;
  hints->y = y;
  hints->min_width = hints->max_width = static_cast<int>(width);
  hints->min_height = hints->max_height = static_cast<int>(strip);
  XSetWMNormalHints(display, window, hints);
  XFree(hints);

  Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                  32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
  const unsigned long allDesktops = 0xFFFFFFFFul;
  SetCardinals(display, window, "_NET_WM_DESKTOP", &allDesktops, 1);

  // left, right, top, bottom, then the start and end of each strut along its edge.
  unsigned long partial[12] = {};
  unsigned long strut[4] = {};
  if (top) {
    partial[2] = strip;
    partial[8] = 0;
    partial[9] = width - 1;
    strut[2] = strip;
  } else {
    partial[3] = strip;
    partial[10] = 0;
    partial[11] = width - 1;
    strut[3] = strip;
  }
  SetCardinals(display, window, "_NET_WM_STRUT_PARTIAL", partial, 12);
  SetCardinals(display, window, "_NET_WM_STRUT", strut, 4);

  XSelectInput(display, window, PropertyChangeMask);
  XMapWindow(display, window);
  XFlush(display);
  // A window manager that has just put up its check window may not redirect
  // maps yet, and then never manages a window mapped in that moment; mapping
  // again once it is ready fixes that.
  for (int attempt = 0; attempt < 20 && !Managed(display, window); ++attempt) {
    WaitForEvent(display, 500);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (!Managed(display, window)) {
      XUnmapWindow(display, window);
      XMapWindow(display, window);
      XFlush(display);
    }
  }
  // Keeps the connection open (and the strut in force) until killed.
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}
