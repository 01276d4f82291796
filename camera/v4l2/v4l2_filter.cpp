/*
 * Answers a capture filter's property, mirror and pin calls by reading and writing controls on one
 * shared V4l2Device. A property call looks its number up in a ControlMapping table and hands the
 * row, or null, to GetPropertyRange, GetProperty or SetProperty. These ask the device afresh on
 * each call and cache nothing; ProbeAutoControl tells the range and set paths which modes can be
 * chosen. V4l2Filter builds its control objects and its pin once and hands out the same ones,
 * while a video stream is made for each request.
 */
#include "camera/v4l2/v4l2_filter.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <span>
#include <utility>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/extra_controls.h"
#include "camera/list_enumerator.h"
#include "camera/v4l2/v4l2_control_events.h"
#include "camera/v4l2/v4l2_device.h"
#include "camera/v4l2/v4l2_extra_controls.h"
#include "camera/v4l2/v4l2_property_map.h"
#include "camera/v4l2/v4l2_stream.h"

namespace camera::v4l2 {
namespace {

// The two mode bits have the same values on both interfaces.
constexpr std::int32_t kFlagAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kFlagManual = VideoProcAmp_Flags_Manual;

// What a property's mode control allows at this moment. Each value is meaningful only when its
// flag is set, and is what must be written to the mode control to enter that mode. Present with
// neither flag means the mode cannot be chosen, as with a read-only control that is automatic now.
struct AutoControl {
  bool present = false;
  bool canAuto = false;
  bool canManual = false;
  std::int32_t autoValue = 0;
  std::int32_t manualValue = 0;
};

// 0 or a negative errno; a control the device lacks is not an error.
int ProbeAutoControl(V4l2Device& device, const ControlMapping& mapping, AutoControl& result) {
  result = AutoControl{};
  if (mapping.autoKind == AutoKind::None) return 0;
  ControlInfo info;
  if (const int error = device.QueryControl(mapping.autoControl, info); error < 0) {
    return error == -EINVAL ? 0 : error;
  }
  // A disabled mode control cannot be switched: as if absent.
  if (info.disabled) return 0;
  if (info.readOnly) {
    // A mode the user cannot switch: while it is automatic the value is the
    // camera's, with neither mode to offer; while manual, as if absent.
    std::int32_t current = 0;
    if (const int error = device.GetControl(mapping.autoControl, current); error < 0) {
      return error == -EINVAL ? 0 : error;
    }
    // Shutter priority does not count as automatic, so a read-only exposure menu standing there
    // leaves a writable value offered as manual.
    result.present = IsAutomaticValue(mapping.autoKind, current);
    return 0;
  }
  result.present = true;
  if (mapping.autoKind == AutoKind::Boolean) {
    result.canAuto = result.canManual = true;
    result.autoValue = 1;
    result.manualValue = 0;
    return 0;
  }
  // An exposure control that is not a menu has no entries to look up, so it counts as absent and a
  // writable value is still offered as manual.
  if (info.kind != ControlKind::Menu) {
    result.present = false;
    return 0;
  }
  // A menu may have gaps between its minimum and maximum, so each entry is asked for. With a range
  // of 0 to 3 where only 1 and 3 are listed, manual (1) and aperture priority (3) are found.
  // EINVAL marks a gap; another error ends the probe.
  const auto listed = [&](std::int32_t entry, bool& found) {
    found = false;
    if (entry < info.minimum || entry > info.maximum) return 0;
    const int error = device.QueryMenuEntry(mapping.autoControl, entry);
    if (error == -EINVAL) return 0;
    found = error == 0;
    return error;
  };
  bool found = false;
  // Manual is the plain way to a user's exposure time; shutter priority
  // gives it too when the menu lacks manual.
  for (const std::int32_t entry : {static_cast<std::int32_t>(V4L2_EXPOSURE_MANUAL),
                                   static_cast<std::int32_t>(V4L2_EXPOSURE_SHUTTER_PRIORITY)}) {
    if (const int error = listed(entry, found); error < 0) return error;
    if (found) {
      result.canManual = true;
      result.manualValue = entry;
      break;
    }
  }
  // Aperture priority is the usual webcam automatic mode; full auto is
  // taken only when it is the one listed.
  for (const std::int32_t entry : {static_cast<std::int32_t>(V4L2_EXPOSURE_APERTURE_PRIORITY),
                                   static_cast<std::int32_t>(V4L2_EXPOSURE_AUTO)}) {
    if (const int error = listed(entry, found); error < 0) return error;
    if (found) {
      result.canAuto = true;
      result.autoValue = entry;
      break;
    }
  }
  return 0;
}

// The outputs are written together at the end, so a failed call leaves the caller's variables as
// they were. Success with no mode bits is possible: a read-only value without a selectable
// automatic mode still has a range to show.
Status GetPropertyRange(V4l2Device& device, const ControlMapping* mapping, std::int32_t& minimum,
                        std::int32_t& maximum, std::int32_t& step, std::int32_t& defaultValue,
                        std::int32_t& capsFlags) {
  if (mapping == nullptr) return StatusNotSupported;
  ControlInfo info;
  if (const int error = device.QueryControl(mapping->valueControl, info); error < 0) {
    return error == -EINVAL ? StatusNotSupported : StatusFromError(error);
  }
  if (info.disabled || info.kind == ControlKind::Other) return StatusNotSupported;
  AutoControl autoControl;
  if (const int error = ProbeAutoControl(device, *mapping, autoControl); error < 0) {
    return StatusFromError(error);
  }
  std::int32_t caps = 0;
  // Manual needs a writable value and a mode control that is absent or can be switched to manual.
  // A writable gain with a switchable boolean mode control gets both bits; if that mode control is
  // read-only and on, it gets none.
  if (!info.readOnly && (!autoControl.present || autoControl.canManual)) caps |= kFlagManual;
  if (autoControl.canAuto) caps |= kFlagAuto;
  minimum = info.minimum;
  maximum = info.maximum;
  step = info.step;
  defaultValue = info.defaultValue;
  capsFlags = caps;
  return StatusOk;
}

// Reads the value, then the mode, and writes the outputs only after the last point of failure. A
// mode control the device lacks counts as manual, and exposure in shutter priority reads as manual
// too.
Status GetProperty(V4l2Device& device, const ControlMapping* mapping, std::int32_t& value,
                   std::int32_t& flags) {
  if (mapping == nullptr) return StatusNotSupported;
  std::int32_t current = 0;
  if (const int error = device.GetControl(mapping->valueControl, current); error < 0) {
    return error == -EINVAL ? StatusNotSupported : StatusFromError(error);
  }
  std::int32_t mode = kFlagManual;
  if (mapping->autoKind != AutoKind::None) {
    std::int32_t autoValue = 0;
    const int error = device.GetControl(mapping->autoControl, autoValue);
    if (error < 0 && error != -EINVAL) return StatusFromError(error);
    if (error == 0 && IsAutomaticValue(mapping->autoKind, autoValue)) mode = kFlagAuto;
  }
  value = current;
  flags = mode;
  return StatusOk;
}

// With the automatic bit the mode is switched and the value ignored, even if the manual bit is set
// too. With the manual bit alone the value is written, after automatic mode has been left. Neither
// bit is an invalid argument. No range check is made here.
Status SetProperty(V4l2Device& device, const ControlMapping* mapping, std::int32_t value,
                   std::int32_t flags) {
  if (mapping == nullptr) return StatusNotSupported;
  if ((flags & kFlagAuto) != 0) {
    AutoControl autoControl;
    if (const int error = ProbeAutoControl(device, *mapping, autoControl); error < 0) {
      return StatusFromError(error);
    }
    if (!autoControl.canAuto) return StatusNotSupported;
    return StatusFromError(device.SetControl(mapping->autoControl, autoControl.autoValue));
  }
  if ((flags & kFlagManual) == 0) return StatusInvalidArgument;
  bool shutterPriority = false;
  if (mapping->autoKind != AutoKind::None) {
    // Drivers refuse a value while the automatic mode is on, so that goes
    // off first; a mode already manual is not written again.
    std::int32_t autoValue = 0;
    const int error = device.GetControl(mapping->autoControl, autoValue);
    if (error < 0 && error != -EINVAL) return StatusFromError(error);
    // Shutter priority counts as manual, so the block below does not leave it; it is remembered
    // for the retry after a refused write.
    shutterPriority = error == 0 && mapping->autoKind == AutoKind::ExposureMenu &&
                      autoValue == V4L2_EXPOSURE_SHUTTER_PRIORITY;
    if (error == 0 && IsAutomaticValue(mapping->autoKind, autoValue)) {
      // A property that is automatic only keeps its mode: leaving it would
      // strand the camera in manual mode with no value to set.
      ControlInfo info;
      const int queried = device.QueryControl(mapping->valueControl, info);
      if (queried == -EINVAL || (queried == 0 && (info.disabled || info.readOnly)))
        return StatusNotSupported;
      if (queried < 0) return StatusFromError(queried);
      AutoControl autoControl;
      if (const int probed = ProbeAutoControl(device, *mapping, autoControl); probed < 0) {
        return StatusFromError(probed);
      }
      // Not present here means a mode control that cannot be switched, such as a disabled one; the
      // value is then tried without a switch.
      if (autoControl.present) {
        if (!autoControl.canManual) return StatusNotSupported;
        const int switched = device.SetControl(mapping->autoControl, autoControl.manualValue);
        if (switched < 0) return StatusFromError(switched);
      }
    }
  }
  int error = device.SetControl(mapping->valueControl, value);
  // Shutter priority is given up only after a refusal, so a driver that accepts the value there
  // keeps its mode. If the switch fails, the first write's error is the one reported.
  if (error == -EACCES && shutterPriority &&
      device.QueryMenuEntry(mapping->autoControl, V4L2_EXPOSURE_MANUAL) == 0) {
    // uvcvideo takes an exposure time only in manual mode.
    if (device.SetControl(mapping->autoControl, V4L2_EXPOSURE_MANUAL) == 0) {
      error = device.SetControl(mapping->valueControl, value);
    }
  }
  if (error == -EINVAL) {
    // EINVAL means either no such control or a refused value.
    ControlInfo info;
    if (device.QueryControl(mapping->valueControl, info) == -EINVAL) return StatusNotSupported;
  }
  return StatusFromError(error);
}

// One class serves both property interfaces, which differ only in the table given. A property
// without a row, such as Roll, gives a null mapping, which the three functions above answer with
// StatusNotSupported.
template <typename Interface>
class V4l2PropertyControl final : public RefCounted<Interface> {
 public:
  V4l2PropertyControl(std::shared_ptr<V4l2Device> device, std::span<const ControlMapping> table)
      : m_device(std::move(device)), m_table(table) {}

  Status GetRange(std::int32_t property, std::int32_t& minimum, std::int32_t& maximum,
                  std::int32_t& step, std::int32_t& defaultValue,
                  std::int32_t& capsFlags) override {
    return GetPropertyRange(*m_device, FindMapping(m_table, property), minimum, maximum, step,
                            defaultValue, capsFlags);
  }
  Status Get(std::int32_t property, std::int32_t& value, std::int32_t& flags) override {
    return GetProperty(*m_device, FindMapping(m_table, property), value, flags);
  }
  Status Set(std::int32_t property, std::int32_t value, std::int32_t flags) override {
    return SetProperty(*m_device, FindMapping(m_table, property), value, flags);
  }

 private:
  std::shared_ptr<V4l2Device> m_device;
  // A view, not a copy: the tables passed in are constants with static storage, and a table with a
  // shorter life must not be used.
  std::span<const ControlMapping> m_table;
};

// The capture stream; V4L2 nodes have no input pins.
class V4l2Pin final : public RefCounted<IPin> {
 public:
  explicit V4l2Pin(std::shared_ptr<const V4l2Device> device) : m_device(std::move(device)) {}
  Status QueryDirection(PinDirection& direction) override {
    direction = PINDIR_OUTPUT;
    return StatusOk;
  }
  // Serves to compare identity. The pin shares ownership, so while it lives no other device can
  // take the same address.
  const V4l2Device* Device() const { return m_device.get(); }

 private:
  std::shared_ptr<const V4l2Device> m_device;
};

// Mode bit 0 of the one output pin is V4L2_CID_HFLIP.
class V4l2VideoControl final : public RefCounted<IAMVideoControl> {
 public:
  explicit V4l2VideoControl(std::shared_ptr<V4l2Device> device) : m_device(std::move(device)) {}

  Status GetCaps(IPin* pin, std::int32_t& caps) override {
    if (!IsOwnPin(pin)) return StatusInvalidArgument;
    ControlInfo info;
    const int error = m_device->QueryControl(V4L2_CID_HFLIP, info);
    if (error < 0 && error != -EINVAL) return StatusFromError(error);
    const bool canFlip = error == 0 && !info.disabled && !info.readOnly;
    caps = canFlip ? VideoControlFlag_FlipHorizontal : 0;
    return StatusOk;
  }

  Status GetMode(IPin* pin, std::int32_t& mode) override {
    if (!IsOwnPin(pin)) return StatusInvalidArgument;
    std::int32_t flipped = 0;
    const int error = m_device->GetControl(V4L2_CID_HFLIP, flipped);
    if (error < 0 && error != -EINVAL) return StatusFromError(error);
    mode = (error == 0 && flipped != 0) ? VideoControlFlag_FlipHorizontal : 0;
    return StatusOk;
  }

  // Unknown bits are refused before anything is written, so a mix of the flip and another bit
  // changes nothing.
  Status SetMode(IPin* pin, std::int32_t mode) override {
    if (!IsOwnPin(pin)) return StatusInvalidArgument;
    if ((mode & ~VideoControlFlag_FlipHorizontal) != 0) return StatusNotSupported;
    const bool flip = (mode & VideoControlFlag_FlipHorizontal) != 0;
    const int error = m_device->SetControl(V4L2_CID_HFLIP, flip ? 1 : 0);
    // A camera without the control never mirrors: clearing is already done.
    if (error == -EINVAL) return flip ? StatusNotSupported : StatusOk;
    return StatusFromError(error);
  }

 private:
  // A null pin or another implementation fails the cast; a pin of a different device fails the
  // comparison. Pins match by device rather than by filter, so two filters on one V4l2Device
  // accept each other's pin.
  bool IsOwnPin(IPin* pin) const {
    const auto* own = dynamic_cast<const V4l2Pin*>(pin);
    return own != nullptr && own->Device() == m_device.get();
  }

  std::shared_ptr<V4l2Device> m_device;
};

class V4l2Filter final : public RefCounted<IBaseFilter> {
 public:
  explicit V4l2Filter(std::shared_ptr<V4l2Device> device)
      : m_videoProcAmp(MakeRef<V4l2PropertyControl<IAMVideoProcAmp>>(device, VideoProcAmpMappings())),
        m_cameraControl(MakeRef<V4l2PropertyControl<IAMCameraControl>>(device, CameraControlMappings())),
        m_videoControl(MakeRef<V4l2VideoControl>(device)),
        m_pin(MakeRef<V4l2Pin>(device)),
        m_extraControls(MakeV4l2ExtraControls(device)),
        m_events(MakeV4l2ControlEvents(device)),
        m_device(std::move(device)) {}

  RefPtr<IAMVideoProcAmp> QueryVideoProcAmp() override { return m_videoProcAmp; }
  RefPtr<IAMCameraControl> QueryCameraControl() override { return m_cameraControl; }
  RefPtr<IAMVideoControl> QueryVideoControl() override { return m_videoControl; }
  RefPtr<IExtraControls> QueryExtraControls() override { return m_extraControls; }
  Status EnumPins(RefPtr<IEnumPins>& pins) override {
    pins = MakeRef<ListEnumPins>(std::vector<RefPtr<IPin>>{m_pin});
    return StatusOk;
  }
  RefPtr<IControlEvents> QueryControlEvents() override { return m_events; }
  // Unlike the other objects a stream is not kept: two calls give two separate streams on the same
  // device.
  RefPtr<IVideoStream> QueryVideoStream() override { return MakeV4l2Stream(m_device); }

 private:
  RefPtr<IAMVideoProcAmp> m_videoProcAmp;
  RefPtr<IAMCameraControl> m_cameraControl;
  RefPtr<IAMVideoControl> m_videoControl;
  RefPtr<IPin> m_pin;
  RefPtr<IExtraControls> m_extraControls;
  RefPtr<IControlEvents> m_events;
  // Must stay the last member: members are initialised in declaration order, and this one moves
  // from the argument that the others copy.
  std::shared_ptr<V4l2Device> m_device;
};

}  // namespace

// The flip is tested by itself because it belongs to the mirror interface and is in neither
// property table.
bool IsCatalogueControl(std::uint32_t id) {
  if (id == V4L2_CID_HFLIP) return true;
  MappedControl mapped;
  return FindControlMapping(id, mapped);
}

RefPtr<IBaseFilter> MakeV4l2Filter(std::shared_ptr<V4l2Device> device) {
  return MakeRef<V4l2Filter>(std::move(device));
}

}  // namespace camera::v4l2
