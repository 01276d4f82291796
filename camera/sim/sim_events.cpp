/*
 * Turns the state of simulated cameras into control events and delivers them to the handles
 * subscribed to them. Free functions build events from properties, controls and the mirror state;
 * the hub's Raise functions compare a state before and after a write, mark what changed and queue
 * the result on matching handles. A reader subscribes, which queues the current state as a first
 * event, then polls the descriptor and calls Next until it returns StatusFalse. Handles, their
 * queues and their wake state are shared between the hub and the readers, under the one lock
 * handed to the hub.
 */
#include "camera/sim/sim_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "platform/file_descriptor.h"

namespace camera::sim {
namespace {

std::int64_t MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

SimTarget TargetOf(const ControlEvent& event) {
  return {event.target, event.interface, event.property, event.controlId};
}

// Clamps instead of just casting, so that a 64-bit limit outside the 32-bit range stays at the
// nearest end: 5'000'000'000 becomes 2'147'483'647, where a bare cast would wrap to 705'032'704.
std::int32_t Narrowed(std::int64_t value) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Reduces the mode bits to one of two values, so RaiseDifferences reports a mode change only when
// the automatic bit itself flips.
std::int32_t ModeOf(const SimProperty& property) {
  return (property.mode & VideoProcAmp_Flags_Auto) != 0 ? VideoProcAmp_Flags_Auto
                                                         : VideoProcAmp_Flags_Manual;
}

bool SameRange(const SimProperty& a, const SimProperty& b) {
  return a.minimum == b.minimum && a.maximum == b.maximum && a.step == b.step &&
         a.defaultValue == b.defaultValue;
}

}  // namespace

// The flags add up: a grabbed property that is inactive WhileAuto and now in automatic mode gets
// both Inactive and Grabbed, and back in manual mode keeps just Grabbed.
std::uint32_t SimValueFlags(const SimProperty& property) {
  std::uint32_t flags = 0;
  const bool automatic = (property.mode & VideoProcAmp_Flags_Auto) != 0;
  if (property.inactive == SimInactive::Yes ||
      (property.inactive == SimInactive::WhileAuto && automatic)) {
    flags |= ControlFlag_Inactive;
  }
  if (property.grabbed) flags |= ControlFlag_Grabbed;
  return flags;
}

// Leaves `changes` to the caller, which knows what the event is compared with. A mode event
// carries Grabbed but not Inactive, since inactivity concerns the value and not the switch that
// may cause it.
ControlEvent SimPropertyEvent(const SimProperty& property, ControlTarget target) {
  ControlEvent event;
  event.target = target;
  event.interface = property.interface;
  event.property = property.id;
  if (target == ControlTarget::PropertyMode) {
    event.value = ModeOf(property);
    event.flags = property.grabbed ? ControlFlag_Grabbed : 0;
    event.maximum = 1;
    event.step = 1;
    return event;
  }
  event.value = property.value;
  event.flags = SimValueFlags(property);
  event.minimum = property.minimum;
  event.maximum = property.maximum;
  event.step = property.step;
  event.defaultValue = property.defaultValue;
  return event;
}

ControlEvent SimMirrorEvent(bool mirrored) {
  ControlEvent event;
  event.target = ControlTarget::Mirror;
  event.value = mirrored ? 1 : 0;
  event.maximum = 1;
  event.step = 1;
  return event;
}

// Needs the whole device because a control can be inactive through the value of its partner
// control. The 64-bit limits are narrowed to fit the event.
ControlEvent SimControlEvent(const SimDevice& device, const SimControl& control) {
  ControlEvent event;
  event.target = ControlTarget::Control;
  event.controlId = control.id;
  event.value = control.value;
  if (control.readOnly) event.flags |= ControlFlag_ReadOnly;
  if (device.IsInactive(control)) event.flags |= ControlFlag_Inactive;
  event.minimum = Narrowed(control.minimum);
  event.maximum = Narrowed(control.maximum);
  event.step = Narrowed(control.step);
  event.defaultValue = Narrowed(control.defaultValue);
  return event;
}

// Covers all controls, not just a written one, because one write can make others active or
// inactive. Snapshots taken before and after a write are what RaiseControlChanges compares, by
// position.
std::vector<ControlEvent> SimControlStates(const SimDevice& device) {
  std::vector<ControlEvent> states;
  states.reserve(device.controls.size());
  for (const SimControl& control : device.controls) states.push_back(SimControlEvent(device, control));
  return states;
}

bool SimCanMirror(const SimDevice& device) {
  if (!device.hasVideoControl || !device.hasPins) return false;
  return std::any_of(device.pins.begin(), device.pins.end(), [](const SimPin& pin) {
    return pin.direction == PINDIR_OUTPUT && pin.canFlip;
  });
}

bool SimMirrored(const SimDevice& device) {
  // A pin whose mode cannot be read tells nothing, in events as in reads.
  return std::any_of(device.pins.begin(), device.pins.end(), [](const SimPin& pin) {
    return pin.direction == PINDIR_OUTPUT && pin.canFlip && !pin.failGetMode &&
           (pin.mode & VideoControlFlag_FlipHorizontal) != 0;
  });
}

// What the hub knows of one open handle, guarded by the hub's lock. `woken` is true while a signal
// is outstanding on `wakeFd`, so several queued events cost one signal and Settle knows whether
// there is anything to read.
struct SimEventHub::Handle {
  std::size_t id = 0;
  std::size_t device = 0;
  std::uint64_t plugging = 0;
  std::vector<SimTarget> subscribed;
  std::deque<ControlEvent> pending;
  int wakeFd = -1;  // made when the descriptor is first asked for
  bool woken = false;

  bool Subscribed(const SimTarget& target) const {
    return std::find(subscribed.begin(), subscribed.end(), target) != subscribed.end();
  }
  void Wake() {
    if (wakeFd < 0 || woken) return;
    platform::SignalEventFd(wakeFd);
    woken = true;
  }
  // Reading an eventfd takes its counter back to zero, which makes the descriptor unreadable
  // again. The read is repeated when a signal handler interrupts it, as the counter would
  // otherwise stay set while `woken` says it is clear.
  void Settle() {
    if (!woken) return;
    std::uint64_t count = 0;
    while (::read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    woken = false;
  }
  // One event per target waits at a time, as in the kernel: a newer one
  // takes its place at the end, with both events' changes.
  void Queue(ControlEvent event) {
    const SimTarget target = TargetOf(event);
    const auto older = std::find_if(pending.begin(), pending.end(), [&](const ControlEvent& e) {
      return TargetOf(e) == target;
    });
    // With a value change waiting, a new flags change yields one event that has the newest state
    // and both change bits. `initial` survives too, so a reader still learns that it had not seen
    // this target before. The merge must come before the erase, which invalidates `older`.
    if (older != pending.end()) {
      event.changes |= older->changes;
      event.initial = event.initial || older->initial;
      pending.erase(older);
    }
    pending.push_back(event);
    Wake();
  }
};

// Registers a plain pointer to its own `m_handle` with the hub, so the object must stay at one
// address and the hub must still exist when it is destroyed. `m_owner` is held until after the
// destructor body has run.
class SimHandleEvents final : public RefCounted<IControlEvents> {
 public:
  SimHandleEvents(SimEventHub& hub, std::shared_ptr<void> owner, std::size_t device,
                  std::uint64_t plugging, std::size_t id)
      : m_hub(hub), m_owner(std::move(owner)) {
    // The fields are filled before the handle is listed, so Raise cannot meet a half-made one.
    m_handle.id = id;
    m_handle.device = device;
    m_handle.plugging = plugging;
    std::lock_guard lock(m_hub.m_lock);
    m_hub.m_handles.push_back(&m_handle);
  }
  ~SimHandleEvents() override {
    {
      // Unlisted under the lock before the descriptor is closed; otherwise Raise or WakeDevice
      // could signal a closed descriptor number, or one reused for something else.
      std::lock_guard lock(m_hub.m_lock);
      std::erase(m_hub.m_handles, &m_handle);
    }
    if (m_handle.wakeFd >= 0) ::close(m_handle.wakeFd);
  }

  Status SubscribeProperty(PropertyInterface interface, std::int32_t property) override {
    std::lock_guard lock(m_hub.m_lock);
    if (Absent()) return StatusDeviceGone;
    // Both subscriptions are tried before the results are combined; a short-circuiting `||` around
    // the calls would skip the mode whenever the value succeeds. One of the two is enough for
    // success.
    const bool value = Subscribe({ControlTarget::PropertyValue, interface, property});
    const bool mode = Subscribe({ControlTarget::PropertyMode, interface, property});
    return value || mode ? StatusOk : StatusNotSupported;
  }
  Status SubscribeMirror() override {
    std::lock_guard lock(m_hub.m_lock);
    if (Absent()) return StatusDeviceGone;
    // The filler interface and property must match what TargetOf takes from SimMirrorEvent, or
    // Raise would find no subscriber.
    return Subscribe({ControlTarget::Mirror, PropertyInterface::VideoProcAmp, 0})
               ? StatusOk
               : StatusNotSupported;
  }
  Status SubscribeControl(std::uint32_t controlId) override {
    std::lock_guard lock(m_hub.m_lock);
    if (Absent()) return StatusDeviceGone;
    if (controlId == 0) return StatusInvalidArgument;
    return Subscribe({ControlTarget::Control, PropertyInterface::VideoProcAmp, 0, controlId})
               ? StatusOk
               : StatusNotSupported;
  }

  int Descriptor() override {
    std::lock_guard lock(m_hub.m_lock);
    if (m_handle.wakeFd < 0) {
      m_handle.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      // Wake does nothing while there is no descriptor, so events queued earlier, or a device
      // already gone, are signalled here. Without this a reader that subscribes first and polls
      // later could wait forever.
      if (!m_handle.pending.empty() || Absent()) m_handle.Wake();
    }
    return m_handle.wakeFd;
  }
  short PollEvents() override { return POLLIN; }

  Status Next(ControlEvent& event) override {
    std::lock_guard lock(m_hub.m_lock);
    if (Absent()) {
      m_handle.pending.clear();
      return StatusDeviceGone;
    }
    if (m_handle.pending.empty()) {
      // The signal is cleared when the queue is found empty, not when the last event is taken, so
      // the descriptor stays readable until a call returns StatusFalse. For an absent device it is
      // not cleared at all, and polling keeps returning at once.
      m_handle.Settle();
      return StatusFalse;
    }
    event = m_handle.pending.front();
    m_handle.pending.pop_front();
    return StatusOk;
  }

 private:
  bool Absent() const { return !m_hub.m_present(m_handle.device, m_handle.plugging); }
  // Subscribing again succeeds without queueing another initial event. A target that `m_describe`
  // rejects is not recorded, so a later attempt asks again.
  bool Subscribe(const SimTarget& target) {
    if (m_handle.Subscribed(target)) return true;
    ControlEvent state;
    if (!m_hub.m_describe(m_handle.device, target, state)) return false;
    m_handle.subscribed.push_back(target);
    state.changes = ControlChange_Value | ControlChange_Flags;
    state.initial = true;
    state.monotonicNs = MonotonicNow();
    m_handle.Queue(state);
    return true;
  }

  SimEventHub& m_hub;
  std::shared_ptr<void> m_owner;
  SimEventHub::Handle m_handle;
};

// The lock belongs to the caller and is recursive: Raise can be called with it already held, and
// both callbacks run while it is held.
SimEventHub::SimEventHub(std::recursive_mutex& lock, Describe describe, Present present)
    : m_lock(lock), m_describe(std::move(describe)), m_present(std::move(present)) {}

SimEventHub::~SimEventHub() = default;

RefPtr<IControlEvents> SimEventHub::OpenHandle(std::size_t device, std::uint64_t plugging,
                                               std::shared_ptr<void> owner, std::size_t& handle) {
  {
    std::lock_guard lock(m_lock);
    handle = ++m_nextHandle;
  }
  // The constructor takes the lock itself to list the handle. The id given back in `handle` is
  // what callers pass as `origin` to Raise.
  return MakeRef<SimHandleEvents>(*this, std::move(owner), device, plugging, handle);
}

void SimEventHub::Raise(std::size_t device, const ControlEvent& event, std::size_t origin) {
  std::lock_guard lock(m_lock);
  ControlEvent stamped = event;
  stamped.initial = false;
  if (stamped.monotonicNs == 0) stamped.monotonicNs = MonotonicNow();
  const SimTarget target = TargetOf(stamped);
  for (Handle* handle : m_handles) {
    if (handle->device != device || !handle->Subscribed(target) ||
        !m_present(handle->device, handle->plugging)) {
      continue;
    }
    ControlEvent queued = stamped;
    // A handle is not told of the values it wrote itself.
    if (handle->id == origin) queued.changes &= ControlChange_Flags;
    if (queued.changes != 0) handle->Queue(queued);
  }
}

// Example: switching a WhileAuto property from manual to automatic raises a mode event with a
// value change, then a value event with a flags change as Inactive appears. The writing handle
// gets just the second.
void SimEventHub::RaiseDifferences(std::size_t device, const SimProperty& before,
                                   const SimProperty& after, std::size_t origin) {
  // The mode first, as a driver tells of the automatic control written
  // and then of the value it made inactive or active.
  ControlEvent mode = SimPropertyEvent(after, ControlTarget::PropertyMode);
  if (ModeOf(before) != ModeOf(after)) mode.changes |= ControlChange_Value;
  if (before.grabbed != after.grabbed) mode.changes |= ControlChange_Flags;
  if (mode.changes != 0) Raise(device, mode, origin);
  ControlEvent value = SimPropertyEvent(after, ControlTarget::PropertyValue);
  if (before.value != after.value) value.changes |= ControlChange_Value;
  if (SimValueFlags(before) != SimValueFlags(after)) value.changes |= ControlChange_Flags;
  if (!SameRange(before, after)) value.changes |= ControlChange_Range;
  if (value.changes != 0) Raise(device, value, origin);
}

void SimEventHub::RaiseMirror(std::size_t device, bool before, bool after, std::size_t origin) {
  if (before == after) return;
  ControlEvent event = SimMirrorEvent(after);
  event.changes = ControlChange_Value;
  Raise(device, event, origin);
}

void SimEventHub::RaiseControlChanges(std::size_t device, const std::vector<ControlEvent>& before,
                                      const std::vector<ControlEvent>& after,
                                      std::size_t origin) {
  // Pairs the snapshots by index; a pair whose ids differ is skipped, and entries beyond the
  // shorter list are ignored.
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
    const ControlEvent& was = before[i];
    ControlEvent is = after[i];
    if (was.controlId != is.controlId) continue;
    if (was.value != is.value) is.changes |= ControlChange_Value;
    if (was.flags != is.flags) is.changes |= ControlChange_Flags;
    if (was.minimum != is.minimum || was.maximum != is.maximum || was.step != is.step ||
        was.defaultValue != is.defaultValue) {
      is.changes |= ControlChange_Range;
    }
    if (is.changes != 0) Raise(device, is, origin);
  }
}

// Signals without queueing anything and without asking whether the device is present, so readers
// of a device that has gone are reached too; their Next then returns StatusDeviceGone.
void SimEventHub::WakeDevice(std::size_t device) {
  std::lock_guard lock(m_lock);
  for (Handle* handle : m_handles) {
    if (handle->device == device) handle->Wake();
  }
}

}  // namespace camera::sim
