/*
 * Answers questions about monitors by asking SDL afresh on each call, so nothing here goes stale,
 * but the count and bounds can change between two calls. DisplayBounds is the common gate: it
 * checks the index, and the other queries treat its failure as a missing monitor. Work areas start
 * from SDL's usable bounds and are then replaced by the session's desktop-wide area cut to the
 * monitor, when the two overlap.
 */
#include "platform/linux/x11_monitor_service.h"

#include <SDL.h>

#include <algorithm>

#include "platform/linux/x11_session.h"

namespace platform::x11 {

namespace {

// Right and bottom are exclusive: x 1920 with width 1280 gives right 3200, where a neighbouring
// monitor's left edge would be.
Rect FromSdl(const SDL_Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

}  // namespace

// A desktop area {0, 30, 3200, 1080} and a monitor {1920, 0, 3200, 1024} give {1920, 30, 3200,
// 1024}.
Rect IntersectWorkArea(const Rect& desktopWorkArea, const Rect& monitor, const Rect& fallback) {
  const Rect cut{std::max(desktopWorkArea.left, monitor.left),
                 std::max(desktopWorkArea.top, monitor.top),
                 std::min(desktopWorkArea.right, monitor.right),
                 std::min(desktopWorkArea.bottom, monitor.bottom)};
  return cut.IsEmpty() ? fallback : cut;
}

// Only a reference is kept, so the session must outlive this service.
X11MonitorService::X11MonitorService(const X11Session& session) : m_session(session) {}

int X11MonitorService::MonitorCount() const {
  if (!m_session.IsOpen()) {
    return 0;
  }
  // SDL reports failure as a negative number, which becomes "no monitors" for the loops and index
  // checks.
  return std::max(0, SDL_GetNumVideoDisplays());
}

// `bounds` is written only on success.
bool X11MonitorService::DisplayBounds(int index, Rect* bounds) const {
  SDL_Rect r;
  if (index < 0 || index >= MonitorCount() || SDL_GetDisplayBounds(index, &r) != 0) {
    return false;
  }
  *bounds = FromSdl(r);
  return true;
}

Rect X11MonitorService::VirtualScreenMetrics() const {
  const int count = MonitorCount();
  Rect box;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    Rect bounds;
    if (!DisplayBounds(i, &bounds)) {
      continue;
    }
    // The first monitor seeds the box; growing it from a default rectangle could pull in a point
    // no monitor covers. With {0, 0, 1920, 1080} and {-1280, 0, 0, 1024} the result is {-1280, 0,
    // 3200, 1080}.
    if (!any) {
      box = bounds;
      any = true;
    } else {
      box = {std::min(box.left, bounds.left), std::min(box.top, bounds.top),
             std::max(box.right, bounds.right), std::max(box.bottom, bounds.bottom)};
    }
  }
  // The four metrics: left, top, width, height.
  return {box.left, box.top, box.Width(), box.Height()};
}

Size X11MonitorService::PrimaryScreenSize() const {
  Rect bounds;
  if (!DisplayBounds(0, &bounds)) {
    return {};
  }
  return {bounds.Width(), bounds.Height()};
}

// Where mirrored monitors overlap, the lowest index wins; a point in a gap between monitors gives
// 0.
MonitorHandle X11MonitorService::MonitorFromPoint(Point point) const {
  const int count = MonitorCount();
  for (int i = 0; i < count; ++i) {
    Rect bounds;
    if (DisplayBounds(i, &bounds) && bounds.Contains(point)) {
      return static_cast<MonitorHandle>(i) + 1;
    }
  }
  return 0;
}

Rect X11MonitorService::WorkArea(int index, const Rect& bounds) const {
  // SDL's usable bounds come from the same EWMH property but may lag behind a
  // panel that just appeared; the property itself is current. The EWMH work
  // area is one rectangle for the whole desktop, so a panel on one monitor
  // shrinks the others' work areas too.
  Rect fallback = bounds;
  SDL_Rect usable;
  // An empty usable area counts as a failure and leaves the full bounds as the fallback.
  if (SDL_GetDisplayUsableBounds(index, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    fallback = FromSdl(usable);
  }
  const std::optional<Rect> desktop = m_session.EwmhWorkArea();
  if (!desktop) {
    return fallback;
  }
  return IntersectWorkArea(*desktop, bounds, fallback);
}

bool X11MonitorService::GetMonitorInfo(MonitorHandle monitor, MonitorInfoRecord* info) const {
  // Handles are positions, so one kept across a display change may be refused or name a different
  // monitor. `info` is untouched when the call fails.
  if (info == nullptr || monitor == 0 || monitor > static_cast<MonitorHandle>(MonitorCount())) {
    return false;
  }
  const int index = static_cast<int>(monitor - 1);
  Rect bounds;
  if (!DisplayBounds(index, &bounds)) {
    return false;
  }
  info->monitor = bounds;
  info->work = WorkArea(index, bounds);
  info->primary = index == 0;
  return true;
}

Rect X11MonitorService::PrimaryWorkArea() const {
  Rect bounds;
  if (!DisplayBounds(0, &bounds)) {
    return {};
  }
  return WorkArea(0, bounds);
}

}  // namespace platform::x11
