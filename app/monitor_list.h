// The machine's monitors as found once per process, and the placement of
// small pop-up dialogs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace app {

class MonitorInfo {
 public:
  static constexpr std::uint32_t RecordSize = 40;
  static constexpr std::uint32_t FlagPrimary = 1;

  MonitorInfo() = default;
  explicit MonitorInfo(platform::MonitorHandle monitorHandle) : handle(monitorHandle) {}
  virtual ~MonitorInfo() = default;
  MonitorInfo(const MonitorInfo&) = default;
  MonitorInfo& operator=(const MonitorInfo&) = default;

  // Reads the monitor's rectangles from the platform; emptied when that fails.
  bool Read(const platform::MonitorService& monitors);
  // Size 40, flags 0, both rectangles empty; the handle stays.
  void Empty();

  std::uint32_t size = RecordSize;
  platform::Rect monitor;
  platform::Rect work;
  std::uint32_t flags = 0;
  platform::MonitorHandle handle = 0;  // 0 for the pseudo-monitor
};

class MonitorList {
 public:
  static constexpr std::int32_t CellWidth = 640;
  static constexpr std::int32_t CellHeight = 480;

  explicit MonitorList(const platform::MonitorService& monitors);
  virtual ~MonitorList() = default;
  MonitorList(const MonitorList&) = delete;
  MonitorList& operator=(const MonitorList&) = delete;

  // The process-wide list, built from `monitors` on the first call only;
  // monitors plugged in or out later are not seen.
  static MonitorList& Instance(const platform::MonitorService& monitors);
  // Drops the process-wide list so that the next Instance builds it again
  // (tests that switch to a new fake platform).
  static void ResetInstanceForTesting();

  const std::vector<MonitorInfo>& Monitors() const { return m_monitors; }
  const platform::Rect& ScanRect() const { return m_scanRect; }

 private:
  void Build(const platform::MonitorService& monitors);

  std::vector<MonitorInfo> m_monitors;
  platform::Rect m_scanRect;
};

// More than one monitor in the process-wide list.
bool HasSeveralMonitors(const platform::MonitorService& monitors);

inline constexpr std::int32_t PopupWidth = 350;
inline constexpr std::int32_t PopupHeight = 150;

// Top-left corner for a 350 x 150 pop-up centred on `reference` (or on the
// primary work area when it is 0, hidden or minimised), kept inside the
// primary work area.
platform::Point PopupPosition(const platform::Platform& services, platform::NativeWindow reference);

// Top-left point of a width × height rectangle centred on the reference
// window (dropped when hidden or minimised), or on the primary work area,
// and kept inside that work area. Shared by pop-ups and CentreWindow.
platform::Point CentredInWorkArea(const platform::Platform& services,
                                  platform::NativeWindow reference, std::int32_t width,
                                  std::int32_t height);

}  // namespace app
