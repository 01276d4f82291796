/*
 * Gives windows without a system frame their dragging, outline and placement. DragWindow hands the
 * platform services to the toolkit's drag code, with the press state owned by the caller.
 * ApplyWindowShape measures the client area and turns the rows from WindowShapeRegion into the
 * window's region, so it has to run again after a size change.
 */
#include "app/frameless_window.h"

#include <algorithm>
#include <array>

#include "app/monitor_list.h"
#include "skin/toolkit.h"

namespace app {
namespace {

// Row y of a cut corner is this many pixels wide.
constexpr std::array<std::int32_t, 5> kCornerRowWidths{5, 3, 2, 1, 1};

// Without a monitor service the answer is false, so DragWindow then reports several monitors.
bool SingleMonitor(const platform::Platform& services) {
  return services.monitors != nullptr && !HasSeveralMonitors(*services.monitors);
}

}  // namespace

std::intptr_t DragWindow(const platform::Platform& services, platform::NativeWindow window,
                         skin::Object* source, std::uint32_t code, const void* data,
                         WindowTracking& state) {
  skin::DragServices drag;
  drag.windows = services.window;
  drag.cursor = services.cursor;
  drag.monitors = services.monitors;
  drag.severalMonitors = [&services] { return !SingleMonitor(services); };
  return skin::DragWindow(drag, window, source, code, data, state);
}

// For 100 x 50 the rows are {5,0,95,1}, {3,1,97,2}, {2,2,98,3}, {1,3,99,4} and {1,4,99,5}, and the
// body is {0,5,100,50}.
std::vector<platform::Rect> WindowShapeRegion(std::int32_t width, std::int32_t height) {
  std::vector<platform::Rect> rows;
  if (width <= 0 || height <= 0) return rows;
  const auto cornerRows = static_cast<std::int32_t>(kCornerRowWidths.size());
  for (std::int32_t y = 0; y < std::min(height, cornerRows); ++y) {
    const std::int32_t cut = kCornerRowWidths[static_cast<std::size_t>(y)];
    const std::int32_t left = std::min(cut, width);
    const std::int32_t right = std::max(width - cut, 0);
    // A row whose cuts meet is left out: at width 8 the first row would run from 5 to 3, while the
    // second keeps 3 to 5.
    if (left < right) rows.push_back({left, y, right, y + 1});
  }
  if (height > cornerRows) rows.push_back({0, cornerRows, width, height});
  return rows;
}

bool ApplyWindowShape(const platform::Platform& services, platform::NativeWindow window) {
  if (window == 0 || services.window == nullptr) return false;
  platform::Rect client;
  if (!services.window->GetClientRect(window, &client)) return false;
  const std::vector<platform::Rect> region = WindowShapeRegion(client.Width(), client.Height());
  // An empty list would mean the plain rectangle; a window too small to
  // show anything keeps the shape it has.
  if (region.empty()) return false;
  return services.window->SetWindowRegion(window, region);
}

bool CentreWindow(const platform::Platform& services, platform::NativeWindow window,
                  platform::NativeWindow reference) {
  if (window == 0 || services.window == nullptr || services.monitors == nullptr) return false;
  platform::WindowService& windows = *services.window;
  platform::Rect rect;
  if (!windows.GetWindowRect(window, &rect)) return false;
  // The size only serves to work out the origin; the move passes no size.
  const std::int32_t width = rect.Width();
  const std::int32_t height = rect.Height();

  // Every window of the program is top-level, so the bounds are always the
  // primary work area.
  const platform::Point origin = CentredInWorkArea(services, reference, width, height);
  return windows.MoveWindow(window, origin.x, origin.y);
}

}  // namespace app
