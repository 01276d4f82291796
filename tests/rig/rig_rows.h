// The catalogue rows as the drivers carry them: the V4L2 controls behind
// each row, and the emulated webcam's own names for them in its log.
#pragma once

#include <cstdint>
#include <string>

namespace rig {

enum class AutoKind { None, Boolean, ExposureMenu };

struct RowDriver {
  const char* label;             // catalogue label ("White")
  std::uint32_t valueControl;    // 0: no V4L2 control
  std::uint32_t autoControl;     // 0: none
  AutoKind autoKind;
  const char* deviceName;        // the UVC control in the webcam's log; "" for none
  const char* autoDeviceName;
};

// Index by catalogue row.
const RowDriver& RowDriverOf(int row);

// What the driver's automatic partner holds in each mode.
std::int32_t DriverManualValue(AutoKind kind);
bool DriverIsAutomatic(AutoKind kind, std::int32_t value);

// The UVC encoding of an exposure menu entry (the bit of bmAutoExposureMode).
std::int32_t UvcExposureMode(std::int32_t v4l2Entry);

}  // namespace rig
