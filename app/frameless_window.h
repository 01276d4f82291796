// Procedures every frameless window of the program shares: dragging by a
// title bar, the shape with cut top corners, and centring in the work area.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

#include "skin/window_drag.h"

namespace app {

// State of a press on a title bar or a resize grip; one flag serves both.
// Resize: pointX is the window width minus cursor x, pointY the window
// height minus cursor y.
using WindowTracking = skin::WindowTracking;

// Moves `window` with the pointer while the left button is held on `source`
// (mouse down, move and up events with the cursor relative to the window),
// holding the pointer in the primary work area when there is one monitor.
// Returns 1 when the event was acted on.
std::intptr_t DragWindow(const platform::Platform& services, platform::NativeWindow window,
                         skin::Object* source, std::uint32_t code, const void* data,
                         WindowTracking& state);

// The region of a width x height window with its top corners cut in five
// one-pixel rows (widths 5, 3, 2, 1, 1), as rectangles in client coordinates.
std::vector<platform::Rect> WindowShapeRegion(std::int32_t width, std::int32_t height);

// Gives the window its cut top corners at its current client size.
bool ApplyWindowShape(const platform::Platform& services, platform::NativeWindow window);

// Centres the window on `reference` (or on the primary work area when it is
// 0, hidden or minimised), kept inside the primary work area.
bool CentreWindow(const platform::Platform& services, platform::NativeWindow window,
                  platform::NativeWindow reference);

}  // namespace app
