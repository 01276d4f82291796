// What one look at a camera found: every row of the property catalogue and
// the mirror, as the session holds it for its owner to show.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/extra_controls.h"
#include "camera/control_events.h"

namespace session {

inline constexpr int kRowCount = camera::CameraPropertyCatalogue::kPropertyCount;

struct PropertyRange {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 0;
  std::int32_t defaultValue = 0;
  std::int32_t caps = 0;  // Flags_Auto and Flags_Manual
};

struct RowReading {
  bool ranged = false;  // GetRange succeeded: the camera has the property
  bool read = false;    // and Get too
  PropertyRange range;
  std::int32_t value = 0;
  std::int32_t mode = 0;
  // The driver's flags (camera::ControlFlag_*) of the value's control and of
  // the automatic mode's, as its control events last told them; a reading
  // does not carry them.
  std::uint32_t valueFlags = 0;
  std::uint32_t modeFlags = 0;

  bool CanAuto() const { return ranged && (range.caps & camera::VideoProcAmp_Flags_Auto) != 0; }
  bool CanManual() const {
    return ranged && (range.caps & camera::VideoProcAmp_Flags_Manual) != 0;
  }
  bool IsAuto() const { return (mode & camera::VideoProcAmp_Flags_Auto) != 0; }
  // The camera ignores the value for now (an automatic mode sets it).
  bool IsInactive() const { return (valueFlags & camera::ControlFlag_Inactive) != 0; }
  // Another program holds the control, or the driver takes no write now.
  bool ValueHeld() const { return (valueFlags & kHeldFlags) != 0; }
  bool ModeHeld() const { return (modeFlags & kHeldFlags) != 0; }

  static constexpr std::uint32_t kHeldFlags = camera::ControlFlag_Grabbed |
                                              camera::ControlFlag_ReadOnly |
                                              camera::ControlFlag_Disabled;
};

struct MirrorReading {
  bool pinsRead = false;   // the pins and the video-control interface are there
  bool supported = false;  // an output pin can flip horizontally
  bool readable = false;   // the mode of such a pin could be read
  bool on = false;         // one of those has its flip bit set
  std::uint32_t flags = 0;  // camera::ControlFlag_*, as control events told them

  bool Held() const { return (flags & RowReading::kHeldFlags) != 0; }
};

struct CameraReading {
  std::array<RowReading, kRowCount> rows{};
  MirrorReading mirror;
  // The camera's other controls in the driver's order, each with its value
  // and flags as last read (extra_controls.h).
  std::vector<camera::ExtraControlInfo> extras;

  camera::ExtraControlInfo* FindExtra(std::uint32_t id);
  const camera::ExtraControlInfo* FindExtra(std::uint32_t id) const;
  // A call answered that the device is gone: the reading tells nothing of
  // the camera, which the next look at the devices finds unplugged.
  bool gone = false;
};

inline camera::ExtraControlInfo* CameraReading::FindExtra(std::uint32_t id) {
  for (camera::ExtraControlInfo& extra : extras) {
    if (extra.id == id) return &extra;
  }
  return nullptr;
}

inline const camera::ExtraControlInfo* CameraReading::FindExtra(std::uint32_t id) const {
  return const_cast<CameraReading*>(this)->FindExtra(id);
}

// Whether a profile keeps the control's value: a shown type the user sets
// (no button, nothing read-only) whose value could be read.
inline bool IsKeptExtra(const camera::ExtraControlInfo& control) {
  return camera::IsShownType(control.type) && control.type != camera::ExtraControlType::Button &&
         !control.readOnly && control.valueRead;
}

// The states kept only in profiles: no device is behind them.
struct Toggles {
  bool led = false;
  bool videoOff = false;
};

}  // namespace session
