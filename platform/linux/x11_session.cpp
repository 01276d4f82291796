#include "platform/linux/x11_session.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>

namespace platform::x11 {

namespace {

int g_trappedErrors = 0;

int CountError(::Display*, XErrorEvent*) {
  ++g_trappedErrors;
  return 0;
}

using ErrorHandler = int (*)(::Display*, XErrorEvent*);

ErrorHandler g_chainedHandler = nullptr;

// SDL wakes its own event wait with a client message to its newest window,
// sent on a second connection; when the program destroys that window before
// the server gets the message, the send fails with BadWindow, and Xlib's
// default handler would end the program for it. Nothing is lost when such a
// send fails, so that one error is ignored; every other goes on as before.
int IgnoreSendToVanishedWindow(::Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) {
    return 0;
  }
  return g_chainedHandler != nullptr ? g_chainedHandler(display, error) : 0;
}

}  // namespace

X11Session::X11Session() {
  // A window surface copied by the CPU is all the program draws on; an OpenGL
  // context would cost start-up time and memory for nothing. The render-driver
  // hint alone does not stop SDL from accelerating the window surface.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  // Window ids, shapes and barriers are X11 services; Wayland desktops serve
  // through XWayland.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  // A desktop tool, not a game: keep the compositor and the screen saver,
  // leave signals to their default actions, and take the mouse capture only
  // when the program asks for it.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");

  // Installed before SDL's video starts, so that SDL keeps it as the handler
  // it restores when it closes its displays: a wake-up SDL sent to a window
  // destroyed meanwhile is reported only then, and Xlib's own handler would
  // end the program with status 1.
  g_chainedHandler = XSetErrorHandler(IgnoreSendToVanishedWindow);
  // Video only: the window service runs its timers on the UI thread, so
  // SDL's timer thread is not started. (With a second thread in the process
  // every stdio read also takes a lock, which makes Xlib's reading of the
  // locale's Compose table several times slower.)
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    XSetErrorHandler(g_chainedHandler);
    g_chainedHandler = nullptr;
    return;
  }
  m_sdlVideo = true;
  // SDL starts with text input on; typed text reaches a window only when it
  // asks for it.
  SDL_StopTextInput();
  m_display = XOpenDisplay(nullptr);
}

X11Session::~X11Session() {
  if (m_display != nullptr) {
    XCloseDisplay(m_display);
  }
  if (m_sdlVideo) {
    SDL_Quit();
    XSetErrorHandler(g_chainedHandler);
    g_chainedHandler = nullptr;
  }
}

std::uint64_t X11Session::Root() const {
  return m_display != nullptr ? DefaultRootWindow(m_display) : 0;
}

std::uint64_t X11Session::InternAtom(const char* name) const {
  return m_display != nullptr ? XInternAtom(m_display, name, False) : 0;
}

namespace {

// Reads a 32-bit CARDINAL list property; Xlib hands format-32 data back as longs.
bool ReadCardinals(::Display* display, Window window, ::Atom property, std::size_t wanted,
                   long* out, std::size_t* count) {
  ::Atom actualType = None;
  int actualFormat = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  X11ErrorTrap trap(display);
  int status = XGetWindowProperty(display, window, property, 0, static_cast<long>(wanted), False,
                                  XA_CARDINAL, &actualType, &actualFormat, &items, &after, &data);
  bool ok = trap.Succeeded() && status == Success && data != nullptr &&
            actualType == XA_CARDINAL && actualFormat == 32;
  if (ok) {
    const auto* values = reinterpret_cast<const long*>(data);
    std::size_t n = items < wanted ? static_cast<std::size_t>(items) : wanted;
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = values[i];
    }
    *count = n;
  }
  if (data != nullptr) {
    XFree(data);
  }
  return ok;
}

}  // namespace

std::optional<Rect> X11Session::EwmhWorkArea() const {
  if (m_display == nullptr) {
    return std::nullopt;
  }
  Window root = DefaultRootWindow(m_display);
  long desktop = 0;
  std::size_t count = 0;
  if (!ReadCardinals(m_display, root, static_cast<::Atom>(InternAtom("_NET_CURRENT_DESKTOP")), 1,
                     &desktop, &count) ||
      count != 1 || desktop < 0 || desktop > 64) {
    desktop = 0;
  }
  constexpr std::size_t kMaxDesktops = 65;
  long areas[4 * kMaxDesktops] = {};
  if (!ReadCardinals(m_display, root, static_cast<::Atom>(InternAtom("_NET_WORKAREA")),
                     4 * kMaxDesktops, areas, &count) ||
      count < 4) {
    return std::nullopt;
  }
  auto index = static_cast<std::size_t>(desktop) * 4;
  if (index + 4 > count) {
    index = 0;
  }
  const long* a = areas + index;
  if (a[2] <= 0 || a[3] <= 0) {
    return std::nullopt;
  }
  auto left = static_cast<std::int32_t>(a[0]);
  auto top = static_cast<std::int32_t>(a[1]);
  return Rect{left, top, left + static_cast<std::int32_t>(a[2]),
              top + static_cast<std::int32_t>(a[3])};
}

void X11Session::SendNetWmState(std::uint64_t window, long action, const char* first,
                                const char* second) const {
  if (m_display == nullptr) {
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = static_cast<::Atom>(InternAtom("_NET_WM_STATE"));
  event.xclient.format = 32;
  event.xclient.data.l[0] = action;
  event.xclient.data.l[1] = static_cast<long>(InternAtom(first));
  event.xclient.data.l[2] = second != nullptr ? static_cast<long>(InternAtom(second)) : 0;
  event.xclient.data.l[3] = 1;  // an ordinary application asks
  XSendEvent(m_display, DefaultRootWindow(m_display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(m_display);
}

bool QueryRootPointer(_XDisplay* display, Point* position, unsigned int* buttonMask) {
  if (display == nullptr || position == nullptr) {
    return false;
  }
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                    &windowY, &mask) == False) {
    return false;
  }
  *position = {rootX, rootY};
  if (buttonMask != nullptr) {
    *buttonMask = mask;
  }
  return true;
}

bool X11Session::WindowExists(std::uint64_t window) const {
  if (m_display == nullptr || window == 0) {
    return false;
  }
  XWindowAttributes attributes{};
  X11ErrorTrap trap(m_display);
  Status status = XGetWindowAttributes(m_display, window, &attributes);
  return trap.Succeeded() && status != 0;
}

bool X11Session::RequestActivation(std::uint64_t window) const {
  if (!WindowExists(window)) {
    return false;
  }
  Window root = DefaultRootWindow(m_display);
  long check = 0;
  ::Atom checkAtom = static_cast<::Atom>(InternAtom("_NET_SUPPORTING_WM_CHECK"));
  ::Atom actualType = None;
  int actualFormat = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool haveWm = false;
  {
    X11ErrorTrap trap(m_display);
    if (XGetWindowProperty(m_display, root, checkAtom, 0, 1, False, XA_WINDOW, &actualType,
                           &actualFormat, &items, &after, &data) == Success &&
        data != nullptr && actualFormat == 32 && items == 1) {
      check = *reinterpret_cast<const long*>(data);
      haveWm = check != 0;
    }
    if (data != nullptr) {
      XFree(data);
    }
    trap.Succeeded();
  }
  if (!haveWm) {
    // Without a window manager nobody answers EWMH requests.
    X11ErrorTrap trap(m_display);
    XRaiseWindow(m_display, window);
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    return trap.Succeeded();
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = static_cast<::Atom>(InternAtom("_NET_ACTIVE_WINDOW"));
  event.xclient.format = 32;
  // Source 2 (a pager) is how another program, such as a second copy of
  // this one, asks for a window without focus-stealing prevention in the way.
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = 0;
  Status sent = XSendEvent(m_display, root, False,
                           SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // The program may exit right after this call.
  XSync(m_display, False);
  return sent != 0;
}

X11ErrorTrap::X11ErrorTrap(_XDisplay* display) : m_display(display) {
  if (m_display != nullptr) {
    XSync(m_display, False);
  }
  g_trappedErrors = 0;
  ErrorHandler previous = XSetErrorHandler(CountError);
  m_previous = reinterpret_cast<void (*)()>(previous);
}

X11ErrorTrap::~X11ErrorTrap() {
  if (m_display != nullptr) {
    XSync(m_display, False);
  }
  XSetErrorHandler(reinterpret_cast<ErrorHandler>(m_previous));
}

bool X11ErrorTrap::Succeeded() {
  if (m_display != nullptr) {
    XSync(m_display, False);
  }
  return g_trappedErrors == 0;
}

}  // namespace platform::x11
