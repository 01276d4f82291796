#include "camera/v4l2/v4l2_control_events.h"

#include <linux/videodev2.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "camera/v4l2/v4l2_device.h"
#include "camera/v4l2/v4l2_property_map.h"

namespace camera::v4l2 {
namespace {

std::uint32_t ChangesOf(std::uint32_t changes) {
  std::uint32_t result = 0;
  if ((changes & V4L2_EVENT_CTRL_CH_VALUE) != 0) result |= ControlChange_Value;
  if ((changes & V4L2_EVENT_CTRL_CH_FLAGS) != 0) result |= ControlChange_Flags;
  if ((changes & V4L2_EVENT_CTRL_CH_RANGE) != 0) result |= ControlChange_Range;
  return result;
}

std::uint32_t FlagsOf(std::uint32_t flags) {
  std::uint32_t result = 0;
  if ((flags & V4L2_CTRL_FLAG_DISABLED) != 0) result |= ControlFlag_Disabled;
  if ((flags & V4L2_CTRL_FLAG_GRABBED) != 0) result |= ControlFlag_Grabbed;
  if ((flags & V4L2_CTRL_FLAG_READ_ONLY) != 0) result |= ControlFlag_ReadOnly;
  if ((flags & V4L2_CTRL_FLAG_INACTIVE) != 0) result |= ControlFlag_Inactive;
  return result;
}

class V4l2ControlEvents final : public RefCounted<IControlEvents> {
 public:
  explicit V4l2ControlEvents(std::shared_ptr<V4l2Device> device) : m_device(std::move(device)) {}

  Status SubscribeProperty(PropertyInterface interface, std::int32_t property) override {
    const ControlMapping* mapping = FindMapping(MappingsOf(interface), property);
    if (mapping == nullptr) return StatusNotSupported;
    if (mapping->autoKind == AutoKind::None) return Subscribe(mapping->valueControl);
    // The mode first: its first event comes first, and the value's flags
    // are read in its light.
    const Status mode = Subscribe(mapping->autoControl);
    const Status value = Subscribe(mapping->valueControl);
    if (Succeeded(value) || Succeeded(mode)) return StatusOk;
    // A missing control is no failure when the other one failed for real.
    return value == StatusNotSupported ? mode : value;
  }

  Status SubscribeMirror() override { return Subscribe(V4L2_CID_HFLIP); }

  Status SubscribeControl(std::uint32_t controlId) override {
    if (controlId == 0) return StatusInvalidArgument;
    return Subscribe(controlId);
  }

  int Descriptor() override { return m_device->Descriptor(); }
  // Events are priority data on a V4L2 node; POLLIN on a node that can be
  // read would start a stream.
  short PollEvents() override { return POLLPRI; }

  Status Next(ControlEvent& event) override {
    for (;;) {
      v4l2_event raw;
      std::memset(&raw, 0, sizeof raw);
      const int error = RetryIoctl(m_device->Io(), m_device->Descriptor(), VIDIOC_DQEVENT, &raw);
      // The node is opened without blocking, so an empty queue is ENOENT.
      if (error == -ENOENT) return StatusFalse;
      if (error < 0) return StatusFromError(error);
      if (raw.type != V4L2_EVENT_CTRL) continue;
      event = Decode(raw);
      std::lock_guard lock(m_mutex);
      event.initial = m_awaitingInitial.erase(raw.id) != 0;
      AdjustExposureTime(raw, event);
      return StatusOk;
    }
  }

 private:
  Status Subscribe(std::uint32_t control) {
    std::lock_guard lock(m_mutex);
    if (m_subscribed.contains(control)) return StatusOk;
    // Noted before the call: the first event can be taken on another
    // thread before the call returns.
    m_awaitingInitial.insert(control);
    v4l2_event_subscription subscription;
    std::memset(&subscription, 0, sizeof subscription);
    subscription.type = V4L2_EVENT_CTRL;
    subscription.id = control;
    // The control's state now, with its flags, as the first event: the
    // inactive and grabbed flags are read nowhere else.
    subscription.flags = V4L2_EVENT_SUB_FL_SEND_INITIAL;
    const int error = RetryIoctl(m_device->Io(), m_device->Descriptor(), VIDIOC_SUBSCRIBE_EVENT,
                                 &subscription);
    if (error < 0) {
      m_awaitingInitial.erase(control);
      // EINVAL: no such control; ENOTTY: a driver without events.
      return error == -EINVAL ? StatusNotSupported : StatusFromError(error);
    }
    m_subscribed.insert(control);
    return StatusOk;
  }

  // uvcvideo marks the exposure time inactive in every automatic exposure
  // mode but manual, shutter priority too, where the time is the user's:
  // there a write of it makes the camera manual (the filter's Set), so the
  // value is not inactive for this program. Called with the lock held.
  void AdjustExposureTime(const v4l2_event& raw, ControlEvent& event) {
    MappedControl mapped;
    if (!FindControlMapping(raw.id, mapped) || mapped.mapping->autoKind != AutoKind::ExposureMenu) return;
    if (mapped.isAutoControl) {
      if ((raw.u.ctrl.changes & V4L2_EVENT_CTRL_CH_VALUE) != 0) m_exposureMode = raw.u.ctrl.value;
      return;
    }
    if (m_exposureMode == V4L2_EXPOSURE_SHUTTER_PRIORITY) event.flags &= ~ControlFlag_Inactive;
  }

  static ControlEvent Decode(const v4l2_event& raw) {
    const v4l2_event_ctrl& control = raw.u.ctrl;
    ControlEvent event;
    event.controlId = raw.id;
    event.changes = ChangesOf(control.changes);
    event.flags = FlagsOf(control.flags);
    event.value = control.type == V4L2_CTRL_TYPE_INTEGER64 ? control.value64 : control.value;
    event.minimum = control.minimum;
    event.maximum = control.maximum;
    event.step = control.step;
    event.defaultValue = control.default_value;
    event.monotonicNs = static_cast<std::int64_t>(raw.timestamp.tv_sec) * 1'000'000'000 +
                        raw.timestamp.tv_nsec;
    MappedControl mapped;
    if (FindControlMapping(raw.id, mapped)) {
      event.interface = mapped.interface;
      event.property = mapped.mapping->property;
      if (mapped.isAutoControl) {
        event.target = ControlTarget::PropertyMode;
        event.value = IsAutomaticValue(mapped.mapping->autoKind, static_cast<std::int32_t>(event.value))
                          ? VideoProcAmp_Flags_Auto
                          : VideoProcAmp_Flags_Manual;
      } else {
        event.target = ControlTarget::PropertyValue;
      }
    } else if (raw.id == V4L2_CID_HFLIP) {
      event.target = ControlTarget::Mirror;
      event.value = event.value != 0 ? 1 : 0;
    }
    return event;
  }

  std::shared_ptr<V4l2Device> m_device;
  std::mutex m_mutex;
  std::set<std::uint32_t> m_subscribed;
  std::set<std::uint32_t> m_awaitingInitial;
  std::int32_t m_exposureMode = -1;  // the automatic exposure menu's entry, once told
};

}  // namespace

RefPtr<IControlEvents> MakeV4l2ControlEvents(std::shared_ptr<V4l2Device> device) {
  return MakeRef<V4l2ControlEvents>(std::move(device));
}

}  // namespace camera::v4l2
