#include "platform/linux/x11_window_service.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <limits>

#include "platform/linux/x11_key_map.h"
#include "platform/linux/x11_session.h"
#include "platform/text.h"

namespace platform::x11 {

namespace {

// Event types registered with SDL, as offsets from the first one.
enum : std::uint32_t { kPosted = 0, kPaint = 1, kQuit = 2, kEventCount = 3 };

constexpr unsigned long kDoubleClickMilliseconds = 500;
constexpr int kDoubleClickDistance = 4;

void* PackPointer(std::uint64_t value) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

std::uint64_t UnpackPointer(const void* value) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
}

std::uint32_t ButtonBits(unsigned int state) {
  std::uint32_t bits = 0;
  if ((state & Button1Mask) != 0) {
    bits |= MouseButtonLeft;
  }
  if ((state & Button3Mask) != 0) {
    bits |= MouseButtonRight;
  }
  if ((state & Button2Mask) != 0) {
    bits |= MouseButtonMiddle;
  }
  return bits;
}

std::uint32_t ButtonBit(unsigned int button) {
  switch (button) {
    case Button1:
      return MouseButtonLeft;
    case Button3:
      return MouseButtonRight;
    case Button2:
      return MouseButtonMiddle;
    default:
      return 0;
  }
}

bool IsPointerOrKeyInput(std::uint32_t message) {
  return (message >= MsgKeyDown && message <= MsgSysKeyUp) ||
         (message >= MsgMouseMove && message <= MsgMouseWheel);
}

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
    m_xinputOpcode = -1;
  }
  const Uint32 base = SDL_RegisterEvents(kEventCount);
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
  while (!m_windows.empty()) {
    DestroyNativeWindow(m_windows.begin()->first);
  }
  if (m_session.IsOpen()) {
    SDL_SetEventFilter(nullptr, nullptr);
  }
}

int X11WindowService::FilterEvent(void* self, SDL_Event* event) {
  // Runs for every event pushed, on any thread; only X events (pumped on the
  // UI thread) are looked at.
  if (event->type != SDL_SYSWMEVENT || event->syswm.msg == nullptr ||
      event->syswm.msg->subsystem != SDL_SYSWM_X11) {
    return 1;
  }
  return static_cast<const X11WindowService*>(self)->KeepX11Event(event->syswm.msg->msg.x11.event)
             ? 1
             : 0;
}

bool X11WindowService::KeepX11Event(_XEvent& event) const {
  switch (event.type) {
    case MotionNotify:
    case ButtonPress:
    case ButtonRelease:
    case EnterNotify:
    case LeaveNotify:
      return true;
    case GenericEvent: {
      // SDL takes pointer motion from XInput2, whose event data lives only
      // while SDL handles it; it is copied here into the core form.
      const XGenericEventCookie& cookie = event.xcookie;
      if (cookie.extension != m_xinputOpcode || cookie.evtype != XI_Motion ||
          cookie.data == nullptr) {
        return false;
      }
      const auto* device = static_cast<const XIDeviceEvent*>(cookie.data);
      XMotionEvent motion{};
      motion.type = MotionNotify;
      motion.serial = device->serial;
      motion.send_event = device->send_event;
      motion.display = device->display;
      motion.window = device->event;
      motion.root = device->root;
      motion.time = device->time;
      motion.x = static_cast<int>(std::lround(device->event_x));
      motion.y = static_cast<int>(std::lround(device->event_y));
      motion.x_root = static_cast<int>(std::lround(device->root_x));
      motion.y_root = static_cast<int>(std::lround(device->root_y));
      unsigned int state = static_cast<unsigned int>(device->mods.effective);
      const unsigned char* mask = device->buttons.mask;
      const int maskBytes = device->buttons.mask_len;
      constexpr unsigned int kButtonMasks[] = {Button1Mask, Button2Mask, Button3Mask};
      for (int button = 1; button <= 3; ++button) {
        if (mask != nullptr && button / 8 < maskBytes && XIMaskIsSet(mask, button)) {
          state |= kButtonMasks[button - 1];
        }
      }
      motion.state = state;
      event.xmotion = motion;
      return true;
    }
    default:
      // Nothing else is used; keep SDL's queue small.
      return false;
  }
}

X11WindowService::WindowRecord* X11WindowService::Find(NativeWindow window) {
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

const X11WindowService::WindowRecord* X11WindowService::Find(NativeWindow window) const {
  auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

NativeWindow X11WindowService::FromSdlId(std::uint32_t sdlId) const {
  auto it = m_bySdlId.find(sdlId);
  return it == m_bySdlId.end() ? 0 : it->second;
}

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
  const WindowRecord* record = Find(window);
  if (record == nullptr || rect == nullptr) {
    return false;
  }
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  SDL_GetWindowPosition(record->sdl, &x, &y);
  SDL_GetWindowSize(record->sdl, &w, &h);
  // SDL's own idea of the position is off under a reparenting window
  // manager (openbox reports it doubled); the server knows where it is.
  Window child = 0;
  if (m_display != nullptr) {
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
  }
  *rect = {x, y, x + w, y + h};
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
  if (record == nullptr) {
    return false;
  }
  SDL_SetWindowPosition(record->sdl, left, top);
  NoteGeometry(window);
  return true;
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

void X11WindowService::GrabPointer(NativeWindow window) {
  // SDL's SDL_CaptureMouse can only capture the window with keyboard focus,
  // which a window being clicked may not have yet; grab on SDL's own
  // connection so that the events still reach SDL's queue.
  constexpr unsigned int kMask =
      ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
  XGrabPointer(m_display, window, False, kMask, GrabModeAsync, GrabModeAsync, None, None,
               CurrentTime);
  XFlush(m_display);
}

NativeWindow X11WindowService::SetCapture(NativeWindow window) {
  if (Find(window) == nullptr) {
    return 0;
  }
  const NativeWindow previous = m_capture;
  m_capture = window;
  GrabPointer(window);
  if (previous != 0 && previous != window) {
    SendMessage(previous, MsgCaptureChanged, 0, static_cast<std::intptr_t>(window));
  }
  return previous;
}

bool X11WindowService::ReleaseCapture() {
  const NativeWindow previous = m_capture;
  m_capture = 0;
  if (previous != 0) {
    XUngrabPointer(m_display, CurrentTime);
    XFlush(m_display);
    SendMessage(previous, MsgCaptureChanged, 0, 0);
  }
  return true;
}

NativeWindow X11WindowService::GetCapture() const { return m_capture; }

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

namespace {

bool IsDrawableFormat(const SDL_Surface* surface) {
  const Uint32 format = surface->format->format;
  return format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

bool X11WindowService::GetSurface(NativeWindow window, Surface* surface) {
  WindowRecord* record = Find(window);
  if (record == nullptr || surface == nullptr) {
    return false;
  }
  // SDL recreates the surface after a resize; asking each time picks that up.
  SDL_Surface* target = SDL_GetWindowSurface(record->sdl);
  if (target == nullptr || target->pixels == nullptr) {
    return false;
  }
  if (IsDrawableFormat(target)) {
    if (record->shadow != nullptr) {
      SDL_FreeSurface(record->shadow);
      record->shadow = nullptr;
    }
  } else {
    if (record->shadow != nullptr &&
        (record->shadow->w != target->w || record->shadow->h != target->h)) {
      SDL_FreeSurface(record->shadow);
      record->shadow = nullptr;
    }
    if (record->shadow == nullptr) {
      record->shadow =
          SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (record->shadow == nullptr) {
        return false;
      }
      SDL_SetSurfaceBlendMode(record->shadow, SDL_BLENDMODE_NONE);
    }
    target = record->shadow;
  }
  *surface = {static_cast<std::uint8_t*>(target->pixels), target->w, target->h, target->pitch};
  return true;
}

void X11WindowService::Present(NativeWindow window, const std::vector<Rect>& dirty) {
  WindowRecord* record = Find(window);
  if (record == nullptr) {
    return;
  }
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(record->sdl, &w, &h);
  const Rect bounds{0, 0, w, h};
  std::vector<SDL_Rect> rects;
  rects.reserve(dirty.size());
  for (const Rect& r : dirty) {
    const Rect clipped{std::max(r.left, bounds.left), std::max(r.top, bounds.top),
                       std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)};
    if (!clipped.IsEmpty()) {
      rects.push_back({clipped.left, clipped.top, clipped.Width(), clipped.Height()});
    }
  }
  if (dirty.empty()) {
    rects.push_back({0, 0, w, h});
  }
  if (rects.empty()) {
    return;
  }
  if (record->shadow != nullptr) {
    SDL_Surface* target = SDL_GetWindowSurface(record->sdl);
    if (target == nullptr) {
      return;
    }
    for (SDL_Rect& r : rects) {
      SDL_Rect place = r;
      SDL_BlitSurface(record->shadow, &r, target, &place);
    }
  }
  SDL_UpdateWindowSurfaceRects(record->sdl, rects.data(), static_cast<int>(rects.size()));
  if (m_quitAfterFirstFrame && record->owner == 0 && record->shown) {
    m_quitAfterFirstFrame = false;
    PostQuitMessage(0);
  }
}

void X11WindowService::InvalidateWindow(NativeWindow window) {
  WindowRecord* record = Find(window);
  if (record == nullptr || record->paintPending) {
    return;
  }
  record->paintPending = true;
  SDL_Event event{};
  event.type = m_eventBase + kPaint;
  event.user.data1 = PackPointer(window);
  if (SDL_PushEvent(&event) != 1) {
    record->paintPending = false;
  }
}

namespace {

std::uint64_t NowMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

// Timers run on the UI thread: the loop waits on the X connection no longer
// than the next timer is due. SDL's timer thread would have to wake the loop
// through a window, and SDL can pick for that a window that is being
// destroyed at the same moment, which ends the program with an X error.
bool X11WindowService::SetTimer(NativeWindow window, std::uintptr_t id,
                                std::uint32_t milliseconds) {
  if (Find(window) == nullptr) {
    return false;
  }
  const std::uint32_t interval = std::max<std::uint32_t>(milliseconds, 1);
  m_timers[{window, id}] = {interval, NowMilliseconds() + interval};
  return true;
}

bool X11WindowService::KillTimer(NativeWindow window, std::uintptr_t id) {
  std::erase_if(m_ready, [&](const MessageRecord& m) {
    return m.window == window && m.message == MsgTimer && m.wparam == id;
  });
  return m_timers.erase({window, id}) > 0;
}

void X11WindowService::KillTimersOf(NativeWindow window) {
  std::erase_if(m_timers, [window](const auto& entry) { return entry.first.first == window; });
}

bool X11WindowService::QueueDueTimers() {
  const std::uint64_t now = NowMilliseconds();
  bool queued = false;
  for (auto& entry : m_timers) {
    const auto& key = entry.first;
    auto& timer = entry.second;
    if (timer.due > now) {
      continue;
    }
    // Like the classic queue: one timer message at a time, late ticks merge.
    timer.due = now + timer.interval;
    const bool waiting = std::any_of(m_ready.begin(), m_ready.end(), [&](const MessageRecord& m) {
      return m.window == key.first && m.message == MsgTimer && m.wparam == key.second;
    });
    if (!waiting) {
      Queue(key.first, MsgTimer, key.second);
      queued = true;
    }
  }
  return queued;
}

int X11WindowService::MillisecondsToNextTimer() const {
  if (m_timers.empty()) {
    return -1;
  }
  std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
  for (const auto& entry : m_timers) {
    next = std::min(next, entry.second.due);
  }
  const std::uint64_t now = NowMilliseconds();
  const std::uint64_t wait = next > now ? next - now : 1;
  return static_cast<int>(std::min<std::uint64_t>(wait, 24ull * 3600 * 1000));
}

void X11WindowService::StartTextInput(NativeWindow window) {
  if (Find(window) == nullptr) {
    return;
  }
  m_textInput = window;
  SDL_StartTextInput();
}

void X11WindowService::StopTextInput(NativeWindow window) {
  if (m_textInput != window || window == 0) {
    return;
  }
  m_textInput = 0;
  SDL_StopTextInput();
}

bool X11WindowService::SetClipboardText(const std::u16string& text) {
  if (!m_session.IsOpen()) {
    return false;
  }
  return SDL_SetClipboardText(Utf16ToUtf8(text).c_str()) == 0;
}

std::u16string X11WindowService::GetClipboardText() {
  if (!m_session.IsOpen()) {
    return {};
  }
  char* text = SDL_GetClipboardText();
  if (text == nullptr) {
    return {};
  }
  std::u16string result = Utf8ToUtf16(text);
  SDL_free(text);
  return result;
}

NativeWindow X11WindowService::ModalBlocker(NativeWindow window) const {
  for (const auto& [id, record] : m_windows) {
    if (record.owner == window && record.modal) {
      return id;
    }
  }
  return 0;
}

void X11WindowService::Queue(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) {
  m_ready.push_back({window, message, wparam, lparam});
  m_idleArmed = true;
}

void X11WindowService::QueueInput(NativeWindow window, std::uint32_t message,
                                  std::uintptr_t wparam, std::intptr_t lparam) {
  if (window == 0) {
    return;
  }
  NativeWindow blocker = ModalBlocker(window);
  if (blocker == 0) {
    Queue(window, message, wparam, lparam);
    return;
  }
  // A window with a modal dialog takes no input; a click on it brings the
  // dialog (or the dialog's own modal child) forward instead.
  if (message == MsgLButtonDown || message == MsgRButtonDown || message == MsgLButtonDblClk) {
    for (NativeWindow next = ModalBlocker(blocker); next != 0; next = ModalBlocker(next)) {
      blocker = next;
    }
    SetForegroundWindow(blocker);
  }
}

bool X11WindowService::GetMessage(MessageRecord* message, int* exitCode) {
  if (!m_session.IsOpen() || m_eventBase == 0) {
    if (exitCode != nullptr) {
      *exitCode = 0;
    }
    return false;
  }
  for (;;) {
    if (!m_ready.empty()) {
      const MessageRecord next = m_ready.front();
      m_ready.pop_front();
      if (next.message == MsgQuit) {
        if (exitCode != nullptr) {
          *exitCode = static_cast<int>(next.wparam);
        }
        if (message != nullptr) {
          *message = next;
        }
        return false;
      }
      if (message != nullptr) {
        *message = next;
      }
      return true;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event) == 1) {
      Translate(event);
      continue;
    }
    // SDL_PollEvent stops at a marker it queued when it last read the X
    // connection; events pushed behind the marker are still waiting.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
      continue;
    }
    if (QueueDueTimers()) {
      continue;
    }
    if (m_idleArmed) {
      // Once per emptied queue: the renderer draws its frame here and sends
      // what it coalesced, then the loop sleeps until something happens.
      m_idleArmed = false;
      std::vector<std::pair<std::uint64_t, NativeWindow>> windows;
      for (const auto& [id, record] : m_windows) {
        windows.emplace_back(record.order, id);
      }
      std::sort(windows.begin(), windows.end());
      for (const auto& entry : windows) {
        SendMessage(entry.second, MsgIdle, 0, 0);
      }
      continue;
    }
    // Blocks on the X connection until an event comes or a timer is due: an
    // idle program uses no processor time.
    const int wait = MillisecondsToNextTimer();
    if (wait < 0) {
      if (SDL_WaitEvent(&event) == 1) {
        Translate(event);
        continue;
      }
      if (exitCode != nullptr) {
        *exitCode = 0;
      }
      return false;
    }
    if (SDL_WaitEventTimeout(&event, std::max(wait, 1)) == 1) {
      Translate(event);
    }
  }
}

void X11WindowService::Translate(const SDL_Event& event) {
  const std::uint32_t type = event.type;
  if (m_eventBase != 0 && type >= m_eventBase && type < m_eventBase + kEventCount) {
    switch (type - m_eventBase) {
      case kPosted: {
        const NativeWindow window = event.user.windowID == 0 ? 0 : FromSdlId(event.user.windowID);
        if (event.user.windowID != 0 && window == 0) {
          return;  // posted to a window that is gone
        }
        Queue(window, static_cast<std::uint32_t>(event.user.code),
              static_cast<std::uintptr_t>(UnpackPointer(event.user.data1)),
              static_cast<std::intptr_t>(UnpackPointer(event.user.data2)));
        return;
      }
      case kPaint: {
        const NativeWindow window = UnpackPointer(event.user.data1);
        WindowRecord* record = Find(window);
        if (record != nullptr && record->paintPending) {
          record->paintPending = false;
          Queue(window, MsgPaint);
        }
        return;
      }
      case kQuit:
        m_ready.push_back({0, MsgQuit, static_cast<std::uintptr_t>(event.user.code), 0});
        return;
      default:
        return;
    }
  }

  switch (type) {
    case SDL_SYSWMEVENT:
      if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        TranslateX11Event(event.syswm.msg->msg.x11.event);
      }
      return;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const NativeWindow window = FromSdlId(event.key.windowID);
      const std::uint32_t vk =
          VirtualKeyFromSdl(event.key.keysym.sym, static_cast<std::int32_t>(event.key.keysym.scancode));
      if (window == 0 || vk == 0) {
        return;
      }
      const std::uint32_t mods = KeyModsFromSdl(event.key.keysym.mod);
      const bool alt = (mods & KeyModAlt) != 0;
      std::uint32_t message = 0;
      if (type == SDL_KEYDOWN) {
        message = alt ? MsgSysKeyDown : MsgKeyDown;
      } else {
        message = alt ? MsgSysKeyUp : MsgKeyUp;
      }
      QueueInput(window, message, vk, static_cast<std::intptr_t>(mods));
      return;
    }
    case SDL_TEXTINPUT: {
      const NativeWindow window = FromSdlId(event.text.windowID);
      if (window == 0) {
        return;
      }
      const std::u16string text = Utf8ToUtf16(event.text.text);
      for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t codePoint = text[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < text.size() &&
            text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
          codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
          ++i;
        }
        QueueInput(window, MsgChar, codePoint, 0);
      }
      return;
    }
    default:
      return;
  }
}

void X11WindowService::TranslateWindowEvent(const SDL_Event& event) {
  const NativeWindow window = FromSdlId(event.window.windowID);
  if (window == 0) {
    return;
  }
  switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      InvalidateWindow(window);
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      NoteGeometry(window);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      Queue(window, MsgActivate, 1);
      Queue(window, MsgSetFocus);
      // SDL drops every pointer grab when the focus changes.
      if (m_capture != 0) {
        GrabPointer(m_capture);
      }
      NativeWindow blocker = ModalBlocker(window);
      if (blocker != 0) {
        SetForegroundWindow(blocker);
      }
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Queue(window, MsgKillFocus);
      Queue(window, MsgActivate, 0);
      // Another program took the focus: the capture went with it.
      if (m_capture != 0 && SDL_GetKeyboardFocus() == nullptr) {
        const NativeWindow previous = m_capture;
        m_capture = 0;
        SendMessage(previous, MsgCaptureChanged, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT_CLOSE:
      QueueInput(window, MsgClose, 0, 0);
      break;
    default:
      break;
  }
}

void X11WindowService::TranslatePointer(NativeWindow target, std::uint32_t message,
                                        std::uintptr_t wparam, Point root) {
  WindowRecord* record = Find(target);
  if (record == nullptr) {
    return;
  }
  // SDL drops a motion whose window-relative position repeats, which is every
  // motion of a window that follows the pointer. Client coordinates come from
  // the root position and where the window is now instead.
  Rect where;
  GetWindowRect(target, &where);
  QueueInput(target, message, wparam, PackPoint(root.x - where.left, root.y - where.top));
}

void X11WindowService::TranslateX11Event(const _XEvent& event) {
  switch (event.type) {
    case MotionNotify: {
      const XMotionEvent& motion = event.xmotion;
      const NativeWindow target = m_capture != 0 ? m_capture : motion.window;
      m_lastRoot = {motion.x_root, motion.y_root};
      TranslatePointer(target, MsgMouseMove, ButtonBits(motion.state), m_lastRoot);
      return;
    }
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& button = event.xbutton;
      const NativeWindow target = m_capture != 0 ? m_capture : button.window;
      const Point root{button.x_root, button.y_root};
      m_lastRoot = root;
      if (button.button == Button4 || button.button == Button5) {
        if (event.type == ButtonPress) {
          const std::intptr_t steps = button.button == Button4 ? 1 : -1;
          TranslatePointer(target, MsgMouseWheel, static_cast<std::uintptr_t>(steps), root);
        }
        return;
      }
      const std::uint32_t bit = ButtonBit(button.button);
      if (bit == 0 || bit == MouseButtonMiddle) {
        return;
      }
      const bool press = event.type == ButtonPress;
      const std::uint32_t state =
          press ? (ButtonBits(button.state) | bit) : (ButtonBits(button.state) & ~bit);
      std::uint32_t message = 0;
      if (bit == MouseButtonLeft) {
        message = press ? MsgLButtonDown : MsgLButtonUp;
      } else {
        message = press ? MsgRButtonDown : MsgRButtonUp;
      }
      if (press && bit == MouseButtonLeft) {
        const bool doubleClick = m_lastClick.window == target &&
                                 m_lastClick.button == button.button &&
                                 button.time - m_lastClick.time <= kDoubleClickMilliseconds &&
                                 std::abs(root.x - m_lastClick.root.x) <= kDoubleClickDistance &&
                                 std::abs(root.y - m_lastClick.root.y) <= kDoubleClickDistance;
        if (doubleClick) {
          message = MsgLButtonDblClk;
          m_lastClick = {};
        } else {
          m_lastClick = {target, button.button, button.time, root};
        }
      }
      TranslatePointer(target, message, state, root);
      return;
    }
    case EnterNotify:
      // SDL drops every pointer grab when the pointer comes back into one
      // of its windows; a window dragged under a pointer that ran ahead of
      // it would lose the rest of the drag.
      if (m_capture != 0 && event.xcrossing.window == m_capture) {
        GrabPointer(m_capture);
      }
      return;
    case LeaveNotify: {
      const XCrossingEvent& crossing = event.xcrossing;
      if (crossing.detail == NotifyInferior || crossing.window == m_capture ||
          Find(crossing.window) == nullptr) {
        return;
      }
      QueueInput(crossing.window, MsgMouseLeave, 0, 0);
      return;
    }
    default:
      return;
  }
}

std::intptr_t X11WindowService::DispatchMessage(const MessageRecord& message) {
  if (message.window == 0) {
    return 0;
  }
  return SendMessage(message.window, message.message, message.wparam, message.lparam);
}

std::intptr_t X11WindowService::SendMessage(NativeWindow window, std::uint32_t message,
                                            std::uintptr_t wparam, std::intptr_t lparam) {
  const WindowRecord* record = Find(window);
  if (record == nullptr) {
    return 0;
  }
  WindowProc proc = record->proc;
  if (proc == nullptr) {
    return DefWindowProc(window, message, wparam, lparam);
  }
  return proc(window, message, wparam, lparam);
}

bool X11WindowService::PostMessage(NativeWindow window, std::uint32_t message,
                                   std::uintptr_t wparam, std::intptr_t lparam) {
  if (m_eventBase == 0) {
    return false;
  }
  std::uint32_t sdlId = 0;
  if (window != 0) {
    const WindowRecord* record = Find(window);
    if (record == nullptr) {
      return false;
    }
    sdlId = record->sdlId;
    if (IsPointerOrKeyInput(message) && ModalBlocker(window) != 0) {
      return true;
    }
  }
  SDL_Event event{};
  event.type = m_eventBase + kPosted;
  event.user.windowID = sdlId;
  event.user.code = static_cast<Sint32>(message);
  event.user.data1 = PackPointer(static_cast<std::uint64_t>(wparam));
  event.user.data2 = PackPointer(static_cast<std::uint64_t>(lparam));
  return SDL_PushEvent(&event) == 1;
}

void X11WindowService::PostQuitMessage(int exitCode) {
  if (m_eventBase == 0) {
    return;
  }
  SDL_Event event{};
  event.type = m_eventBase + kQuit;
  event.user.code = exitCode;
  SDL_PushEvent(&event);
}

}  // namespace platform::x11
