// The windows themselves: creating and destroying them, their show states and
// geometry, their shape and their icons.
#include "platform/linux/x11_window_service.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <limits>

#include "platform/linux/x11_session.h"
#include "platform/text.h"

namespace platform::x11 {

namespace {

std::int16_t ClampShort(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(
      value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

std::uint16_t ClampUShort(std::int32_t value) {
  return static_cast<std::uint16_t>(
      std::clamp<std::int32_t>(value, 0, std::numeric_limits<std::uint16_t>::max()));
}

// _NET_WM_ICON wants straight (not premultiplied) ARGB, one long per pixel.
std::uint32_t Unpremultiply(std::uint32_t pixel) {
  const std::uint32_t alpha = pixel >> 24;
  if (alpha == 0) {
    return 0;
  }
  if (alpha == 255) {
    return pixel;
  }
  auto channel = [alpha](std::uint32_t value) {
    return std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha);
  };
  return (alpha << 24) | (channel((pixel >> 16) & 0xFF) << 16) |
         (channel((pixel >> 8) & 0xFF) << 8) | channel(pixel & 0xFF);
}

}  // namespace

NativeWindow X11WindowService::CreateNativeWindow(const WindowCreateInfo& info) {
  if (!m_session.IsOpen() || m_eventBase == 0) {
    return 0;
  }
  const std::string title = Utf16ToUtf8(info.title);
  // Resizable even though frameless: window managers ignore a maximise
  // request for a window that cannot be resized.
  const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  SDL_Window* sdl = SDL_CreateWindow(title.c_str(), info.rect.left, info.rect.top,
                                     std::max(1, info.rect.Width()),
                                     std::max(1, info.rect.Height()), flags);
  if (sdl == nullptr) {
    return 0;
  }
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(sdl, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) {
    SDL_DestroyWindow(sdl);
    return 0;
  }
  m_display = wm.info.x11.display;
  const NativeWindow window = wm.info.x11.window;

  WindowRecord record;
  record.sdl = sdl;
  record.sdlId = SDL_GetWindowID(sdl);
  record.owner = info.owner;
  record.modal = info.modal && info.owner != 0;
  record.proc = info.proc;
  record.order = m_nextOrder++;
  record.reported = info.rect;
  m_windows[window] = record;
  m_bySdlId[record.sdlId] = window;

  SetNetWmTypeAndState(window, record);
  SetIcons(window, info.icons);
  XFlush(m_display);

  if (info.visible) {
    ShowWindow(window, ShowCommand::Normal);
  }
  return window;
}

void X11WindowService::SetNetWmTypeAndState(NativeWindow window, const WindowRecord& record) {
  if (record.owner == 0) {
    return;
  }
  // Set before the window is first mapped, when window managers read them.
  XSetTransientForHint(m_display, window, record.owner);
  Atom dialog = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False),
                  XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
  if (record.modal) {
    Atom modal = XInternAtom(m_display, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_STATE", False), XA_ATOM,
                    32, PropModeAppend, reinterpret_cast<unsigned char*>(&modal), 1);
  }
}

void X11WindowService::SetIcons(NativeWindow window, const std::vector<Image>& icons) {
  std::vector<unsigned long> data;
  for (const Image& image : icons) {
    const auto count = static_cast<std::size_t>(std::max(0, image.width)) *
                       static_cast<std::size_t>(std::max(0, image.height));
    if (count == 0 || image.pixels.size() < count) {
      continue;
    }
    data.push_back(static_cast<unsigned long>(image.width));
    data.push_back(static_cast<unsigned long>(image.height));
    for (std::size_t i = 0; i < count; ++i) {
      data.push_back(Unpremultiply(image.pixels[i]));
    }
  }
  if (data.empty() || data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return;
  }
  XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_ICON", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
}

void X11WindowService::DestroyNativeWindow(NativeWindow window) {
  if (Find(window) == nullptr) {
    return;
  }
  std::vector<NativeWindow> owned;
  for (const auto& [id, record] : m_windows) {
    if (record.owner == window) {
      owned.push_back(id);
    }
  }
  for (NativeWindow id : owned) {
    DestroyNativeWindow(id);
  }
  SendMessage(window, MsgDestroy, 0, 0);
  WindowRecord* record = Find(window);
  if (record == nullptr) {
    return;  // the procedure destroyed it itself
  }
  if (m_capture == window) {
    m_capture = 0;
    XUngrabPointer(m_display, CurrentTime);
  }
  if (m_textInput == window) {
    m_textInput = 0;
    SDL_StopTextInput();
  }
  KillTimersOf(window);
  std::erase_if(m_ready, [window](const MessageRecord& m) { return m.window == window; });
  const NativeWindow owner = record->owner;
  const bool hadFocus = SDL_GetKeyboardFocus() == record->sdl;
  SDL_Window* sdl = record->sdl;
  if (record->shadow != nullptr) {
    SDL_FreeSurface(record->shadow);
  }
  m_bySdlId.erase(record->sdlId);
  m_windows.erase(window);
  SDL_DestroyWindow(sdl);
  // Other connections (IsWindow asks on the session's) see it gone at once.
  XSync(m_display, False);
  // The owner comes back to the front when its dialog goes, as users expect.
  if (hadFocus && owner != 0 && Find(owner) != nullptr && IsWindowVisible(owner) &&
      !IsIconic(owner)) {
    SetForegroundWindow(owner);
  }
}

bool X11WindowService::IsWindow(NativeWindow window) const {
  return Find(window) != nullptr || m_session.WindowExists(window);
}

bool X11WindowService::GetWindowRect(NativeWindow window, Rect* rect) const {
  Rect client;
  if (rect == nullptr || !GetClientRect(window, &client)) {
    return false;
  }
  const WindowRecord* record = Find(window);
  int x = record->requested.x;
  int y = record->requested.y;
  if (!record->movePending) {
    SDL_GetWindowPosition(record->sdl, &x, &y);
    // SDL's own idea of the position is off under a reparenting window
    // manager (openbox reports it doubled); the server knows where it is.
    Window child = 0;
    if (m_display != nullptr) {
      XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y,
                            &child);
    }
  }
  *rect = {x, y, x + client.right, y + client.bottom};
  return true;
}

bool X11WindowService::GetClientRect(NativeWindow window, Rect* rect) const {
  const WindowRecord* record = Find(window);
  if (record == nullptr || rect == nullptr) {
    return false;
  }
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(record->sdl, &w, &h);
  *rect = {0, 0, w, h};
  return true;
}

bool X11WindowService::MoveWindow(NativeWindow window, std::int32_t left, std::int32_t top) {
  WindowRecord* record = Find(window);
  if (record == nullptr || m_display == nullptr) {
    return false;
  }
  // Straight to the server: SDL_SetWindowPosition waits up to 100 ms for the
  // window manager to act, and a move it refuses (a window dragged into the
  // panel) gets no other answer than a ConfigureNotify with the old place.
  // The answer is taken by the event loop (TranslateX11Event).
  record->moveSerial = NextRequest(m_display);
  XMoveWindow(m_display, window, left, top);
  XFlush(m_display);
  record->movePending = true;
  record->requested = {left, top};
  NoteGeometry(window);
  return true;
}

void X11WindowService::NoteConfigured(NativeWindow window, unsigned long serial) {
  WindowRecord* record = Find(window);
  // Serials wrap; an answer to an older request leaves the newest one waiting.
  if (record == nullptr || !record->movePending ||
      static_cast<long>(serial - record->moveSerial) < 0) {
    return;
  }
  record->movePending = false;
  NoteGeometry(window);
}

bool X11WindowService::ResizeWindow(NativeWindow window, std::int32_t width,
                                    std::int32_t height) {
  WindowRecord* record = Find(window);
  if (record == nullptr || width < 0 || height < 0) {
    return false;
  }
  SDL_SetWindowSize(record->sdl, std::max(1, width), std::max(1, height));
  NoteGeometry(window);
  return true;
}

void X11WindowService::NoteGeometry(NativeWindow window) {
  // SDL reports a change once, from whichever side made it; a move the
  // program asked for itself is not reported at all. The procedure hears of
  // each change once either way.
  WindowRecord* record = Find(window);
  Rect now;
  if (record == nullptr || !GetWindowRect(window, &now)) {
    return;
  }
  const Rect before = record->reported;
  record->reported = now;
  if (now.left != before.left || now.top != before.top) {
    Queue(window, MsgMove, 0, PackPoint(now.left, now.top));
  }
  if (now.Width() != before.Width() || now.Height() != before.Height()) {
    Queue(window, MsgSize, 0, PackPoint(now.Width(), now.Height()));
    InvalidateWindow(window);
  }
}

bool X11WindowService::ShowWindow(NativeWindow window, ShowCommand command) {
  WindowRecord* record = Find(window);
  if (record == nullptr) {
    return false;
  }
  return ShowRecord(window, *record, command);
}

bool X11WindowService::ShowRecord(NativeWindow window, WindowRecord& record, ShowCommand command) {
  SDL_Window* sdl = record.sdl;
  const Uint32 flags = SDL_GetWindowFlags(sdl);
  const bool mapped = (flags & SDL_WINDOW_SHOWN) != 0;
  const bool wasShown = record.shown;
  const Atom userTime = XInternAtom(m_display, "_NET_WM_USER_TIME", False);

  if (command == ShowCommand::Hide) {
    if (!wasShown) {
      return true;
    }
    record.shown = false;
    if ((flags & SDL_WINDOW_MINIMIZED) != 0) {
      // SDL only withdraws a mapped window; an iconic one must leave the
      // window manager's hands too.
      XWithdrawWindow(m_display, window, DefaultScreen(m_display));
      XFlush(m_display);
    }
    SDL_HideWindow(sdl);
    PostMessage(window, MsgShowWindow, 0, 0);
    return true;
  }

  if (!mapped) {
    if (command == ShowCommand::ShowNoActivate) {
      // EWMH: a user time of 0 asks the window manager not to focus the window
      // when it maps.
      unsigned long zero = 0;
      XChangeProperty(m_display, window, userTime, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&zero), 1);
    } else {
      XDeleteProperty(m_display, window, userTime);
    }
    // Showing an iconic window maps it again, which the window manager takes
    // as a request to restore it to the state it had (maximised or not).
    SDL_ShowWindow(sdl);
  }
  record.shown = true;
  if (record.modal) {
    m_session.SendNetWmState(window, 1, "_NET_WM_STATE_MODAL");
  }

  switch (command) {
    case ShowCommand::Normal:
      if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_MAXIMIZED) != 0) {
        SDL_RestoreWindow(sdl);
      }
      SetForegroundWindow(window);
      break;
    case ShowCommand::Restore:
      if (mapped && (flags & SDL_WINDOW_MAXIMIZED) != 0) {
        SDL_RestoreWindow(sdl);
      }
      SetForegroundWindow(window);
      break;
    case ShowCommand::Minimize:
      SDL_MinimizeWindow(sdl);
      break;
    case ShowCommand::Maximize:
      SDL_MaximizeWindow(sdl);
      SetForegroundWindow(window);
      break;
    case ShowCommand::ShowNoActivate:
    case ShowCommand::Hide:
      break;
  }
  if (!wasShown) {
    PostMessage(window, MsgShowWindow, 1, 0);
    InvalidateWindow(window);
  }
  return true;
}

bool X11WindowService::IsWindowVisible(NativeWindow window) const {
  const WindowRecord* record = Find(window);
  return record != nullptr && record->shown;
}

bool X11WindowService::IsZoomed(NativeWindow window) const {
  const WindowRecord* record = Find(window);
  return record != nullptr && (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_MAXIMIZED) != 0;
}

bool X11WindowService::IsIconic(NativeWindow window) const {
  const WindowRecord* record = Find(window);
  return record != nullptr && record->shown &&
         (SDL_GetWindowFlags(record->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

bool X11WindowService::SetWindowTitle(NativeWindow window, const std::u16string& title) {
  WindowRecord* record = Find(window);
  if (record == nullptr) {
    return false;
  }
  SDL_SetWindowTitle(record->sdl, Utf16ToUtf8(title).c_str());
  return true;
}

bool X11WindowService::SetForegroundWindow(NativeWindow window) {
  if (m_display != nullptr) {
    XFlush(m_display);
  }
  return m_session.RequestActivation(window);
}

bool X11WindowService::SetWindowRegion(NativeWindow window, const std::vector<Rect>& region) {
  if (Find(window) == nullptr) {
    return false;
  }
  int eventBase = 0;
  int errorBase = 0;
  if (XShapeQueryExtension(m_display, &eventBase, &errorBase) == False) {
    return false;
  }
  if (region.empty()) {
    XShapeCombineMask(m_display, window, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> rectangles;
    rectangles.reserve(region.size());
    for (const Rect& r : region) {
      if (r.IsEmpty()) {
        continue;
      }
      rectangles.push_back({ClampShort(r.left), ClampShort(r.top), ClampUShort(r.Width()),
                            ClampUShort(r.Height())});
    }
    // A region of only empty rectangles leaves nothing of the window, as asked.
    XShapeCombineRectangles(m_display, window, ShapeBounding, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
  }
  XFlush(m_display);
  return true;
}

}  // namespace platform::x11
