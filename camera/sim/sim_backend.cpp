/*
 * Simulates cameras behind the capture-device interfaces, from a description that can be changed
 * while the program runs. One SimWorld holds the devices, the event hub, the write log and the
 * saved state; monikers, filters, pins and control objects refer to a device by its place and
 * plugging count. A write locks the world, checks presence, applies the change, raises events,
 * logs itself and saves the state. A change of presence is passed on to the watchers. A
 * description file, when given, is watched, and its edits become plugging or another program's
 * changes.
 */
#include "camera/sim/sim_backend.h"

#include <unistd.h>

#include <sys/inotify.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/list_enumerator.h"
#include "camera/sim/sim_events.h"
#include "camera/sim/sim_stream.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/file_read.h"

namespace camera::sim {

// Shared by the backend and the camera objects through shared_ptr, so it outlives whichever goes
// first. Methods that plug, add or change devices lock for themselves; WaitForWrite, Record and
// SaveState do not, and the camera objects call them with Lock() held.
class SimWorld {
 public:
  // The hub is built before m_state, which both callbacks read, so they must not run until the
  // constructor is done.
  SimWorld(SimDescription description, platform::Clock* clock, std::string statePath)
      : m_events(m_mutex,
                 [this](std::size_t device, const SimTarget& target, ControlEvent& state) {
                   return Describe(device, target, state);
                 },
                 [this](std::size_t device, std::uint64_t plugging) {
                   return IsPresent(device, plugging);
                 }),
        m_state(std::move(description)),
        m_clock(clock),
        m_statePath(std::move(statePath)) {
    // Objects refer to their device by place; the list never moves.
    m_state.devices.reserve(kMaxSimDevices);
  }

  // Every call of a camera object holds this: the watcher's thread plugs
  // and unplugs while the panel's writer is making a write.
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_mutex); }

  SimDescription& State() { return m_state; }
  SimEventHub& Events() { return m_events; }
  const std::string& StatePath() const { return m_statePath; }
  std::vector<SimWrite>& Writes() { return m_writes; }
  // Empties the log and stops adding to it. The devices' own write counts go on, since Record
  // raises them either way.
  void DropWriteLog() {
    auto lock = Lock();
    m_keepWrites = false;
    m_writes = {};
  }
  // The index is not checked. A place stays valid once given out because SimWorld marks a device
  // unplugged instead of erasing it.
  SimDevice& Device(std::size_t index) { return m_state.devices[index]; }
  bool IsPresent(std::size_t index) const {
    return index < m_state.devices.size() && !m_state.devices[index].unplugged;
  }
  // How often the device was plugged in: objects taken before an unplug
  // stay gone after the replug, as a V4L2 file does, however quickly the
  // camera came back.
  std::uint64_t Plugging(std::size_t index) const { return m_pluggings[index]; }
  // A moniker taken at plugging 0 fails here after an unplug and replug, when the count is 1,
  // while one enumerated after the replug carries 1 and passes.
  bool IsPresent(std::size_t index, std::uint64_t plugging) const {
    return IsPresent(index) && m_pluggings[index] == plugging;
  }

  // Each returns true when something changed; the caller tells the watchers.
  bool SetPlugged(std::size_t index, bool plugged, const SimDevice* fresh) {
    auto lock = Lock();
    if (index >= m_state.devices.size()) return false;
    SimDevice& device = m_state.devices[index];
    // Already as wanted: nothing is saved, counted or woken, and the false result keeps the caller
    // from telling the watchers.
    if (device.unplugged == !plugged) return false;
    if (plugged && fresh != nullptr) {
      // The fresh description replaces the whole device, so the running count of writes is carried
      // across by hand. The unplugged flag it brings is overwritten just below.
      const std::uint64_t writes = device.writes;
      device = *fresh;
      device.writes = writes;
    }
    device.unplugged = !plugged;
    // Counted on plugging in only. While the device is out, the unplugged flag alone makes its
    // objects fail; the new count keeps them failing afterwards.
    if (plugged) ++m_pluggings[index];
    // Comes after the flag is set, so whoever is woken and asks for presence finds the device
    // gone.
    if (!plugged) m_events.WakeDevice(index);
    SaveState();
    return true;
  }
  bool Add(SimDevice device) {
    auto lock = Lock();
    // The limit is also the capacity reserved in the constructor and the length of m_pluggings.
    // One device more would move the list and have no count of its own.
    if (m_state.devices.size() >= kMaxSimDevices) return false;
    m_state.devices.push_back(std::move(device));
    SaveState();
    return true;
  }
  // Devices are matched by place. A device that runs before and after keeps its values here; only
  // its presence and its holder follow the description.
  bool ApplyPresence(const SimDescription& now) {
    auto lock = Lock();
    bool changed = false;
    for (std::size_t i = 0; i < now.devices.size(); ++i) {
      const SimDevice& wanted = now.devices[i];
      if (i >= m_state.devices.size()) {
        // The call stands before the || so that it is made even when an earlier device already
        // changed; the other way round would skip it. The same holds for SetPlugged below.
        changed = Add(wanted) || changed;
        continue;
      }
      changed = SetPlugged(i, !wanted.unplugged, &wanted) || changed;
      // Another program taking or letting go of a running camera.
      SimDevice& running = m_state.devices[i];
      // A device plugged in just above took its holder from the same description, so this finds a
      // difference only on one that was already running.
      if (!running.unplugged && running.heldBy != wanted.heldBy) {
        running.heldBy = wanted.heldBy;
        SaveState();
        changed = true;
      }
    }
    // Devices the description no longer lists are unplugged but keep their places. With three
    // known and two listed, the third goes out, and a later description of three plugs it in
    // again.
    for (std::size_t i = now.devices.size(); i < m_state.devices.size(); ++i) {
      changed = SetPlugged(i, false, nullptr) || changed;
    }
    return changed;
  }

  // As another program would: the running device's properties and pins take
  // the values, modes, ranges and flags `now` gives them (matched by
  // property and by the pins' places), and every handle is told. Not
  // counted as a write of this program.
  bool ChangeAsOtherProgram(std::size_t index, const SimDevice& now) {
    auto lock = Lock();
    if (!IsPresent(index)) return false;
    SimDevice& device = Device(index);
    // The device as text, compared again at the end to tell whether anything at all changed.
    const std::string before = FormatSimDescription(SimDescription{{device}});
    for (const SimProperty& wanted : now.properties) {
      SimProperty* found = device.FindProperty(wanted.interface, wanted.id);
      // A property the device does not have is passed over: another program can change properties,
      // not add them.
      if (found == nullptr) continue;
      // A copy, because `found` points into the live device and the fields below are overwritten
      // before the two are compared.
      const SimProperty was = *found;
      found->value = wanted.value;
      found->mode = wanted.mode;
      found->minimum = wanted.minimum;
      found->maximum = wanted.maximum;
      found->step = wanted.step;
      found->defaultValue = wanted.defaultValue;
      found->inactive = wanted.inactive;
      found->grabbed = wanted.grabbed;
      m_events.RaiseDifferences(index, was, *found, 0);
    }
    // Read before the pins take their new modes, so that RaiseMirror gets the state on both sides
    // of the change.
    const bool mirrored = SimMirrored(device);
    for (std::size_t i = 0; i < device.pins.size() && i < now.pins.size(); ++i) {
      device.pins[i].mode = now.pins[i].mode;
    }
    m_events.RaiseMirror(index, mirrored, SimMirrored(device), 0);
    // The states of all controls are taken, not just of those listed: whether a control is
    // inactive is asked of the device, not of the control alone.
    const std::vector<ControlEvent> controls = SimControlStates(device);
    for (const SimControl& wanted : now.controls) {
      SimControl* found = device.FindControl(wanted.id);
      if (found == nullptr) continue;
      found->value = wanted.value;
      found->inactive = wanted.inactive;
      found->minimum = wanted.minimum;
      found->maximum = wanted.maximum;
      found->step = wanted.step;
      found->defaultValue = wanted.defaultValue;
    }
    m_events.RaiseControlChanges(index, controls, SimControlStates(device), 0);
    // Nothing to write when nothing changed: the file read may be this
    // backend's own state file.
    if (FormatSimDescription(SimDescription{{device}}) != before) SaveState();
    return true;
  }

  // The description file as replaced: presence as in ApplyPresence, and
  // for a device running before and after, what the file changed since its
  // last reading (not what it says) changed as by another program. True
  // when the presence of a device changed.
  bool ApplyFile(const SimDescription& now) {
    auto lock = Lock();
    // Noted before ApplyPresence runs. A device it plugs in takes the file's values whole, so it
    // must not go through the comparison below as well.
    std::vector<bool> running;
    for (std::size_t i = 0; i < m_state.devices.size(); ++i) running.push_back(IsPresent(i));
    const bool presence = ApplyPresence(now);
    // Only places known to the device list, the last reading and the new one can be compared. With
    // 3, 2 and 4 devices, places 0 and 1 are.
    const std::size_t common =
        std::min({running.size(), m_file.devices.size(), now.devices.size()});
    for (std::size_t i = 0; i < common; ++i) {
      if (!running[i] || !IsPresent(i)) continue;
      const SimDevice& was = m_file.devices[i];
      const SimDevice& is = now.devices[i];
      // Starts as a copy of the live device, so whatever the file left alone keeps the value the
      // program gave it.
      SimDevice changed = Device(i);
      for (const SimProperty& wanted : is.properties) {
        const SimProperty* old = was.FindProperty(wanted.interface, wanted.id);
        SimProperty* target = changed.FindProperty(wanted.interface, wanted.id);
        if (old == nullptr || target == nullptr) continue;
        // Takes a field only when the file itself changed it. If the file said 100, the program
        // set 140 and the new file still says 100, the value stays 140; if the new file says 120,
        // it becomes 120.
        const auto take = [&](auto SimProperty::*field) {
          if (old->*field != wanted.*field) target->*field = wanted.*field;
        };
        take(&SimProperty::value);
        take(&SimProperty::mode);
        take(&SimProperty::minimum);
        take(&SimProperty::maximum);
        take(&SimProperty::step);
        take(&SimProperty::defaultValue);
        take(&SimProperty::inactive);
        take(&SimProperty::grabbed);
      }
      for (std::size_t p = 0; p < changed.pins.size() && p < was.pins.size() && p < is.pins.size();
           ++p) {
        if (was.pins[p].mode != is.pins[p].mode) changed.pins[p].mode = is.pins[p].mode;
      }
      for (const SimControl& wanted : is.controls) {
        const SimControl* old = was.FindControl(wanted.id);
        SimControl* target = changed.FindControl(wanted.id);
        if (old == nullptr || target == nullptr) continue;
        const auto take = [&](auto SimControl::*field) {
          if (old->*field != wanted.*field) target->*field = wanted.*field;
        };
        take(&SimControl::value);
        take(&SimControl::inactive);
        take(&SimControl::minimum);
        take(&SimControl::maximum);
        take(&SimControl::step);
        take(&SimControl::defaultValue);
      }
      // Changes and events go through the one path for foreign changes. A device with no
      // difference raises no save there.
      ChangeAsOtherProgram(i, changed);
    }
    // The new reading becomes the base that the next one is compared with.
    m_file = now;
    return presence;
  }
  // `stateIsFile`: the state file is the description file, so each state
  // written is what the file says from then on, not another program's change.
  void SetFileReading(SimDescription file, bool stateIsFile) {
    auto lock = Lock();
    m_file = std::move(file);
    m_stateIsFile = stateIsFile;
  }
  // Whether `text` is one of the states this backend wrote lately, read back
  // from the file it also describes the cameras with.
  bool IsOwnText(std::string_view text) {
    auto lock = Lock();
    if (!m_stateIsFile) return false;
    // Only hashes are kept, not the texts. Several are searched because another state may be
    // written between the reading of the file and this call.
    const std::size_t hash = std::hash<std::string_view>{}(text);
    return std::find(m_ownTexts.begin(), m_ownTexts.end(), hash) != m_ownTexts.end();
  }

  // Watchers are told outside the lock: a callback may enumerate at once.
  std::size_t AddWatcher(DeviceChangeCallback callback) {
    // A mutex of its own, so that a callback can run without m_mutex being held by TellWatchers.
    std::lock_guard lock(m_watchersMutex);
    m_watchers.emplace_back(++m_nextWatcher, std::move(callback));
    return m_nextWatcher;
  }
  void RemoveWatcher(std::size_t id) {
    std::lock_guard lock(m_watchersMutex);
    std::erase_if(m_watchers, [id](const auto& entry) { return entry.first == id; });
  }
  void TellWatchers() {
    // The list stays locked during the calls, so once RemoveWatcher has returned, that callback is
    // not running and will not run again. In return, a callback must not add or remove watchers
    // itself.
    std::lock_guard lock(m_watchersMutex);
    for (const auto& entry : m_watchers) entry.second();
  }

  // A slow camera holds up the caller for real: the point is to see whether
  // the program stays responsive.
  void WaitForWrite(std::size_t device) {
    // The caller holds the world's lock through the sleep, so no other thread can unplug the
    // device meanwhile and the presence checked before the wait still holds after it. Without a
    // clock there is no wait.
    const std::uint32_t latency = Device(device).latencyMs;
    if (latency != 0 && m_clock != nullptr) m_clock->Sleep(latency);
  }

  // Every write that reaches this counts, refused ones and those to an unplugged device included.
  // The status is handed back so that a setter can return the call's result directly.
  Status Record(SimWrite write) {
    ++Device(write.device).writes;
    if (m_keepWrites) m_writes.push_back(write);
    SaveState();
    return write.status;
  }

  // Fills `state` with the present state of one event target. False means there is nothing to
  // report for it, and `state` is then untouched.
  bool Describe(std::size_t index, const SimTarget& target, ControlEvent& state) {
    if (index >= m_state.devices.size()) return false;
    const SimDevice& device = m_state.devices[index];
    if (target.target == ControlTarget::Mirror) {
      if (!SimCanMirror(device)) return false;
      state = SimMirrorEvent(SimMirrored(device));
      return true;
    }
    if (target.target == ControlTarget::Control) {
      const SimControl* control = device.FindControl(target.control);
      if (control == nullptr) return false;
      state = SimControlEvent(device, *control);
      return true;
    }
    const SimProperty* property = device.FindProperty(target.interface, target.property);
    // A property the camera cannot read gives no value in events either.
    if (property == nullptr || property->failGet || property->failRange) return false;
    // A mode only where the camera has an automatic one.
    if (target.target == ControlTarget::PropertyMode &&
        (property->caps & VideoProcAmp_Flags_Auto) == 0) {
      return false;
    }
    state = SimPropertyEvent(*property, target.target);
    return true;
  }

  // Replaced whole, so a reader never sees half a state; only tests and
  // demos read it, so it is not flushed to disk.
  void SaveState() {
    if (m_statePath.empty()) return;
    const std::string text = FormatSimDescription(m_state);
    if (m_stateIsFile) {
      // What this backend wrote is what the file says from now on; its
      // texts are known again when the file is read.
      m_file = m_state;
      // Room for 16: the seventeenth state pushes out the hash of the first.
      if (m_ownTexts.size() >= kOwnTexts) m_ownTexts.pop_front();
      // Remembered before the file is replaced, so the watcher cannot come upon a text that is not
      // yet known as the backend's own.
      m_ownTexts.push_back(std::hash<std::string_view>{}(text));
    }
    platform::ReplaceFileAtomically(m_statePath, text, {}, platform::Flush::No);
  }

 private:
  // Recursive because the locking methods call one another: ApplyFile calls ApplyPresence, which
  // calls SetPlugged. Binding a filter likewise locks again in the filter's constructor.
  std::recursive_mutex m_mutex;
  SimEventHub m_events;
  SimDescription m_state;
  SimDescription m_file;  // the description file as last read
  bool m_stateIsFile = false;
  // Hashes of the last states written, when the state file is the description.
  static constexpr std::size_t kOwnTexts = 16;
  std::deque<std::size_t> m_ownTexts;
  std::vector<SimWrite> m_writes;
  bool m_keepWrites = true;
  // By place, starting at 0 for each device and raised at each replug.
  std::array<std::uint64_t, kMaxSimDevices> m_pluggings{};
  // Not owned, and may be null.
  platform::Clock* m_clock;
  std::string m_statePath;
  std::mutex m_watchersMutex;
  std::vector<std::pair<std::size_t, DeviceChangeCallback>> m_watchers;
  // The last id given out. It is raised before use, so the first watcher gets 1.
  std::size_t m_nextWatcher = 0;
};

namespace {

constexpr std::int32_t kFlagAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kFlagManual = VideoProcAmp_Flags_Manual;

// What one device's objects share.
struct SimDeviceRef {
  std::shared_ptr<SimWorld> world;
  std::size_t index;
  std::uint64_t plugging;
  std::size_t handle = 0;  // the filter's handle that writes through it

  SimDevice& Device() const { return world->Device(index); }
  // Both the flag and the count must agree, so a reference from before an unplug fails even when a
  // camera is back in the same place.
  bool IsPresent() const { return world->IsPresent(index, plugging); }
};

// Serves both property interfaces, whose methods have the same shape; m_interface picks which of
// the device's properties an id is looked up among.
template <typename Interface>
class SimPropertyControl final : public RefCounted<Interface> {
 public:
  SimPropertyControl(SimDeviceRef device, PropertyInterface interface)
      : m_device(std::move(device)), m_interface(interface) {}

  Status GetRange(std::int32_t property, std::int32_t& minimum, std::int32_t& maximum,
                  std::int32_t& step, std::int32_t& defaultValue,
                  std::int32_t& capsFlags) override {
    const auto lock = m_device.world->Lock();
    if (!m_device.IsPresent()) return StatusDeviceGone;
    const SimProperty* found = m_device.Device().FindProperty(m_interface, property);
    if (found == nullptr) return StatusNotSupported;
    // The outputs are written only on success, so a failed call leaves the caller's variables as
    // they were.
    if (found->failRange) return StatusIoError;
    minimum = found->minimum;
    maximum = found->maximum;
    step = found->step;
    defaultValue = found->defaultValue;
    capsFlags = found->caps;
    return StatusOk;
  }

  Status Get(std::int32_t property, std::int32_t& value, std::int32_t& flags) override {
    const auto lock = m_device.world->Lock();
    if (!m_device.IsPresent()) return StatusDeviceGone;
    SimProperty* found = m_device.Device().FindProperty(m_interface, property);
    if (found == nullptr) return StatusNotSupported;
    if (found->failGet) return StatusIoError;
    // A property in automatic mode moves a little each time it is read, as if the camera were
    // adjusting it. In manual mode it stands still. The moved value is saved but raises no event.
    if (found->drift != 0 && (found->mode & kFlagAuto) != 0) {
      Drift(*found);
      m_device.world->SaveState();
    }
    value = found->value;
    flags = found->mode;
    return StatusOk;
  }

  Status Set(std::int32_t property, std::int32_t value, std::int32_t flags) override {
    const auto lock = m_device.world->Lock();
    SimWrite write{SimWrite::Kind::Property, m_device.index, m_interface, property, value, flags,
                   StatusOk};
    // A write to a camera that is gone is still recorded, with the status the caller gets.
    if (!m_device.IsPresent()) {
      write.status = StatusDeviceGone;
      return m_device.world->Record(write);
    }
    m_device.world->WaitForWrite(m_device.index);
    SimProperty* found = m_device.Device().FindProperty(m_interface, property);
    const SimProperty before = found != nullptr ? *found : SimProperty{};
    write.status = Apply(found, value, flags);
    if (write.status == StatusOk) {
      m_device.world->Events().RaiseDifferences(m_device.index, before, *found, m_device.handle);
    }
    return m_device.world->Record(write);
  }

 private:
  static void Drift(SimProperty& property) {
    // Added in 64 bits, so that a value near the end of the 32-bit range cannot overflow.
    const std::int64_t moved = std::int64_t{property.value} + property.drift;
    if (moved > property.maximum || moved < property.minimum) {
      // Turns round at the ends of the range. With a value of 98, a maximum of 100 and a drift of
      // 5, 103 is too far, so the drift becomes -5 and the value 93.
      property.drift = -property.drift;
    }
    // Clamped as well, for a range narrower than the drift: from 5 in 0 to 8 with a drift of 10,
    // turning round gives -5, which is held at 0.
    const std::int64_t next = std::int64_t{property.value} + property.drift;
    property.value = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(next, property.minimum, property.maximum));
  }

  // As the real backend: the automatic flag changes only the mode.
  static Status Apply(SimProperty* found, std::int32_t value, std::int32_t flags) {
    if (found == nullptr) return StatusNotSupported;
    if (found->failSet) return StatusIoError;
    // Tested first, so automatic wins when both flags are set. The value passed along is ignored,
    // even one out of range.
    if ((flags & kFlagAuto) != 0) {
      if (found->grabbed) return StatusBusy;
      if ((found->caps & kFlagAuto) == 0) return StatusNotSupported;
      found->mode = kFlagAuto;
      return StatusOk;
    }
    if ((flags & kFlagManual) == 0) return StatusInvalidArgument;
    if ((found->caps & kFlagManual) == 0) return StatusNotSupported;
    if (found->grabbed) return StatusBusy;
    // Checked before anything is stored: with a range of 0 to 255, 256 is refused and mode and
    // value both stay. The step is not checked, so a value between two steps is stored as given.
    if (value < found->minimum || value > found->maximum) return StatusInvalidArgument;
    found->mode = kFlagManual;
    found->value = value;
    return StatusOk;
  }

  SimDeviceRef m_device;
  PropertyInterface m_interface;
};

class SimPinObject final : public RefCounted<IPin> {
 public:
  SimPinObject(SimDeviceRef device, std::size_t pin) : m_device(std::move(device)), m_pin(pin) {}

  Status QueryDirection(PinDirection& direction) override {
    const auto lock = m_device.world->Lock();
    direction = Pin().direction;
    return StatusOk;
  }

  const SimDeviceRef& DeviceRef() const { return m_device; }
  std::size_t Index() const { return m_pin; }
  // Looked up at each use rather than kept as a pointer, since a replug with a fresh description
  // assigns the device's pins anew.
  SimPin& Pin() const { return m_device.Device().pins[m_pin]; }

 private:
  SimDeviceRef m_device;
  std::size_t m_pin;
};

class SimVideoControl final : public RefCounted<IAMVideoControl> {
 public:
  explicit SimVideoControl(SimDeviceRef device) : m_device(std::move(device)) {}

  Status GetCaps(IPin* pin, std::int32_t& caps) override {
    const auto lock = m_device.world->Lock();
    SimPinObject* own = OwnPin(pin);
    // A pin that is not this camera's is the caller's mistake and is reported ahead of the
    // camera's absence.
    if (own == nullptr) return StatusInvalidArgument;
    if (!m_device.IsPresent()) return StatusDeviceGone;
    if (own->Pin().failGetCaps) return StatusIoError;
    caps = own->Pin().canFlip ? VideoControlFlag_FlipHorizontal : 0;
    return StatusOk;
  }

  Status GetMode(IPin* pin, std::int32_t& mode) override {
    const auto lock = m_device.world->Lock();
    SimPinObject* own = OwnPin(pin);
    if (own == nullptr) return StatusInvalidArgument;
    if (!m_device.IsPresent()) return StatusDeviceGone;
    if (own->Pin().failGetMode) return StatusIoError;
    mode = own->Pin().mode;
    return StatusOk;
  }

  Status SetMode(IPin* pin, std::int32_t mode) override {
    const auto lock = m_device.world->Lock();
    SimPinObject* own = OwnPin(pin);
    if (own == nullptr) return StatusInvalidArgument;
    // A pin write uses the property fields of the log entry: the pin's place stands as the
    // property id and the mode as both value and flags. The interface is only a filler.
    SimWrite write{SimWrite::Kind::PinMode, m_device.index, PropertyInterface::VideoProcAmp,
                   static_cast<std::int32_t>(own->Index()), mode, mode, StatusOk};
    if (!m_device.IsPresent()) {
      write.status = StatusDeviceGone;
      return m_device.world->Record(write);
    }
    m_device.world->WaitForWrite(m_device.index);
    // Taken before the mode is stored, so that RaiseMirror can compare the camera as a whole
    // before and after.
    const bool mirrored = SimMirrored(m_device.Device());
    SimPin& state = own->Pin();
    if (state.failSetMode) {
      write.status = StatusIoError;
    } else if ((mode & VideoControlFlag_FlipHorizontal) != 0 && !state.canFlip) {
      write.status = StatusNotSupported;
    } else {
      // The whole mode is stored, not just the flip bit; only flipping is checked against what the
      // pin can do.
      state.mode = mode;
      m_device.world->Events().RaiseMirror(m_device.index, mirrored,
                                           SimMirrored(m_device.Device()), m_device.handle);
    }
    return m_device.world->Record(write);
  }

 private:
  // The cast gives null for a null pin or another kind of pin, and the comparison turns away pins
  // of another world or another camera.
  SimPinObject* OwnPin(IPin* pin) const {
    auto* own = dynamic_cast<SimPinObject*>(pin);
    const bool same = own != nullptr && own->DeviceRef().world == m_device.world &&
                      own->DeviceRef().index == m_device.index;
    return same ? own : nullptr;
  }

  SimDeviceRef m_device;
};

class SimExtraControls final : public RefCounted<IExtraControls> {
 public:
  explicit SimExtraControls(SimDeviceRef device) : m_device(std::move(device)) {}

  Status ListControls(std::vector<ExtraControlInfo>& controls) override {
    const auto lock = m_device.world->Lock();
    if (!m_device.IsPresent()) return StatusDeviceGone;
    const SimDevice& device = m_device.Device();
    // Built aside and moved out at the end, so `controls` changes only when the call succeeds.
    std::vector<ExtraControlInfo> list;
    for (const SimControl& control : device.controls) {
      ExtraControlInfo info;
      info.id = control.id;
      info.name = control.name;
      info.type = control.type;
      info.minimum = control.minimum;
      info.maximum = control.maximum;
      info.step = control.step;
      info.defaultValue = control.defaultValue;
      info.readOnly = control.readOnly;
      // A button has no value to read, so it is listed as write-only whatever the description
      // says.
      info.writeOnly = control.writeOnly || control.type == ExtraControlType::Button;
      info.inactive = device.IsInactive(control);
      info.items = control.items;
      // A control that cannot be read is still listed, with valueRead false and a value of 0.
      // GetState differs here: for a control whose reading fails it returns an error.
      info.valueRead = Readable(control);
      info.value = info.valueRead ? control.value : 0;
      list.push_back(std::move(info));
    }
    controls = std::move(list);
    return StatusOk;
  }

  Status GetState(std::uint32_t id, ExtraControlState& state) override {
    const auto lock = m_device.world->Lock();
    if (!m_device.IsPresent()) return StatusDeviceGone;
    const SimDevice& device = m_device.Device();
    const SimControl* control = device.FindControl(id);
    if (control == nullptr || !IsShownType(control->type)) return StatusNotSupported;
    if (control->failGet) return StatusIoError;
    state.inactive = device.IsInactive(*control);
    state.valueRead = Readable(*control);
    state.value = state.valueRead ? control->value : 0;
    return StatusOk;
  }

  Status SetValue(std::uint32_t id, std::int32_t value) override {
    const auto lock = m_device.world->Lock();
    SimWrite write;
    write.kind = SimWrite::Kind::Control;
    write.device = m_device.index;
    write.control = id;
    write.value = value;
    if (!m_device.IsPresent()) {
      write.status = StatusDeviceGone;
      return m_device.world->Record(write);
    }
    m_device.world->WaitForWrite(m_device.index);
    // The states of all controls before the write, so that any control the write affects is
    // reported, not only the one written.
    const std::vector<ControlEvent> before = SimControlStates(m_device.Device());
    write.status = Apply(m_device.Device().FindControl(id), value);
    if (write.status == StatusOk) {
      m_device.world->Events().RaiseControlChanges(m_device.index, before,
                                                   SimControlStates(m_device.Device()),
                                                   m_device.handle);
    }
    return m_device.world->Record(write);
  }

 private:
  static bool Readable(const SimControl& control) {
    return IsShownType(control.type) && control.type != ExtraControlType::Button &&
           !control.writeOnly && !control.failGet;
  }

  static Status Apply(SimControl* control, std::int32_t value) {
    if (control == nullptr || !IsShownType(control->type)) return StatusNotSupported;
    if (control->failSet) return StatusIoError;
    if (control->readOnly) return StatusAccessDenied;
    // Only the fields that describe the type and its limits are filled in, as the value is checked
    // against them before anything changes.
    ExtraControlInfo info;
    info.type = control->type;
    info.minimum = control->minimum;
    info.maximum = control->maximum;
    info.items = control->items;
    if (const Status checked = CheckExtraValue(info, value); Failed(checked)) return checked;
    if (control->type == ExtraControlType::Button) {
      // A press is counted, not stored: the first takes presses from 0 to 1 and leaves the
      // control's value alone.
      ++control->presses;
    } else {
      control->value = value;
    }
    return StatusOk;
  }

  SimDeviceRef m_device;
};

// What the device's stream reads of it.
class SimDeviceStreamSource final : public SimStreamSource {
 public:
  explicit SimDeviceStreamSource(SimDeviceRef device) : m_device(std::move(device)) {}

  // Copies everything the stream needs under one lock, so a picture is never drawn from half of a
  // change. For an absent camera only `present` is meaningful.
  SimPictureState Read() override {
    const auto lock = m_device.world->Lock();
    SimPictureState state;
    state.present = m_device.IsPresent();
    if (!state.present) return state;
    const SimDevice& device = m_device.Device();
    state.formats = device.formats;
    state.heldBy = device.heldBy;
    if (const SimProperty* brightness =
            device.FindProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness)) {
      state.hasBrightness = true;
      state.brightness = brightness->value;
      state.brightnessMinimum = brightness->minimum;
      state.brightnessMaximum = brightness->maximum;
      state.brightnessDefault = brightness->defaultValue;
    }
    for (const SimPin& pin : device.pins) {
      // The flip bit counts only on an output pin that can flip; the same bit on any other pin
      // does not mirror the picture.
      if (pin.direction == PINDIR_OUTPUT && pin.canFlip &&
          (pin.mode & VideoControlFlag_FlipHorizontal) != 0) {
        state.mirrored = true;
      }
    }
    return state;
  }

  // These are the device watchers, told when a camera comes, goes or changes its holder. Property
  // and pin writes do not call them; they show in the next Read.
  std::size_t Watch(std::function<void()> changed) override {
    return m_device.world->AddWatcher(std::move(changed));
  }
  void Unwatch(std::size_t id) override { m_device.world->RemoveWatcher(id); }

 private:
  SimDeviceRef m_device;
};

class SimFilter final : public RefCounted<IBaseFilter> {
 public:
  explicit SimFilter(SimDeviceRef device) : m_device(std::move(device)) {
    const auto lock = m_device.world->Lock();
    // Done before the pins are made, as each pin copies m_device whole, its handle included.
    m_events = m_device.world->Events().OpenHandle(m_device.index, m_device.plugging, m_device.world,
                                                   m_device.handle);
    const SimDevice& state = m_device.Device();
    // Made once, so that each enumeration hands out the same pin objects.
    for (std::size_t i = 0; i < state.pins.size(); ++i) {
      m_pins.push_back(MakeRef<SimPinObject>(m_device, i));
    }
  }

  RefPtr<IAMVideoProcAmp> QueryVideoProcAmp() override {
    const auto lock = m_device.world->Lock();
    // Asks what the camera is described as having, not whether it is plugged in; the control
    // object checks presence at each call.
    if (!m_device.Device().hasVideoProcAmp) return nullptr;
    return MakeRef<SimPropertyControl<IAMVideoProcAmp>>(m_device, PropertyInterface::VideoProcAmp);
  }
  RefPtr<IAMCameraControl> QueryCameraControl() override {
    const auto lock = m_device.world->Lock();
    if (!m_device.Device().hasCameraControl) return nullptr;
    return MakeRef<SimPropertyControl<IAMCameraControl>>(m_device,
                                                         PropertyInterface::CameraControl);
  }
  RefPtr<IAMVideoControl> QueryVideoControl() override {
    const auto lock = m_device.world->Lock();
    if (!m_device.Device().hasVideoControl) return nullptr;
    return MakeRef<SimVideoControl>(m_device);
  }
  // Given even when the camera has no such controls; its list is then empty.
  RefPtr<IExtraControls> QueryExtraControls() override {
    return MakeRef<SimExtraControls>(m_device);
  }
  Status EnumPins(RefPtr<IEnumPins>& pins) override {
    const auto lock = m_device.world->Lock();
    pins = nullptr;
    if (!m_device.Device().hasPins) return StatusNotSupported;
    // A new enumerator each time, so callers do not disturb one another's position.
    pins = MakeRef<ListEnumPins>(m_pins);
    return StatusOk;
  }
  RefPtr<IControlEvents> QueryControlEvents() override { return m_events; }
  // Each call makes a separate stream with a source of its own. The source holds the world, so the
  // stream can outlive the filter.
  RefPtr<IVideoStream> QueryVideoStream() override {
    return MakeSimStream(std::make_shared<SimDeviceStreamSource>(m_device));
  }

 private:
  SimDeviceRef m_device;
  RefPtr<IControlEvents> m_events;
  std::vector<RefPtr<IPin>> m_pins;
};

class SimMoniker final : public RefCounted<IMoniker> {
 public:
  explicit SimMoniker(SimDeviceRef device) : m_device(std::move(device)) {}

  Status ReadFriendlyName(std::u16string& name) override {
    return ReadText(&SimDevice::friendlyName, name);
  }
  Status GetDisplayName(std::u16string& name) override {
    return ReadText(&SimDevice::displayName, name);
  }
  bool IsVirtualDevice() override {
    const auto lock = m_device.world->Lock();
    return m_device.Device().isVirtual;
  }
  Status BindToObject(RefPtr<IBaseFilter>& filter) override {
    const auto lock = m_device.world->Lock();
    filter = nullptr;
    if (!m_device.IsPresent()) return StatusDeviceGone;
    if (m_device.Device().failBind) return StatusFail;
    filter = MakeRef<SimFilter>(m_device);
    return StatusOk;
  }

 private:
  // One reader for both names, chosen by member pointer. A name missing from the description gives
  // StatusFail, while one that is present but empty is returned as it is.
  Status ReadText(std::optional<std::u16string> SimDevice::*field, std::u16string& out) const {
    const auto lock = m_device.world->Lock();
    if (!m_device.IsPresent()) return StatusDeviceGone;
    const std::optional<std::u16string>& text = m_device.Device().*field;
    if (!text) return StatusFail;
    out = *text;
    return StatusOk;
  }

  SimDeviceRef m_device;
};

class SimCreateDevEnum final : public RefCounted<ICreateDevEnum> {
 public:
  explicit SimCreateDevEnum(std::shared_ptr<SimWorld> world) : m_world(std::move(world)) {}
  Status CreateClassEnumerator(DeviceCategory category, RefPtr<IEnumMoniker>& devices,
                               std::uint32_t /*flags*/) override {
    const auto lock = m_world->Lock();
    devices = nullptr;
    // Another category is answered like an empty one: no enumerator and StatusFalse, which is not
    // an error.
    if (category != DeviceCategory::VideoInput) return StatusFalse;
    std::vector<RefPtr<IMoniker>> monikers;
    for (std::size_t i = 0; i < m_world->State().devices.size(); ++i) {
      // The plugging count is fixed here, which ties the moniker and all that is bound from it to
      // this one connection of the camera.
      if (m_world->IsPresent(i)) monikers.push_back(MakeRef<SimMoniker>(SimDeviceRef{m_world, i, m_world->Plugging(i)}));
    }
    if (monikers.empty()) return StatusFalse;
    devices = MakeRef<ListEnumMoniker>(std::move(monikers));
    return StatusOk;
  }

 private:
  std::shared_ptr<SimWorld> m_world;
};

}  // namespace

// `description` is copied into the world rather than moved, because it is needed again below as
// the first reading of the file.
SimCameraBackend::SimCameraBackend(SimDescription description, platform::Clock* clock,
                                   std::string statePath, std::string descriptionPath)
    : m_world(std::make_shared<SimWorld>(description, clock, std::move(statePath))),
      m_descriptionPath(std::move(descriptionPath)) {
  // Written before the paths are compared, since `equivalent` can only match files that exist, and
  // before the watch starts, so this write is not taken for a change.
  m_world->SaveState();
  if (!m_descriptionPath.empty()) {
    std::error_code ignored;
    const std::string state = m_world->StatePath();
    // Equal paths, or different paths to one file, such as through a link. An error in the
    // comparison counts as two different files.
    const bool stateIsFile =
        !state.empty() && (state == m_descriptionPath ||
                           std::filesystem::equivalent(state, m_descriptionPath, ignored));
    // Set before the watch starts, so that the first change has a reading to be compared with.
    m_world->SetFileReading(std::move(description), stateIsFile);
    m_file = WatchDescriptionFile(m_world, m_descriptionPath);
  }
}

SimCameraBackend::~SimCameraBackend() = default;

const SimDescription& SimCameraBackend::State() const { return m_world->State(); }

// The live state itself: a change made through it raises no event, and reaches the state file with
// the next save.
SimDescription& SimCameraBackend::EditState() { return m_world->State(); }

const std::vector<SimWrite>& SimCameraBackend::Writes() const { return m_world->Writes(); }

void SimCameraBackend::ClearWrites() { m_world->Writes().clear(); }

void SimCameraBackend::DropWriteLog() { m_world->DropWriteLog(); }

void SimCameraBackend::Unplug(std::size_t device) {
  if (m_world->SetPlugged(device, false, nullptr)) m_world->TellWatchers();
}

// Plugs the camera in with the values it had when it was taken out; the overload below replaces
// them.
void SimCameraBackend::Replug(std::size_t device) {
  if (m_world->SetPlugged(device, true, nullptr)) m_world->TellWatchers();
}

void SimCameraBackend::Replug(std::size_t device, const SimDevice& fresh) {
  if (m_world->SetPlugged(device, true, &fresh)) m_world->TellWatchers();
}

bool SimCameraBackend::AddDevice(SimDevice device) {
  if (!m_world->Add(std::move(device))) return false;
  m_world->TellWatchers();
  return true;
}

void SimCameraBackend::ApplyPresence(const SimDescription& now) {
  if (m_world->ApplyPresence(now)) m_world->TellWatchers();
}

namespace {

// Tells the world's watchers while it lives.
class SimDeviceWatcher final : public DeviceWatcher {
 public:
  SimDeviceWatcher(std::shared_ptr<SimWorld> world, DeviceChangeCallback changed)
      : m_world(std::move(world)) {
    m_id = m_world->AddWatcher(std::move(changed));
  }
  // Waits for a round of calls in progress, so the callback is not used after this returns.
  ~SimDeviceWatcher() override { m_world->RemoveWatcher(m_id); }

 private:
  std::shared_ptr<SimWorld> m_world;
  std::size_t m_id = 0;
};

// Reads all waiting events, even after the name was found, so that a burst of changes to the file
// leads to one reload.
bool NamesChanged(int fd, const std::string& name) {
  bool named = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The descriptor does not block, so an empty queue ends the loop here with an error.
    if (got <= 0) return named;
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // The kernel pads the name with zero bytes and `len` counts them, so the text is cut at the
      // first zero before comparing.
      if (event->len > 0 && name == std::string_view(event->name, strnlen(event->name, event->len))) {
        named = true;
      }
      // Events vary in length: a 16-byte header with a name field of 16 puts the next one 32 bytes
      // on.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

std::unique_ptr<DeviceWatcher> SimCameraBackend::WatchDescriptionFile(
    std::shared_ptr<SimWorld> world, const std::string& descriptionPath) {
  const std::filesystem::path path(descriptionPath);
  std::filesystem::path folder = path.parent_path();
  // A bare file name has no parent path; its folder is the current one.
  if (folder.empty()) folder = ".";
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Without a watch the backend still works; the file's changes are just not followed.
  if (fd < 0) return nullptr;
  // The folder, not the file: a file renamed over the old one is a new file.
  if (::inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    ::close(fd);
    return nullptr;
  }
  // The callback keeps the world alive for as long as the watch may run. It holds the file's bare
  // name to match events and the full path to read.
  return DescriptorWatcher::Start(
      {fd},
      [world = std::move(world), name = path.filename().string(), full = descriptionPath](int readable) {
        if (!NamesChanged(readable, name)) return;
        std::vector<char> bytes;
        // The backend's own saves also raise events when the state goes to this file. They are
        // recognised here, or each save would come back as a change.
        if (platform::ReadWholeFile(full, kMaxDescriptionBytes, bytes) != platform::FileReadOutcome::Read ||
            world->IsOwnText(std::string_view(bytes.data(), bytes.size()))) {
          return;
        }
        SimDescription now;
        // A file with a fault changes nothing.
        if (!LoadSimDescriptionFile(full, now, nullptr)) return;
        // ApplyFile raises the events for changed values itself; the watchers are told only when a
        // camera came, went or changed its holder.
        if (world->ApplyFile(now)) world->TellWatchers();
      },
      [fd] { ::close(fd); });
}

bool SimCameraBackend::ChangeAsOtherProgram(std::size_t device, const SimDevice& now) {
  return m_world->ChangeAsOtherProgram(device, now);
}

std::unique_ptr<DeviceWatcher> SimCameraBackend::WatchDevices(DeviceChangeCallback changed) {
  // An empty callback could not be called, so it is given no watcher.
  if (!changed) return nullptr;
  return std::make_unique<SimDeviceWatcher>(m_world, std::move(changed));
}

RefPtr<ICreateDevEnum> SimCameraBackend::NewDeviceEnumerator() {
  return MakeRef<SimCreateDevEnum>(m_world);
}

}  // namespace camera::sim
