// Simulated cameras as data: the text format that describes them (see
// docs/simulated-camera.md), its parser and writer, and the built-in set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/capture_device.h"
#include "camera/extra_controls.h"

namespace camera::sim {

// When a property's value is inactive: the camera ignores it for now, as
// uvcvideo marks the exposure time while automatic exposure is on.
enum class SimInactive {
  No,
  WhileAuto,  // while the property is in automatic mode
  Yes,
};

struct SimProperty {
  PropertyInterface interface = PropertyInterface::VideoProcAmp;
  std::int32_t id = 0;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 1;
  std::int32_t defaultValue = 0;
  std::int32_t caps = VideoProcAmp_Flags_Manual;
  std::int32_t value = 0;
  std::int32_t mode = VideoProcAmp_Flags_Manual;
  // In automatic mode every Get first moves the value this much, turning
  // back at the ends of the range, as a camera's automatic white balance
  // follows the light (the sign is the current direction).
  std::int32_t drift = 0;
  SimInactive inactive = SimInactive::No;
  // Held by another program (as a control is while another program
  // streams): writes are refused as busy.
  bool grabbed = false;
  // Calls that fail with an I/O error, as a flaky camera does.
  bool failRange = false;
  bool failGet = false;
  bool failSet = false;
};

struct SimPin {
  PinDirection direction = PINDIR_OUTPUT;
  bool canFlip = false;
  std::int32_t mode = 0;
  bool failGetCaps = false;
  bool failGetMode = false;
  bool failSetMode = false;
};

// One of the camera's other controls (extra_controls.h).
struct SimControl {
  std::uint32_t id = 0;
  ExtraControlType type = ExtraControlType::Integer;
  std::string name;
  std::int64_t minimum = 0;
  std::int64_t maximum = 0;
  std::int64_t step = 1;
  std::int64_t defaultValue = 0;
  std::int32_t value = 0;
  bool readOnly = false;
  bool writeOnly = false;
  bool inactive = false;
  // When non-zero: inactive while control `inactiveUnless` is not at
  // `activeValue`, as a driver greys a setting its mode control overrides.
  std::uint32_t inactiveUnless = 0;
  std::int32_t activeValue = 0;
  std::vector<ExtraMenuItem> items;  // menus, in index order
  bool failGet = false;
  bool failSet = false;
  std::uint64_t presses = 0;  // a button's presses so far

  const ExtraMenuItem* FindItem(std::int32_t index) const {
    for (const ExtraMenuItem& item : items) {
      if (item.index == index) return &item;
    }
    return nullptr;
  }
};

// A picture format the device streams in: a moving test pattern (YUYV,
// NV12), or the JPEG pictures of a file in turn (MJPEG).
struct SimFormat {
  std::uint32_t pixelFormat = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t framesPerSecond = 0;
  std::string framesPath;  // MJPEG: the file of pictures
};

struct SimDevice {
  std::optional<std::u16string> friendlyName;  // none: the read fails
  std::optional<std::u16string> displayName;   // none: the read fails
  std::uint32_t latencyMs = 0;                 // every write waits this long
  bool hasVideoProcAmp = true;
  bool hasCameraControl = true;
  bool hasVideoControl = true;
  bool hasPins = true;
  bool failBind = false;
  // A device of a virtual driver (a loopback device, no bus of its own).
  bool isVirtual = false;
  // Described but not plugged in: not enumerated, every call fails.
  bool unplugged = false;
  std::vector<SimProperty> properties;
  std::vector<SimPin> pins;
  std::vector<SimControl> controls;  // in the order the driver lists them
  // What it streams; the first is its current format. None: no picture.
  std::vector<SimFormat> formats;
  // Another program streams from it (named, or unnamed when empty): a
  // stream waits until it lets go.
  std::optional<std::string> heldBy;
  std::uint64_t writes = 0;  // Set, SetMode and control writes so far

  SimProperty* FindProperty(PropertyInterface interface, std::int32_t id);
  const SimProperty* FindProperty(PropertyInterface interface, std::int32_t id) const;
  SimControl* FindControl(std::uint32_t id);
  const SimControl* FindControl(std::uint32_t id) const;
  // Whether the control is inactive now, by its flag or its partner's value.
  bool IsInactive(const SimControl& control) const;
};

struct SimDescription {
  std::vector<SimDevice> devices;
};

// Limits that keep a hostile or broken file cheap to reject.
inline constexpr std::size_t kMaxDescriptionBytes = 1 << 20;
inline constexpr std::size_t kMaxSimDevices = 64;
inline constexpr std::size_t kMaxSimPins = 16;
inline constexpr std::size_t kMaxSimTextUnits = 1024;  // UTF-16 units
inline constexpr std::size_t kMaxSimControls = 128;     // per device
inline constexpr std::size_t kMaxSimMenuItems = 64;     // per control
inline constexpr std::size_t kMaxSimFormats = 16;
inline constexpr std::uint32_t kMaxSimFramesPerSecond = 120;
inline constexpr std::int32_t kMaxSimFrameWidth = 3840;
inline constexpr std::int32_t kMaxSimFrameHeight = 2160;

// False with "line N: reason" in `error` (may be null) on the first fault;
// `description` is then left as it was.
bool ParseSimDescription(std::string_view text, SimDescription& description, std::string* error);
// A relative `frames` path is taken from the file's folder.
bool LoadSimDescriptionFile(const std::string& path, SimDescription& description,
                            std::string* error);

// The same format, with the current values, modes and write counts; parses
// back to an equal description.
std::string FormatSimDescription(const SimDescription& description);

// A typical USB webcam behind the virtual-capture driver's three devices.
SimDescription DefaultSimDescription();
std::string_view DefaultSimDescriptionText();

// The file-format name of a property ("VideoProcAmp_Brightness"), or empty.
std::string_view SimPropertyName(PropertyInterface interface, std::int32_t id);

}  // namespace camera::sim
