/*
 * Hooks the service into SDL's event stream, unhooks it again, and looks up the window table its
 * other parts share. Records are keyed by X11 window id, and a second map leads from SDL's id back
 * to that key. Lookups and setters answer an unknown window with null or 0.
 */
#include "platform/linux/x11_window_service.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/linux/x11_session.h"

namespace platform::x11 {

X11WindowService::X11WindowService(X11Session& session) : m_session(session) {
  if (!m_session.IsOpen()) {
    return;
  }
  // Pointer input is read from the X events themselves (see TranslateX11Event).
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_SetEventFilter(FilterEvent, this);
  int firstEvent = 0;
  int firstError = 0;
  if (XQueryExtension(m_session.XDisplay(), "XInputExtension", &m_xinputOpcode, &firstEvent,
                      &firstError) == False) {
    // A real major opcode is never negative, so -1 matches none.
    m_xinputOpcode = -1;
  }
  const Uint32 base = SDL_RegisterEvents(kServiceEventCount);
  // SDL returns the largest Uint32 when it has no numbers left; m_eventBase then stays 0 and
  // CreateNativeWindow refuses.
  if (base != std::numeric_limits<Uint32>::max()) {
    m_eventBase = base;
  }
  // For start-up measurements (bench/startup): end once the main window has
  // shown its first frame. Read once; Present only tests a flag.
  const char* quitAfterFirstFrame = std::getenv("VIVEDUZA_EXIT_AFTER_FIRST_FRAME");
  m_quitAfterFirstFrame =
      quitAfterFirstFrame != nullptr && std::strcmp(quitAfterFirstFrame, "1") == 0;
}

X11WindowService::~X11WindowService() {
  // Restarts from begin() because destroying one window also destroys those it owns and runs
  // window procedures, which could invalidate a held iterator.
  while (!m_windows.empty()) {
    DestroyNativeWindow(m_windows.begin()->first);
  }
  // The filter was given a raw pointer to this object.
  if (m_session.IsOpen()) {
    SDL_SetEventFilter(nullptr, nullptr);
  }
}

// The pointer survives changes to other map entries but dies with its own, so find it again after
// running a window procedure.
WindowRecord* X11WindowService::Find(NativeWindow window) {
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

const WindowRecord* X11WindowService::Find(NativeWindow window) const {
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

NativeWindow X11WindowService::FromSdlId(std::uint32_t sdlId) const {
  auto it = m_bySdlId.find(sdlId);
  return it == m_bySdlId.end() ? 0 : it->second;
}

WindowProc X11WindowService::GetWindowProc(NativeWindow window) const {
  const WindowRecord* record = Find(window);
  return record == nullptr ? nullptr : record->proc;
}

WindowProc X11WindowService::SetWindowProc(NativeWindow window, WindowProc proc) {
  WindowRecord* record = Find(window);
  if (record == nullptr) {
    return nullptr;
  }
  return std::exchange(record->proc, proc);
}

std::intptr_t X11WindowService::GetUserData(NativeWindow window) const {
  const WindowRecord* record = Find(window);
  return record == nullptr ? 0 : record->userData;
}

// Returns the previous value, so 0 can mean an unknown window or simply that 0 was stored.
std::intptr_t X11WindowService::SetUserData(NativeWindow window, std::intptr_t value) {
  WindowRecord* record = Find(window);
  if (record == nullptr) {
    return 0;
  }
  return std::exchange(record->userData, value);
}

std::intptr_t X11WindowService::DefWindowProc(NativeWindow, std::uint32_t, std::uintptr_t,
                                              std::intptr_t) {
  // Closing, painting and the rest are the toolkit's to handle.
  return 0;
}

}  // namespace platform::x11
