#include "platform/linux/x11_cursor_service.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>

#include "platform/linux/x11_session.h"

namespace platform::x11 {

X11CursorService::X11CursorService(const X11Session& session) : m_session(session) {}

X11CursorService::~X11CursorService() { DestroyBarriers(); }

bool X11CursorService::GetCursorPos(Point* position) const {
  // Asked of the server each time: SDL's global mouse state goes stale when
  // the pointer moves without raw motion (a warp or an absolute move).
  return QueryRootPointer(m_session.XDisplay(), position, nullptr);
}

void X11CursorService::DestroyBarriers() {
  ::Display* display = m_session.XDisplay();
  if (!m_haveBarriers || display == nullptr) {
    return;
  }
  for (std::uint64_t barrier : m_barriers) {
    if (barrier != 0) {
      XFixesDestroyPointerBarrier(display, barrier);
    }
  }
  m_barriers = {};
  m_haveBarriers = false;
  XFlush(display);
}

bool X11CursorService::ClipCursor(const Rect* rect) {
  ::Display* display = m_session.XDisplay();
  if (display == nullptr) {
    return false;
  }
  DestroyBarriers();
  if (rect == nullptr) {
    return true;
  }
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (XFixesQueryExtension(display, &eventBase, &errorBase) == False ||
      XFixesQueryVersion(display, &major, &minor) == 0 || major < 5) {
    return false;
  }
  // Right and bottom are exclusive: a vertical barrier at x keeps the pointer
  // on column x when it lies to the right, on x - 1 when it lies to the left.
  const int left = rect->left;
  const int top = rect->top;
  const int right = std::max(rect->right, left + 1);
  const int bottom = std::max(rect->bottom, top + 1);
  const Window root = DefaultRootWindow(display);

  // Like the classic call, confinement starts by bringing the pointer inside.
  Point now;
  if (GetCursorPos(&now)) {
    const int x = std::clamp(now.x, left, right - 1);
    const int y = std::clamp(now.y, top, bottom - 1);
    if (x != now.x || y != now.y) {
      XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
    }
  }

  X11ErrorTrap trap(display);
  // Each barrier lets the pointer pass only inwards.
  m_barriers[0] = XFixesCreatePointerBarrier(display, root, left, top, left, bottom,
                                             BarrierPositiveX, 0, nullptr);
  m_barriers[1] = XFixesCreatePointerBarrier(display, root, right, top, right, bottom,
                                             BarrierNegativeX, 0, nullptr);
  m_barriers[2] = XFixesCreatePointerBarrier(display, root, left, top, right, top,
                                             BarrierPositiveY, 0, nullptr);
  m_barriers[3] = XFixesCreatePointerBarrier(display, root, left, bottom, right, bottom,
                                             BarrierNegativeY, 0, nullptr);
  m_haveBarriers = true;
  if (!trap.Succeeded()) {
    DestroyBarriers();
    return false;
  }
  return true;
}

}  // namespace platform::x11
