// The sixteen adjustable camera properties and three toggles, tied to their
// framework interface, property id and the skin controls that show them.
#pragma once

#include <array>
#include <cstdint>

namespace camera {

// Property ids of the video-processing interface.
inline constexpr std::int32_t VideoProcAmp_Brightness = 0;
inline constexpr std::int32_t VideoProcAmp_Contrast = 1;
inline constexpr std::int32_t VideoProcAmp_Hue = 2;
inline constexpr std::int32_t VideoProcAmp_Saturation = 3;
inline constexpr std::int32_t VideoProcAmp_Sharpness = 4;
inline constexpr std::int32_t VideoProcAmp_Gamma = 5;
inline constexpr std::int32_t VideoProcAmp_ColorEnable = 6;
inline constexpr std::int32_t VideoProcAmp_WhiteBalance = 7;
inline constexpr std::int32_t VideoProcAmp_BacklightCompensation = 8;
inline constexpr std::int32_t VideoProcAmp_Gain = 9;

// Property ids of the camera-control interface.
inline constexpr std::int32_t CameraControl_Pan = 0;
inline constexpr std::int32_t CameraControl_Tilt = 1;
inline constexpr std::int32_t CameraControl_Roll = 2;
inline constexpr std::int32_t CameraControl_Zoom = 3;
inline constexpr std::int32_t CameraControl_Exposure = 4;
inline constexpr std::int32_t CameraControl_Iris = 5;
inline constexpr std::int32_t CameraControl_Focus = 6;

// Mode bits: a property's capability word and its current mode are sets of these.
inline constexpr std::int32_t VideoProcAmp_Flags_Auto = 1;
inline constexpr std::int32_t VideoProcAmp_Flags_Manual = 2;
inline constexpr std::int32_t CameraControl_Flags_Auto = 1;
inline constexpr std::int32_t CameraControl_Flags_Manual = 2;

enum class PropertyInterface {
  VideoProcAmp,   // IAMVideoProcAmp
  CameraControl,  // IAMCameraControl
};

struct CameraPropertyRow {
  const char* label;
  const char* slider;
  const char* autoCheck;
  const char* valueBox;
  PropertyInterface interface;
  std::int32_t propertyId;
};

struct CameraToggleRow {
  const char* checkBox;
  const char* label;  // nullptr: the toggle has no label control to address
};

class CameraPropertyCatalogue {
 public:
  static constexpr int kPropertyCount = 16;
  static constexpr int kToggleCount = 3;
  // Rows below this index use the video-processing interface.
  static constexpr int kFirstCameraControlRow = 9;

  static constexpr int kMirrorToggle = 0;
  static constexpr int kLedToggle = 1;
  static constexpr int kVideoOffToggle = 2;

  // Names exactly as the skin layouts spell them, "Brithtness" included.
  static constexpr std::array<CameraPropertyRow, kPropertyCount> kRows{{
      {"Brightness", "hscrl_Brightness", "chck_Brithtness", "cedt_Brithtness",
       PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness},
      {"Contrast", "hscrl_Contrast", "chck_Contrast", "cedt_Contrast",
       PropertyInterface::VideoProcAmp, VideoProcAmp_Contrast},
      {"Hue", "hscrl_Hue", "chck_Hue", "cedt_Hue", PropertyInterface::VideoProcAmp,
       VideoProcAmp_Hue},
      {"Saturation", "hscrl_Saturation", "chck_Saturation", "cedt_Saturation",
       PropertyInterface::VideoProcAmp, VideoProcAmp_Saturation},
      {"Sharpen", "hscrl_Sharpen", "chck_Sharpen", "cedt_Sharpen",
       PropertyInterface::VideoProcAmp, VideoProcAmp_Sharpness},
      {"Gamma", "hscrl_Gamma", "chck_Gamma", "cedt_Gamma", PropertyInterface::VideoProcAmp,
       VideoProcAmp_Gamma},
      {"White", "hscrl_White", "chck_White", "cedt_White", PropertyInterface::VideoProcAmp,
       VideoProcAmp_WhiteBalance},
      {"Backlight", "hscrl_Backlight", "chck_Backlight", "cedt_Backlight",
       PropertyInterface::VideoProcAmp, VideoProcAmp_BacklightCompensation},
      {"Gain", "hscrl_Gain", "chck_Gain", "cedt_Gain", PropertyInterface::VideoProcAmp,
       VideoProcAmp_Gain},
      {"Zoom", "hscrl_Zoom", "chck_Zoom", "cedt_Zoom", PropertyInterface::CameraControl,
       CameraControl_Zoom},
      {"Focus", "hscrl_Focus", "chck_Focus", "cedt_Focus", PropertyInterface::CameraControl,
       CameraControl_Focus},
      {"Exposure", "hscrl_Exposure", "chck_Exposure", "cedt_Exposure",
       PropertyInterface::CameraControl, CameraControl_Exposure},
      {"Pan", "hscrl_Pan", "chck_Pan", "cedt_Pan", PropertyInterface::CameraControl,
       CameraControl_Pan},
      {"Tilt", "hscrl_Tilt", "chck_Tilt", "cedt_Tilt", PropertyInterface::CameraControl,
       CameraControl_Tilt},
      {"Roll", "hscrl_Roll", "chck_Roll", "cedt_Roll", PropertyInterface::CameraControl,
       CameraControl_Roll},
      {"Iris", "hscrl_Iris", "chck_Iris", "cedt_Iris", PropertyInterface::CameraControl,
       CameraControl_Iris},
  }};

  static constexpr std::array<CameraToggleRow, kToggleCount> kToggles{{
      {"chck_Mirror", "Flip_hori"},
      {"chck_Led", nullptr},
      {"chck_video", nullptr},
  }};

  // Sixteen auto check boxes, the three toggles, then the end marker (nullptr).
  static constexpr std::array<const char*, kPropertyCount + kToggleCount + 1> kCheckBoxNames{{
      kRows[0].autoCheck,  kRows[1].autoCheck,  kRows[2].autoCheck,  kRows[3].autoCheck,
      kRows[4].autoCheck,  kRows[5].autoCheck,  kRows[6].autoCheck,  kRows[7].autoCheck,
      kRows[8].autoCheck,  kRows[9].autoCheck,  kRows[10].autoCheck, kRows[11].autoCheck,
      kRows[12].autoCheck, kRows[13].autoCheck, kRows[14].autoCheck, kRows[15].autoCheck,
      kToggles[0].checkBox, kToggles[1].checkBox, kToggles[2].checkBox, nullptr,
  }};

  // Index must be 0..15; the accessors below take the same index.
  static constexpr const CameraPropertyRow& Row(int index) {
    return kRows[static_cast<std::size_t>(index)];
  }
  static constexpr const char* LabelName(int index) { return Row(index).label; }
  static constexpr const char* SliderName(int index) { return Row(index).slider; }
  static constexpr const char* AutoCheckName(int index) { return Row(index).autoCheck; }
  static constexpr const char* ValueBoxName(int index) { return Row(index).valueBox; }
  static constexpr std::int32_t PropertyId(int index) { return Row(index).propertyId; }
  static constexpr PropertyInterface Interface(int index) {
    return index < kFirstCameraControlRow ? PropertyInterface::VideoProcAmp
                                          : PropertyInterface::CameraControl;
  }

  static constexpr const CameraToggleRow& Toggle(int index) {
    return kToggles[static_cast<std::size_t>(index)];
  }

  // First row whose slider (auto check box) name equals `name` ignoring ASCII
  // letter case, or -1. A null name finds nothing; toggles are not searched.
  static int FindSliderRow(const char* name);
  static int FindAutoCheckRow(const char* name);
};

static_assert(CameraPropertyCatalogue::PropertyId(6) == VideoProcAmp_WhiteBalance);
static_assert(CameraPropertyCatalogue::PropertyId(9) == CameraControl_Zoom);
static_assert(CameraPropertyCatalogue::Interface(8) == PropertyInterface::VideoProcAmp);
static_assert(CameraPropertyCatalogue::Interface(9) == PropertyInterface::CameraControl);

}  // namespace camera
