// What the X11 window service keeps of each of its windows, and the events it
// registers with SDL; shared by the parts of the service (windows, events,
// the message loop, the frame buffer), nothing else includes it.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/window.h"

struct SDL_Surface;
struct SDL_Window;

namespace platform::x11 {

struct WindowRecord {
  SDL_Window* sdl = nullptr;
  std::uint32_t sdlId = 0;
  NativeWindow owner = 0;
  bool modal = false;
  bool shown = false;  // as the program last showed it; minimised stays shown
  WindowProc proc = nullptr;
  std::intptr_t userData = 0;
  bool paintPending = false;
  std::uint64_t order = 0;  // creation order, in which windows hear of idle time
  Rect reported;            // the geometry last told to the window procedure
  // A move sent to the server and not yet answered by a ConfigureNotify (the
  // window manager's own when it refuses or adjusts the move): the position
  // asked for is reported until then, and the serial of the request tells
  // the answer from older ones.
  bool movePending = false;
  Point requested;
  unsigned long moveSerial = 0;
  // Where the program draws when the window's own surface is not 32-bit
  // (a 16-bit display): converted into the window surface on Present.
  SDL_Surface* shadow = nullptr;
};

// Event types registered with SDL, as offsets from the first one.
enum ServiceEvent : std::uint32_t {
  kPosted = 0,
  kPaint = 1,
  kQuit = 2,
  kPostedAnyThread = 3,
  kServiceEventCount = 4
};

}  // namespace platform::x11
