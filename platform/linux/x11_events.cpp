// SDL and X events into the window procedures' messages: keys, typed text,
// the pointer (read from the X events, with double clicks and capture), focus
// and window-manager requests; input to a window under a modal dialog is held
// back.
#include "platform/linux/x11_window_service.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cmath>

#include "platform/linux/x11_key_map.h"
#include "platform/linux/x11_session.h"
#include "platform/text.h"

namespace platform::x11 {

namespace {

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

}  // namespace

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
    case ConfigureNotify: {
      // Only the answer to a move of ours is looked at.
      const WindowRecord* record = Find(event.xconfigure.window);
      return record != nullptr && record->movePending;
    }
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

// SDL lets go of every pointer grab on its connection when the pointer
// enters one of its windows or the focus moves, and the grab is taken back
// as that event is seen here; a busy program sees it late. Moves and a
// release made in between went to whatever window was under the pointer:
// they are made good from where the pointer is now and which buttons it
// still holds.
void X11WindowService::TakeCaptureBack() {
  if (m_capture == 0) {
    return;
  }
  GrabPointer(m_capture);
  // On SDL's connection, so that the server has taken the grab first.
  Point now;
  unsigned int mask = 0;
  if (!QueryRootPointer(m_display, &now, &mask)) {
    return;
  }
  const std::uint32_t released = m_captureButtons & ~ButtonBits(mask);
  if (released != 0) {
    for (const std::uint32_t button : {MouseButtonLeft, MouseButtonRight}) {
      if ((released & button) != 0) {
        DeliverLostRelease(button, now);
      }
    }
    return;
  }
  if (now.x != m_lastRoot.x || now.y != m_lastRoot.y) {
    m_lastRoot = now;
    TranslatePointer(m_capture, MsgMouseMove, m_buttonsDown, now);
  }
}

void X11WindowService::DeliverLostRelease(std::uint32_t button, Point root) {
  m_buttonsDown &= ~button;
  m_captureButtons &= ~button;
  m_lastRoot = root;
  if (m_capture != 0) {
    TranslatePointer(m_capture, button == MouseButtonLeft ? MsgLButtonUp : MsgRButtonUp,
                     m_buttonsDown, root);
  }
}

NativeWindow X11WindowService::SetCapture(NativeWindow window) {
  if (Find(window) == nullptr) {
    return 0;
  }
  const NativeWindow previous = m_capture;
  m_capture = window;
  m_captureButtons = m_buttonsDown;
  GrabPointer(window);
  if (previous != 0 && previous != window) {
    SendMessage(previous, MsgCaptureChanged, 0, static_cast<std::intptr_t>(window));
  }
  return previous;
}

bool X11WindowService::ReleaseCapture() {
  const NativeWindow previous = m_capture;
  m_capture = 0;
  m_captureButtons = 0;
  if (previous != 0) {
    XUngrabPointer(m_display, CurrentTime);
    XFlush(m_display);
    SendMessage(previous, MsgCaptureChanged, 0, 0);
  }
  return true;
}

NativeWindow X11WindowService::GetCapture() const { return m_capture; }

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

NativeWindow X11WindowService::ModalBlocker(NativeWindow window) const {
  for (const auto& [id, record] : m_windows) {
    if (record.owner == window && record.modal) {
      return id;
    }
  }
  return 0;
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

void X11WindowService::Translate(const SDL_Event& event) {
  const std::uint32_t type = event.type;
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
      for (const char32_t codePoint : Utf8ToCodePoints(event.text.text)) {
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
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
      // The window manager iconified the window or gave it back; a window
      // that shows nothing while iconic stops its work then.
      Rect client;
      if (GetClientRect(window, &client)) {
        const bool minimized = event.window.event == SDL_WINDOWEVENT_MINIMIZED;
        Queue(window, MsgSize, minimized ? SizeMinimized : SizeRestored,
              PackPoint(client.Width(), client.Height()));
      }
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      Queue(window, MsgActivate, 1);
      Queue(window, MsgSetFocus);
      // SDL drops every pointer grab when the focus changes.
      TakeCaptureBack();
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
        m_captureButtons = 0;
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
      const Point root{button.x_root, button.y_root};
      if (button.button == Button4 || button.button == Button5) {
        m_lastRoot = root;
        if (event.type == ButtonPress) {
          const std::intptr_t steps = button.button == Button4 ? 1 : -1;
          TranslatePointer(m_capture != 0 ? m_capture : button.window, MsgMouseWheel,
                           static_cast<std::uintptr_t>(steps), root);
        }
        return;
      }
      const std::uint32_t bit = ButtonBit(button.button);
      if (bit == 0 || bit == MouseButtonMiddle) {
        m_lastRoot = root;
        return;
      }
      const bool press = event.type == ButtonPress;
      if (press && (m_buttonsDown & bit) != 0) {
        // Pressed again without a release in between: that release went
        // elsewhere while the grab was lost. It ends the press it belongs
        // to where the pointer was last seen, before this press begins.
        DeliverLostRelease(bit, m_lastRoot);
      }
      if (!press && (m_buttonsDown & bit) == 0) {
        // Its release was made good already, or its press was not ours.
        m_lastRoot = root;
        return;
      }
      m_buttonsDown = press ? (m_buttonsDown | bit) : (m_buttonsDown & ~bit);
      if (!press) {
        m_captureButtons &= ~bit;
      }
      m_lastRoot = root;
      const NativeWindow target = m_capture != 0 ? m_capture : button.window;
      const std::uint32_t state =
          press ? (ButtonBits(button.state) | bit) : (ButtonBits(button.state) & ~bit);
      std::uint32_t message = 0;
      if (bit == MouseButtonLeft) {
        message = press ? MsgLButtonDown : MsgLButtonUp;
      } else {
        message = press ? MsgRButtonDown : MsgRButtonUp;
      }
      if (press && bit == MouseButtonLeft &&
          m_clicks.Press(target, button.button, button.time, root)) {
        message = MsgLButtonDblClk;
      }
      TranslatePointer(target, message, state, root);
      return;
    }
    case ConfigureNotify:
      // Real, or sent by the window manager when it moved the frame, kept the
      // window where it was or put it elsewhere.
      NoteConfigured(event.xconfigure.window, event.xconfigure.serial);
      return;
    case EnterNotify:
      // SDL drops every pointer grab when the pointer comes back into one
      // of its windows; a window dragged under a pointer that ran ahead of
      // it would lose the rest of the drag.
      if (m_capture != 0 && event.xcrossing.window == m_capture) {
        TakeCaptureBack();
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

}  // namespace platform::x11
