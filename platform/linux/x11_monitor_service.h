// Monitors from SDL's displays; work areas from the window manager.
#pragma once

#include "platform/monitor.h"

namespace platform::x11 {

class X11Session;

// Monitor handles are display indexes plus one. The primary monitor is SDL's
// display 0, which SDL makes the X server's primary output.
class X11MonitorService final : public MonitorService {
 public:
  explicit X11MonitorService(const X11Session& session);

  int MonitorCount() const override;
  Rect VirtualScreenMetrics() const override;
  Size PrimaryScreenSize() const override;
  MonitorHandle MonitorFromPoint(Point point) const override;
  bool GetMonitorInfo(MonitorHandle monitor, MonitorInfoRecord* info) const override;
  Rect PrimaryWorkArea() const override;

 private:
  bool DisplayBounds(int index, Rect* bounds) const;
  Rect WorkArea(int index, const Rect& bounds) const;

  const X11Session& m_session;
};

// The work area of a monitor: the desktop's EWMH work area cut to the
// monitor, or `fallback` when they do not meet.
Rect IntersectWorkArea(const Rect& desktopWorkArea, const Rect& monitor, const Rect& fallback);

}  // namespace platform::x11
