/*
 * Moves a window with the pointer from a mouse down to the matching mouse up. The press point is
 * kept in the caller's tracking state, and the window moves only while it holds the mouse capture.
 */
#include "skin/window_drag.h"

#include "skin/toolkit.h"

namespace skin {

namespace {

bool HoldsPointer(const DragServices& services) {
  // An unset severalMonitors function counts as one monitor, so the pointer is held.
  return services.cursor != nullptr &&
         !(services.severalMonitors && services.severalMonitors());
}

}  // namespace

std::intptr_t DragWindow(const DragServices& services, platform::NativeWindow window,
                         Object* source, std::uint32_t code, const void* data,
                         WindowTracking& state) {
  if (window == 0 || services.windows == nullptr) return 0;
  platform::WindowService& windows = *services.windows;
  const auto* point = static_cast<const EventPoint*>(data);

  switch (code) {
    case EventMouseDown: {
      if (point == nullptr || windows.IsZoomed(window)) return 0;
      state.tracking = 1;
      state.pointX = point->x;
      state.pointY = point->y;
      Tsi0SetGValue(CapturedControl, source);
      if (windows.GetCapture() != window) windows.SetCapture(window);
      if (services.monitors != nullptr && HoldsPointer(services)) {
        const platform::Rect work = services.monitors->PrimaryWorkArea();
        services.cursor->ClipCursor(&work);
      }
      return 1;
    }
    case EventMouseMove: {
      if (state.tracking == 0) return 0;
      // Without the capture the press has ended somewhere this window did
      // not see.
      if (windows.GetCapture() != window) {
        // The slot is cleared only while it still names this source, since another control may
        // have taken it.
        if (Tsi0GetGValue(CapturedControl) == source) Tsi0SetGValue(CapturedControl, nullptr);
        return 0;
      }
      if (point == nullptr || (point->x == state.pointX && point->y == state.pointY)) return 0;
      platform::Rect rect;
      if (!windows.GetWindowRect(window, &rect)) return 0;
      // A press at (20, 10) and a move to (40, 35) shift the window by 20 and 25. The pointer is
      // then at (20, 10) in the window again, so the press point is not updated.
      windows.MoveWindow(window, rect.left + (point->x - state.pointX),
                         rect.top + (point->y - state.pointY));
      return 1;
    }
    case EventMouseUp: {
      if (state.tracking == 0) return 0;
      Tsi0SetGValue(CapturedControl, nullptr);
      if (windows.GetCapture() == window) windows.ReleaseCapture();
      state.tracking = 0;
      if (HoldsPointer(services)) services.cursor->ClipCursor(nullptr);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace skin
