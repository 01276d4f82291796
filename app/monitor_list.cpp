/*
 * Finds the monitors by probing the virtual screen with a grid of points, and works out where a
 * centred rectangle goes on the monitor that holds a reference window. The scan runs when a
 * MonitorList is constructed, Instance keeps one such list for the process, and Read fills an
 * entry from the platform. The placement functions do not use that list: they ask the platform on
 * each call, so they follow a changed screen layout while HasSeveralMonitors does not.
 */
#include "app/monitor_list.h"

#include <algorithm>

namespace app {
namespace {

std::unique_ptr<MonitorList> g_monitorList;

}  // namespace

bool MonitorInfo::Read(const platform::MonitorService& monitors) {
  platform::MonitorInfoRecord record;
  if (handle == 0 || !monitors.GetMonitorInfo(handle, &record)) {
    Empty();
    return false;
  }
  size = RecordSize;
  monitor = record.monitor;
  work = record.work;
  flags = record.primary ? FlagPrimary : 0;
  return true;
}

void MonitorInfo::Empty() {
  size = RecordSize;
  monitor = {};
  work = {};
  flags = 0;
}

MonitorList::MonitorList(const platform::MonitorService& monitors) { Build(monitors); }

MonitorList& MonitorList::Instance(const platform::MonitorService& monitors) {
  if (g_monitorList == nullptr) g_monitorList = std::make_unique<MonitorList>(monitors);
  return *g_monitorList;
}

void MonitorList::ResetInstanceForTesting() { g_monitorList.reset(); }

void MonitorList::Build(const platform::MonitorService& monitors) {
  m_monitors.clear();
  const int count = monitors.MonitorCount();
  const platform::Size primary = monitors.PrimaryScreenSize();
  // Without a monitor count a single entry of the primary screen's size stands in, so the list is
  // not empty. Its handle stays 0, which means that calling Read on it would fail and empty it.
  if (count == 0) {
    m_scanRect = {0, 0, primary.width, primary.height};
    MonitorInfo pseudo;
    pseudo.monitor = m_scanRect;
    pseudo.work = m_scanRect;
    pseudo.flags = MonitorInfo::FlagPrimary;
    m_monitors.push_back(pseudo);
    return;
  }
  // The metrics are left, top, width and height; the width and height serve
  // as the right and bottom edges. The virtual screen always contains the
  // primary monitor at the origin, so its left and top are never positive and
  // the scan reaches at least to the true right and bottom edges.
  const platform::Rect metrics = monitors.VirtualScreenMetrics();
  m_scanRect = {metrics.left, metrics.top, metrics.right, metrics.bottom};
  // The middle of each cell is probed: a 1920 x 1080 screen at the origin gets x 320, 960, 1600
  // and y 240, 720, 1200. The last row can lie below the screen, hence the test for handle 0. The
  // 64-bit counters cannot overflow when a step passes the 32-bit edge.
  for (std::int64_t y = m_scanRect.top; y < m_scanRect.bottom; y += CellHeight) {
    for (std::int64_t x = m_scanRect.left; x < m_scanRect.right; x += CellWidth) {
      const platform::Point centre{static_cast<std::int32_t>(x + CellWidth / 2),
                                   static_cast<std::int32_t>(y + CellHeight / 2)};
      const platform::MonitorHandle handle = monitors.MonitorFromPoint(centre);
      if (handle == 0) continue;
      const bool known = std::any_of(m_monitors.begin(), m_monitors.end(),
                                     [handle](const MonitorInfo& m) { return m.handle == handle; });
      if (known) continue;
      MonitorInfo info(handle);
      // The result is not looked at: a monitor whose rectangles cannot be read is still listed,
      // with empty ones, and still counts in HasSeveralMonitors.
      info.Read(monitors);
      m_monitors.push_back(info);
    }
  }
}

bool HasSeveralMonitors(const platform::MonitorService& monitors) {
  return MonitorList::Instance(monitors).Monitors().size() > 1;
}

platform::Point PopupPosition(const platform::Platform& services, platform::NativeWindow reference) {
  return CentredInWorkArea(services, reference, PopupWidth, PopupHeight);
}

platform::Point CentredInWorkArea(const platform::Platform& services,
                                  platform::NativeWindow reference, std::int32_t width,
                                  std::int32_t height) {
  if (services.window == nullptr || services.monitors == nullptr) return {};
  const platform::WindowService& windows = *services.window;
  if (reference != 0 && (!windows.IsWindowVisible(reference) || windows.IsIconic(reference)))
    reference = 0;
  platform::Rect bounds = services.monitors->PrimaryWorkArea();
  platform::Rect centre = bounds;
  // A rectangle that cannot be read is replaced by the primary work area, whose centre then also
  // picks the monitor below.
  if (reference != 0 && !windows.GetWindowRect(reference, &centre)) centre = bounds;
  // The monitor that holds the reference's centre: a dialog of a window on
  // the second monitor opens there, inside that monitor's work area.
  if (reference != 0) {
    const platform::Point middle{(centre.left + centre.right) / 2, (centre.top + centre.bottom) / 2};
    platform::MonitorInfoRecord info;
    if (const platform::MonitorHandle monitor = services.monitors->MonitorFromPoint(middle);
        monitor != 0 && services.monitors->GetMonitorInfo(monitor, &info) &&
        !info.work.IsEmpty()) {
      bounds = info.work;
    }
  }

  std::int32_t x = (centre.left + centre.right) / 2 - width / 2;
  std::int32_t y = (centre.top + centre.bottom) / 2 - height / 2;
  // With a work area of 0 to 1920 and a window centred on 1800, a width of 350 gives x = 1625; its
  // right edge of 1975 is too far, so x becomes 1570.
  if (x < bounds.left)
    x = bounds.left;
  else if (x + width > bounds.right)
    x = bounds.right - width;
  if (y < bounds.top)
    y = bounds.top;
  else if (y + height > bounds.bottom)
    y = bounds.bottom - height;
  return {x, y};
}

}  // namespace app
