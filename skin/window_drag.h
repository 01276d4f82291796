// Moving a frameless window with the pointer while the left button is held
// on one of its controls: the one implementation behind the dialogs' drag
// control, the program's title bars and the setting panel's background.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/cursor.h"
#include "platform/monitor.h"
#include "platform/window.h"

namespace skin {

class Object;

// A press under way on a drag source (or, for a window that also resizes,
// on its grip: one flag serves both, since only one press happens at once).
struct WindowTracking {
  std::int32_t tracking = 0;
  // Drag: the pointer relative to the window at the press. The window moves
  // with the pointer, so this stays the reference for the whole drag.
  std::int32_t pointX = 0;
  std::int32_t pointY = 0;
};

struct DragServices {
  platform::WindowService* windows = nullptr;
  // With one monitor the pointer is held in the primary work area for the
  // drag, so the window cannot be lost off it; with several it may go onto
  // another one. Without a cursor service the pointer is never held.
  platform::CursorService* cursor = nullptr;
  platform::MonitorService* monitors = nullptr;
  // Asked at the press and at the release.
  std::function<bool()> severalMonitors;
};

// Acts on a mouse down, move or up event (with the pointer relative to the
// window) of `source`; the captured control slot holds `source` for the
// drag. Returns 1 when the event was acted on.
std::intptr_t DragWindow(const DragServices& services, platform::NativeWindow window,
                         Object* source, std::uint32_t code, const void* data,
                         WindowTracking& state);

}  // namespace skin
