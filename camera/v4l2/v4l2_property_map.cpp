/*
 * Holds two constant tables that pair a property number with its V4L2 value control and, where
 * there is one, its mode control, and searches them in both directions. FindMapping goes from a
 * property to its controls within the one table the caller picks; FindControlMapping goes from a
 * control id back to its property through both. The spans and pointers handed out refer to static
 * storage and stay valid.
 */
#include "camera/v4l2/v4l2_property_map.h"

#include <linux/videodev2.h>

namespace camera::v4l2 {
namespace {

// VideoProcAmp_ColorEnable has no V4L2 control and so reports no range.
constexpr ControlMapping kVideoProcAmpControls[] = {
    {VideoProcAmp_Brightness, V4L2_CID_BRIGHTNESS, 0, AutoKind::None},
    {VideoProcAmp_Contrast, V4L2_CID_CONTRAST, 0, AutoKind::None},
    {VideoProcAmp_Hue, V4L2_CID_HUE, V4L2_CID_HUE_AUTO, AutoKind::Boolean},
    {VideoProcAmp_Saturation, V4L2_CID_SATURATION, 0, AutoKind::None},
    {VideoProcAmp_Sharpness, V4L2_CID_SHARPNESS, 0, AutoKind::None},
    {VideoProcAmp_Gamma, V4L2_CID_GAMMA, 0, AutoKind::None},
    {VideoProcAmp_WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE,
     AutoKind::Boolean},
    {VideoProcAmp_BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION, 0, AutoKind::None},
    {VideoProcAmp_Gain, V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, AutoKind::Boolean},
};

// Roll has no V4L2 control.
constexpr ControlMapping kCameraControls[] = {
    {CameraControl_Pan, V4L2_CID_PAN_ABSOLUTE, 0, AutoKind::None},
    {CameraControl_Tilt, V4L2_CID_TILT_ABSOLUTE, 0, AutoKind::None},
    {CameraControl_Zoom, V4L2_CID_ZOOM_ABSOLUTE, 0, AutoKind::None},
    {CameraControl_Exposure, V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO,
     AutoKind::ExposureMenu},
    {CameraControl_Iris, V4L2_CID_IRIS_ABSOLUTE, 0, AutoKind::None},
    {CameraControl_Focus, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, AutoKind::Boolean},
};

}  // namespace

std::span<const ControlMapping> VideoProcAmpMappings() { return kVideoProcAmpControls; }
std::span<const ControlMapping> CameraControlMappings() { return kCameraControls; }

std::span<const ControlMapping> MappingsOf(PropertyInterface interface) {
  return interface == PropertyInterface::VideoProcAmp ? VideoProcAmpMappings()
                                                      : CameraControlMappings();
}

// Null when the table has no such property, which the filter reports as not supported.
const ControlMapping* FindMapping(std::span<const ControlMapping> table, std::int32_t property) {
  for (const ControlMapping& mapping : table) {
    if (mapping.property == property) return &mapping;
  }
  return nullptr;
}

bool FindControlMapping(std::uint32_t control, MappedControl& found) {
  // Zero in a row means no mode control, so without this test a zero id would match the Brightness
  // row as its mode control.
  if (control == 0) return false;
  for (const PropertyInterface interface :
       {PropertyInterface::VideoProcAmp, PropertyInterface::CameraControl}) {
    for (const ControlMapping& mapping : MappingsOf(interface)) {
      if (mapping.valueControl == control || mapping.autoControl == control) {
        found.interface = interface;
        found.mapping = &mapping;
        // V4L2_CID_AUTOGAIN finds the Gain row with this set, V4L2_CID_GAIN the same row with it
        // clear.
        found.isAutoControl = mapping.autoControl == control;
        return true;
      }
    }
  }
  return false;
}

bool IsAutomaticValue(AutoKind kind, std::int32_t value) {
  // In shutter priority the exposure time is the user's: for this property
  // it is a manual mode. Full auto and aperture priority choose the time.
  if (kind == AutoKind::ExposureMenu) {
    return value == V4L2_EXPOSURE_AUTO || value == V4L2_EXPOSURE_APERTURE_PRIORITY;
  }
  // Nonzero is automatic for a boolean control. The menu needs its own test above because there
  // full auto is 0 and manual is 1.
  return value != 0;
}

}  // namespace camera::v4l2
