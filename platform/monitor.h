// Monitors, the virtual screen and work areas.
#pragma once

#include "platform/types.h"

namespace platform {

struct MonitorInfoRecord {
  Rect monitor;
  Rect work;
  bool primary = false;
};

class MonitorService {
 public:
  virtual ~MonitorService() = default;

  virtual int MonitorCount() const = 0;
  // The four virtual-screen metrics: left, top, width, height.
  virtual Rect VirtualScreenMetrics() const = 0;
  virtual Size PrimaryScreenSize() const = 0;
  // The monitor containing the point, or 0: no fallback to a nearest one.
  virtual MonitorHandle MonitorFromPoint(Point point) const = 0;
  virtual bool GetMonitorInfo(MonitorHandle monitor, MonitorInfoRecord* info) const = 0;
  virtual Rect PrimaryWorkArea() const = 0;
};

}  // namespace platform
