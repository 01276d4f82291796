// Control events of the simulated cameras: each filter is one handle with
// its subscriptions and queue, woken through an eventfd. Writes through a
// handle tell the other handles of their values, as the kernel does, and
// every handle of flags they change; another program's changes tell all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/control_events.h"
#include "camera/sim/sim_description.h"

namespace camera::sim {

struct SimTarget {
  ControlTarget target = ControlTarget::PropertyValue;
  PropertyInterface interface = PropertyInterface::VideoProcAmp;
  std::int32_t property = 0;
  std::uint32_t control = 0;  // ControlTarget::Control: the control's id
  friend bool operator==(const SimTarget&, const SimTarget&) = default;
};

// The value's flags as a V4L2 driver would report them.
std::uint32_t SimValueFlags(const SimProperty& property);
// A property's or the mirror's state as an event, `changes` still empty.
ControlEvent SimPropertyEvent(const SimProperty& property, ControlTarget target);
ControlEvent SimMirrorEvent(bool mirrored);
ControlEvent SimControlEvent(const SimDevice& device, const SimControl& control);
// Every other control's state, in the device's order, to compare before and
// after a change.
std::vector<ControlEvent> SimControlStates(const SimDevice& device);
// Whether the device can mirror, and whether it does now.
bool SimCanMirror(const SimDevice& device);
bool SimMirrored(const SimDevice& device);

class SimEventHub {
 public:
  // Fills `state` with a target of a device as it is now; false when the
  // device lacks it. Called with the lock held.
  using Describe = std::function<bool(std::size_t device, const SimTarget& target, ControlEvent& state)>;

  // Whether the device is still the plugging a handle was opened on: a
  // handle opened before an unplug stays gone after a replug.
  using Present = std::function<bool(std::size_t device, std::uint64_t plugging)>;

  // Every call takes `lock`, the one every camera call holds.
  SimEventHub(std::recursive_mutex& lock, Describe describe, Present present);
  ~SimEventHub();
  SimEventHub(const SimEventHub&) = delete;
  SimEventHub& operator=(const SimEventHub&) = delete;

  // A new handle on `device` as plugged in the `plugging`th time. `owner`
  // is kept by the events object so that the hub and its lock outlive it.
  // `handle` names the writes made through it (never 0).
  RefPtr<IControlEvents> OpenHandle(std::size_t device, std::uint64_t plugging,
                                    std::shared_ptr<void> owner, std::size_t& handle);

  // Queues `event` for every handle on `device` subscribed to its target;
  // the handle `origin` (0: another program) gets only its flag changes.
  void Raise(std::size_t device, const ControlEvent& event, std::size_t origin);
  // What changed from `before` to `after` of one property, as events.
  void RaiseDifferences(std::size_t device, const SimProperty& before, const SimProperty& after,
                        std::size_t origin);
  void RaiseMirror(std::size_t device, bool before, bool after, std::size_t origin);
  // What changed between two snapshots of the same device's controls.
  void RaiseControlChanges(std::size_t device, const std::vector<ControlEvent>& before,
                           const std::vector<ControlEvent>& after, std::size_t origin);
  // The device was unplugged: its handles wake and report it gone.
  void WakeDevice(std::size_t device);

 private:
  friend class SimHandleEvents;
  struct Handle;
  std::recursive_mutex& m_lock;
  Describe m_describe;
  Present m_present;
  std::vector<Handle*> m_handles;
  std::size_t m_nextHandle = 0;
};

}  // namespace camera::sim
