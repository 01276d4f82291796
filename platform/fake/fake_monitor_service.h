// Monitors laid out by the test. Handles count from 1 in the order the
// monitors were added; the virtual screen is their bounding box.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "platform/monitor.h"

namespace platform::fake {

class FakeMonitorService final : public MonitorService {
 public:
  int MonitorCount() const override;
  // {left, top, width, height} in the fields left, top, right, bottom, as
  // the four metrics are read.
  Rect VirtualScreenMetrics() const override;
  Size PrimaryScreenSize() const override;
  MonitorHandle MonitorFromPoint(Point point) const override;
  bool GetMonitorInfo(MonitorHandle monitor, MonitorInfoRecord* info) const override;
  Rect PrimaryWorkArea() const override;

  MonitorHandle AddMonitor(Rect monitor, Rect work, bool primary);
  void ClearMonitors();
  // Without monitors the primary screen has this size (1920 x 1080 at first).
  void SetPrimaryScreenSize(Size size) { m_primarySize = size; }
  // A count reported regardless of the monitors, as a platform may do.
  void SetReportedCount(std::optional<int> count) { m_reportedCount = count; }
  // Metrics reported instead of the monitors' bounding box.
  void SetVirtualScreenMetrics(std::optional<Rect> metrics) { m_metrics = metrics; }
  void SetInfoUnreadable(MonitorHandle monitor) { m_unreadable.insert(monitor); }
  // Points asked about, in order.
  const std::vector<Point>& Queries() const { return m_queries; }

 private:
  const MonitorInfoRecord* Primary() const;

  std::vector<MonitorInfoRecord> m_monitors;
  Size m_primarySize{1920, 1080};
  std::optional<int> m_reportedCount;
  std::optional<Rect> m_metrics;
  std::set<MonitorHandle> m_unreadable;
  mutable std::vector<Point> m_queries;
};

}  // namespace platform::fake
