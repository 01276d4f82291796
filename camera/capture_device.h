// The capture-device interfaces the program calls: device enumeration, the
// capture filter, its property interfaces and its pins. camera/v4l2 and
// camera/sim implement them; nothing above camera/ sees either.
#pragma once

#include <cstdint>
#include <string>

#include "camera/ref_ptr.h"

namespace camera {

class IExtraControls;
class IControlEvents;  // camera/control_events.h

// Result of every call: negative is failure, 0 success, 1 success with
// nothing (more) to give.
using Status = std::int32_t;
inline constexpr Status StatusOk = 0;
inline constexpr Status StatusFalse = 1;
inline constexpr Status StatusFail = -1;
inline constexpr Status StatusInvalidArgument = -2;
inline constexpr Status StatusNotSupported = -3;  // property or mode the device lacks
inline constexpr Status StatusNotStarted = -4;    // the backend was not started
inline constexpr Status StatusBusy = -5;          // the device refused the write for now
inline constexpr Status StatusAccessDenied = -6;
inline constexpr Status StatusDeviceGone = -7;  // unplugged
inline constexpr Status StatusIoError = -8;

constexpr bool Succeeded(Status status) { return status >= 0; }
constexpr bool Failed(Status status) { return status < 0; }

enum PinDirection : std::int32_t {
  PINDIR_INPUT = 0,
  PINDIR_OUTPUT = 1,
};

// Bits of IAMVideoControl capabilities and modes.
inline constexpr std::int32_t VideoControlFlag_FlipHorizontal = 1;

class IPin : public IUnknown {
 public:
  virtual Status QueryDirection(PinDirection& direction) = 0;
};

class IEnumPins : public IUnknown {
 public:
  virtual Status Reset() = 0;
  // StatusOk with the next pin; StatusFalse with no pin when none is left;
  // negative on failure (no pin).
  virtual Status Next(RefPtr<IPin>& pin) = 0;
};

// GetRange, Get and Set of one property interface. Mode and capability words
// are bit sets of the interface's Flags_Auto (1) and Flags_Manual (2).
class IPropertyControl : public IUnknown {
 public:
  // Output arguments are written only on success.
  virtual Status GetRange(std::int32_t property, std::int32_t& minimum, std::int32_t& maximum,
                          std::int32_t& step, std::int32_t& defaultValue,
                          std::int32_t& capsFlags) = 0;
  virtual Status Get(std::int32_t property, std::int32_t& value, std::int32_t& flags) = 0;
  // With the automatic flag only the mode changes and `value` is not written;
  // with the manual flag the property leaves automatic mode and takes `value`.
  // A flags word with neither bit is refused.
  virtual Status Set(std::int32_t property, std::int32_t value, std::int32_t flags) = 0;
};

// Picture properties, ids VideoProcAmp_* (camera_property_catalogue.h).
class IAMVideoProcAmp : public IPropertyControl {};

// Camera controls, ids CameraControl_*.
class IAMCameraControl : public IPropertyControl {};

// Per-pin modes; pins must come from the same filter's IEnumPins.
class IAMVideoControl : public IUnknown {
 public:
  virtual Status GetCaps(IPin* pin, std::int32_t& caps) = 0;
  virtual Status GetMode(IPin* pin, std::int32_t& mode) = 0;
  virtual Status SetMode(IPin* pin, std::int32_t mode) = 0;
};

class IVideoStream;  // video_stream.h

// The capture filter of one device.
class IBaseFilter : public IUnknown {
 public:
  // Each may be null: the device does not carry that interface.
  virtual RefPtr<IAMVideoProcAmp> QueryVideoProcAmp() = 0;
  virtual RefPtr<IAMCameraControl> QueryCameraControl() = 0;
  virtual RefPtr<IAMVideoControl> QueryVideoControl() = 0;
  virtual Status EnumPins(RefPtr<IEnumPins>& pins) = 0;
  // The camera's other controls (extra_controls.h); null by default.
  virtual RefPtr<IExtraControls> QueryExtraControls();
  // The events of this filter's handle on the device, the same object on
  // every call; null when the device cannot tell of changes.
  virtual RefPtr<IControlEvents> QueryControlEvents();
  // The device's picture; null when it gives none.
  virtual RefPtr<IVideoStream> QueryVideoStream();
};

// One device entry of a category.
class IMoniker : public IUnknown {
 public:
  // Negative when the device has no friendly name to give.
  virtual Status ReadFriendlyName(std::u16string& name) = 0;
  virtual Status BindToObject(RefPtr<IBaseFilter>& filter) = 0;
  virtual Status GetDisplayName(std::u16string& name) = 0;
  // True for a device of a virtual driver (a loopback device, or one with
  // no bus of its own): the automatic choice passes it over for a physical
  // camera, the user may still choose it.
  virtual bool IsVirtualDevice() { return false; }
};

class IEnumMoniker : public IUnknown {
 public:
  virtual Status Reset() = 0;
  // StatusOk with the next device; StatusFalse with none left; negative on failure.
  virtual Status Next(RefPtr<IMoniker>& moniker) = 0;
};

enum class DeviceCategory {
  VideoInput,
};

class ICreateDevEnum : public IUnknown {
 public:
  // StatusOk with an enumerator of the devices present now; StatusFalse and
  // no enumerator when the category is empty; negative on failure.
  virtual Status CreateClassEnumerator(DeviceCategory category, RefPtr<IEnumMoniker>& devices,
                                       std::uint32_t flags) = 0;
};

}  // namespace camera
