/*
 * Joins each catalogue row to its V4L2 controls and the webcam's log names in one constant table,
 * and translates automatic modes between the driver's values and the UVC bits. A row's autoKind
 * decides how its partner's value is read, and is what DriverManualValue and DriverIsAutomatic
 * take.
 */
#include "tests/rig/rig_rows.h"

#include <linux/videodev2.h>

#include "camera/camera_property_catalogue.h"

namespace rig {
namespace {

// Found by position alone, so the order must be the catalogue's. Pan and Tilt share one log name,
// which by itself does not tell them apart.
constexpr RowDriver kRows[camera::CameraPropertyCatalogue::kPropertyCount] = {
    {"Brightness", V4L2_CID_BRIGHTNESS, 0, AutoKind::None, "brightness", ""},
    {"Contrast", V4L2_CID_CONTRAST, 0, AutoKind::None, "contrast", ""},
    {"Hue", V4L2_CID_HUE, V4L2_CID_HUE_AUTO, AutoKind::Boolean, "hue", "hue_auto"},
    {"Saturation", V4L2_CID_SATURATION, 0, AutoKind::None, "saturation", ""},
    {"Sharpen", V4L2_CID_SHARPNESS, 0, AutoKind::None, "sharpness", ""},
    {"Gamma", V4L2_CID_GAMMA, 0, AutoKind::None, "gamma", ""},
    {"White", V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, AutoKind::Boolean,
     "white_balance_temperature", "white_balance_temperature_auto"},
    {"Backlight", V4L2_CID_BACKLIGHT_COMPENSATION, 0, AutoKind::None, "backlight_compensation",
     ""},
    {"Gain", V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, AutoKind::Boolean, "gain", ""},
    {"Zoom", V4L2_CID_ZOOM_ABSOLUTE, 0, AutoKind::None, "zoom_absolute", ""},
    {"Focus", V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, AutoKind::Boolean, "focus_absolute",
     "focus_auto"},
    {"Exposure", V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, AutoKind::ExposureMenu,
     "exposure_absolute", "exposure_auto"},
    {"Pan", V4L2_CID_PAN_ABSOLUTE, 0, AutoKind::None, "pantilt_absolute", ""},
    {"Tilt", V4L2_CID_TILT_ABSOLUTE, 0, AutoKind::None, "pantilt_absolute", ""},
    {"Roll", 0, 0, AutoKind::None, "", ""},
    {"Iris", V4L2_CID_IRIS_ABSOLUTE, 0, AutoKind::None, "iris_absolute", ""},
};

}  // namespace

// No range check: a -1 from RowIndex must be caught before the call.
const RowDriver& RowDriverOf(int row) { return kRows[row]; }

std::int32_t DriverManualValue(AutoKind kind) {
  return kind == AutoKind::ExposureMenu ? V4L2_EXPOSURE_MANUAL : 0;
}

bool DriverIsAutomatic(AutoKind kind, std::int32_t value) {
  // The menu cannot use the non-zero test below: V4L2_EXPOSURE_AUTO is 0 and V4L2_EXPOSURE_MANUAL
  // is 1. Shutter priority counts as not automatic, since the exposure time is then set by hand.
  if (kind == AutoKind::ExposureMenu) {
    return value == V4L2_EXPOSURE_AUTO || value == V4L2_EXPOSURE_APERTURE_PRIORITY;
  }
  return value != 0;
}

std::int32_t UvcExposureMode(std::int32_t v4l2Entry) {
  // The menu's order is not the bits' order (entry 0 is bit value 2, entry 1 is 1), so a plain
  // shift would not do. An unknown entry gives 0, which is no mode.
  switch (v4l2Entry) {
    case V4L2_EXPOSURE_MANUAL:
      return 1;
    case V4L2_EXPOSURE_AUTO:
      return 2;
    case V4L2_EXPOSURE_SHUTTER_PRIORITY:
      return 4;
    case V4L2_EXPOSURE_APERTURE_PRIORITY:
      return 8;
    default:
      return 0;
  }
}

}  // namespace rig
