// Which V4L2 controls stand behind each catalogue property and its
// automatic mode, shared by the filter's interfaces and its events.
#pragma once

#include <cstdint>
#include <span>

#include "camera/camera_property_catalogue.h"

namespace camera::v4l2 {

// How a property's automatic mode is switched on the device.
enum class AutoKind {
  None,
  Boolean,       // 1 automatic, 0 manual
  ExposureMenu,  // V4L2_EXPOSURE_MANUAL, or an automatic entry the menu lists
};

struct ControlMapping {
  std::int32_t property;
  std::uint32_t valueControl;
  std::uint32_t autoControl;
  AutoKind autoKind;
};

std::span<const ControlMapping> VideoProcAmpMappings();
std::span<const ControlMapping> CameraControlMappings();
std::span<const ControlMapping> MappingsOf(PropertyInterface interface);

const ControlMapping* FindMapping(std::span<const ControlMapping> table, std::int32_t property);

// The property whose value or automatic-mode control `control` is; false
// for a control behind no property.
struct MappedControl {
  PropertyInterface interface = PropertyInterface::VideoProcAmp;
  const ControlMapping* mapping = nullptr;
  bool isAutoControl = false;
};
bool FindControlMapping(std::uint32_t control, MappedControl& found);

// Whether the automatic-mode control's value `value` is an automatic mode.
bool IsAutomaticValue(AutoKind kind, std::int32_t value);

}  // namespace camera::v4l2
