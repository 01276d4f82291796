// The program's connection to the X server: SDL's video subsystem, started
// once without OpenGL, and a plain Xlib connection for the requests SDL does
// not make (pointer barriers, EWMH root properties, raising other windows).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.h"

struct _XDisplay;

namespace platform::x11 {

class X11Session {
 public:
  X11Session();
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  // False when there is no X display (no DISPLAY, server gone, SDL failed).
  bool IsOpen() const { return m_sdlVideo && m_display != nullptr; }

  // Our own Xlib connection; null when the session is not open.
  _XDisplay* XDisplay() const { return m_display; }
  std::uint64_t Root() const;
  std::uint64_t InternAtom(const char* name) const;

  // The EWMH work area of the current desktop, if the window manager
  // publishes one.
  std::optional<Rect> EwmhWorkArea() const;

  // Sends a _NET_WM_STATE change (1 add, 0 remove) for a mapped window.
  void SendNetWmState(std::uint64_t window, long action, const char* first,
                      const char* second = nullptr) const;
  // Sends a _NET_ACTIVE_WINDOW request for any window on the display.
  bool RequestActivation(std::uint64_t window) const;
  // True when the id names an existing window on the server.
  bool WindowExists(std::uint64_t window) const;

 private:
  bool m_sdlVideo = false;
  _XDisplay* m_display = nullptr;
};

// Where the pointer is on the screen and the mask of the buttons it holds,
// asked of the server on that connection: SDL's own mouse state goes stale
// when the pointer moves without raw motion (a warp, an absolute move, a
// move while another client held the grab). The mask may be null.
bool QueryRootPointer(_XDisplay* display, Point* position, unsigned int* buttonMask);

// Runs Xlib requests with X errors collected instead of ending the process
// (Xlib's default handler exits on any error, e.g. a window that just died).
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(_XDisplay* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server to answer everything sent so far; true when none
  // of it failed.
  bool Succeeded();

 private:
  _XDisplay* m_display;
  void (*m_previous)() = nullptr;
};

}  // namespace platform::x11
