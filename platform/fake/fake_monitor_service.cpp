/*
 * Derives its answers from a list of monitors in the order they were added, unless the test has
 * set a count or metrics to report instead. A handle is a list position plus one, which ties
 * MonitorFromPoint, GetMonitorInfo and AddMonitor together. With an empty list, the primary size
 * stands in for the screen and the work area.
 */
#include "platform/fake/fake_monitor_service.h"

#include <algorithm>

namespace platform::fake {

int FakeMonitorService::MonitorCount() const {
  return m_reportedCount ? *m_reportedCount : static_cast<int>(m_monitors.size());
}

Rect FakeMonitorService::VirtualScreenMetrics() const {
  if (m_metrics) return *m_metrics;
  if (m_monitors.empty()) return {0, 0, m_primarySize.width, m_primarySize.height};
  Rect box = m_monitors.front().monitor;
  for (const MonitorInfoRecord& m : m_monitors) {
    box.left = std::min(box.left, m.monitor.left);
    box.top = std::min(box.top, m.monitor.top);
    box.right = std::max(box.right, m.monitor.right);
    box.bottom = std::max(box.bottom, m.monitor.bottom);
  }
  // Monitors {0, 0, 1920, 1080} and {-1280, 0, 0, 1024} give {-1280, 0, 3200, 1080}: the width
  // counts from the leftmost edge, not from zero.
  return {box.left, box.top, box.Width(), box.Height()};
}

Size FakeMonitorService::PrimaryScreenSize() const {
  const MonitorInfoRecord* primary = Primary();
  if (primary == nullptr) return m_primarySize;
  return {primary->monitor.Width(), primary->monitor.Height()};
}

MonitorHandle FakeMonitorService::MonitorFromPoint(Point point) const {
  m_queries.push_back(point);
  for (std::size_t i = 0; i < m_monitors.size(); ++i) {
    // The first monitor added wins where two overlap; 0 stays free to mean none.
    if (m_monitors[i].monitor.Contains(point)) return i + 1;
  }
  return 0;
}

bool FakeMonitorService::GetMonitorInfo(MonitorHandle monitor, MonitorInfoRecord* info) const {
  if (info == nullptr || monitor == 0 || monitor > m_monitors.size() ||
      m_unreadable.contains(monitor)) {
    return false;
  }
  *info = m_monitors[monitor - 1];
  return true;
}

Rect FakeMonitorService::PrimaryWorkArea() const {
  const MonitorInfoRecord* primary = Primary();
  if (primary == nullptr) return {0, 0, m_primarySize.width, m_primarySize.height};
  return primary->work;
}

MonitorHandle FakeMonitorService::AddMonitor(Rect monitor, Rect work, bool primary) {
  if (primary) {
    // Keeps at most one primary monitor, the one added last as such.
    for (MonitorInfoRecord& m : m_monitors) m.primary = false;
  }
  m_monitors.push_back({monitor, work, primary});
  return m_monitors.size();
}

void FakeMonitorService::ClearMonitors() {
  m_monitors.clear();
  // Handles start again at 1 after clearing, so an old mark would make a new monitor unreadable.
  m_unreadable.clear();
}

const MonitorInfoRecord* FakeMonitorService::Primary() const {
  for (const MonitorInfoRecord& m : m_monitors) {
    if (m.primary) return &m;
  }
  return nullptr;
}

}  // namespace platform::fake
