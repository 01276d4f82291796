// Changes to a camera's controls that the holder of a device did not make
// itself: another program's writes, a control the driver makes inactive
// while an automatic mode is on, a control grabbed while another program
// streams, a range that changes. Taken from the capture filter; a thread
// sleeps in poll(2) on its descriptor and takes the events when it wakes.
#pragma once

#include <cstdint>

#include "camera/camera_property_catalogue.h"
#include "camera/capture_device.h"

namespace camera {

// What an event says changed (bits of ControlEvent::changes).
inline constexpr std::uint32_t ControlChange_Value = 1;
inline constexpr std::uint32_t ControlChange_Flags = 2;
inline constexpr std::uint32_t ControlChange_Range = 4;

// The control's state (bits of ControlEvent::flags).
inline constexpr std::uint32_t ControlFlag_Disabled = 1;
// Held by another handle, typically while it streams: writes are refused.
inline constexpr std::uint32_t ControlFlag_Grabbed = 2;
inline constexpr std::uint32_t ControlFlag_ReadOnly = 4;
// The driver ignores the value for now, as uvcvideo does with the exposure
// time while automatic exposure is on; writing it is still allowed.
inline constexpr std::uint32_t ControlFlag_Inactive = 8;

// Which part of the camera an event is about.
enum class ControlTarget {
  // The value of a catalogue property (`interface`, `property`).
  PropertyValue,
  // The automatic mode of that property: `value` is a mode word
  // (VideoProcAmp_Flags_Auto or _Manual), whatever the driver's control
  // stores for it.
  PropertyMode,
  // The horizontal mirror: `value` is 1 when mirrored.
  Mirror,
  // Any other control, by the driver's id (`controlId`).
  Control,
};

struct ControlEvent {
  ControlTarget target = ControlTarget::Control;
  PropertyInterface interface = PropertyInterface::VideoProcAmp;
  std::int32_t property = 0;
  // The driver's control id (a V4L2 control id); 0 on a camera without ids.
  std::uint32_t controlId = 0;
  std::uint32_t changes = 0;
  std::int64_t value = 0;
  std::uint32_t flags = 0;
  // Valid with ControlChange_Range, and in the first event of a subscription.
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 0;
  std::int32_t defaultValue = 0;
  // The first event after a subscription: the control's state then (or
  // already the state after a change made since), not a change.
  bool initial = false;
  // When the change happened, on CLOCK_MONOTONIC, in nanoseconds.
  std::int64_t monotonicNs = 0;
};

// One handle's subscriptions and the queue of its events. The handle is
// the one the filter's interfaces write through, so (as the kernel does)
// a write made through this filter raises no value event here; a flag it
// changes on another control (an automatic mode making a value inactive)
// does. Subscribe and Next may be called on different threads.
class IControlEvents : public IUnknown {
 public:
  // Every control behind one catalogue property: its value and its
  // automatic mode. StatusNotSupported when the camera has neither.
  virtual Status SubscribeProperty(PropertyInterface interface, std::int32_t property) = 0;
  // The horizontal mirror. StatusNotSupported when the camera has none.
  virtual Status SubscribeMirror() = 0;
  // Any control by the driver's id. StatusNotSupported when it has none.
  virtual Status SubscribeControl(std::uint32_t controlId) = 0;
  // Subscribing again to what is subscribed changes nothing and sends no
  // new first event.

  // A descriptor to sleep on in poll(2) with PollEvents() as its events
  // (POLLPRI on V4L2: asking for POLLIN there could start a stream), or
  // negative when there is none. It stays open while this object lives.
  virtual int Descriptor() = 0;
  virtual short PollEvents() = 0;
  // The next pending event: StatusOk with one, StatusFalse when none is
  // left (sleep again), StatusDeviceGone once the camera is unplugged.
  virtual Status Next(ControlEvent& event) = 0;
};

}  // namespace camera
