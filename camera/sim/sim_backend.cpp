#include "camera/sim/sim_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "camera/list_enumerator.h"
#include "platform/clock.h"

namespace camera::sim {

class SimWorld {
 public:
  SimWorld(SimDescription description, platform::Clock* clock, std::string statePath)
      : m_state(std::move(description)),
        m_unplugged(m_state.devices.size(), false),
        m_clock(clock),
        m_statePath(std::move(statePath)) {}

  SimDescription& State() { return m_state; }
  std::vector<SimWrite>& Writes() { return m_writes; }
  SimDevice& Device(std::size_t index) { return m_state.devices[index]; }
  bool IsPresent(std::size_t index) const {
    return index < m_unplugged.size() && !m_unplugged[index];
  }
  void Unplug(std::size_t index) {
    if (index < m_unplugged.size()) m_unplugged[index] = true;
  }

  // A slow camera holds up the caller for real: the point is to see whether
  // the program stays responsive.
  void WaitForWrite(std::size_t device) {
    const std::uint32_t latency = Device(device).latencyMs;
    if (latency != 0 && m_clock != nullptr) m_clock->Sleep(latency);
  }

  Status Record(SimWrite write) {
    ++Device(write.device).writes;
    m_writes.push_back(write);
    SaveState();
    return write.status;
  }

  // Temporary file and rename, so a reader never sees half a state.
  void SaveState() const {
    if (m_statePath.empty()) return;
    const std::string text = FormatSimDescription(m_state);
    const std::string temporary = m_statePath + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t got = ::write(fd, text.data() + written, text.size() - written);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      written += static_cast<std::size_t>(got);
    }
    const bool ok = ::close(fd) == 0 && written == text.size();
    if (!ok || std::rename(temporary.c_str(), m_statePath.c_str()) != 0) {
      ::unlink(temporary.c_str());
    }
  }

 private:
  SimDescription m_state;
  std::vector<bool> m_unplugged;
  std::vector<SimWrite> m_writes;
  platform::Clock* m_clock;
  std::string m_statePath;
};

namespace {

constexpr std::int32_t kFlagAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kFlagManual = VideoProcAmp_Flags_Manual;

// What one device's objects share.
struct SimDeviceRef {
  std::shared_ptr<SimWorld> world;
  std::size_t index;

  SimDevice& Device() const { return world->Device(index); }
  bool IsPresent() const { return world->IsPresent(index); }
};

template <typename Interface>
class SimPropertyControl final : public RefCounted<Interface> {
 public:
  SimPropertyControl(SimDeviceRef device, PropertyInterface interface)
      : m_device(std::move(device)), m_interface(interface) {}

  Status GetRange(std::int32_t property, std::int32_t& minimum, std::int32_t& maximum,
                  std::int32_t& step, std::int32_t& defaultValue,
                  std::int32_t& capsFlags) override {
    if (!m_device.IsPresent()) return StatusDeviceGone;
    const SimProperty* found = m_device.Device().FindProperty(m_interface, property);
    if (found == nullptr) return StatusNotSupported;
    if (found->failRange) return StatusIoError;
    minimum = found->minimum;
    maximum = found->maximum;
    step = found->step;
    defaultValue = found->defaultValue;
    capsFlags = found->caps;
    return StatusOk;
  }

  Status Get(std::int32_t property, std::int32_t& value, std::int32_t& flags) override {
    if (!m_device.IsPresent()) return StatusDeviceGone;
    SimProperty* found = m_device.Device().FindProperty(m_interface, property);
    if (found == nullptr) return StatusNotSupported;
    if (found->failGet) return StatusIoError;
    if (found->drift != 0 && (found->mode & kFlagAuto) != 0) {
      Drift(*found);
      m_device.world->SaveState();
    }
    value = found->value;
    flags = found->mode;
    return StatusOk;
  }

  Status Set(std::int32_t property, std::int32_t value, std::int32_t flags) override {
    SimWrite write{SimWrite::Kind::Property, m_device.index, m_interface, property, value, flags,
                   StatusOk};
    if (!m_device.IsPresent()) {
      write.status = StatusDeviceGone;
      return m_device.world->Record(write);
    }
    m_device.world->WaitForWrite(m_device.index);
    write.status = Apply(m_device.Device().FindProperty(m_interface, property), value, flags);
    return m_device.world->Record(write);
  }

 private:
  static void Drift(SimProperty& property) {
    const std::int64_t moved = std::int64_t{property.value} + property.drift;
    if (moved > property.maximum || moved < property.minimum) {
      property.drift = -property.drift;
    }
    const std::int64_t next = std::int64_t{property.value} + property.drift;
    property.value = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(next, property.minimum, property.maximum));
  }

  // As the real backend: the automatic flag changes only the mode.
  static Status Apply(SimProperty* found, std::int32_t value, std::int32_t flags) {
    if (found == nullptr) return StatusNotSupported;
    if (found->failSet) return StatusIoError;
    if ((flags & kFlagAuto) != 0) {
      if ((found->caps & kFlagAuto) == 0) return StatusNotSupported;
      found->mode = kFlagAuto;
      return StatusOk;
    }
    if ((flags & kFlagManual) == 0) return StatusInvalidArgument;
    if ((found->caps & kFlagManual) == 0) return StatusNotSupported;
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
    direction = Pin().direction;
    return StatusOk;
  }

  const SimDeviceRef& DeviceRef() const { return m_device; }
  std::size_t Index() const { return m_pin; }
  SimPin& Pin() const { return m_device.Device().pins[m_pin]; }

 private:
  SimDeviceRef m_device;
  std::size_t m_pin;
};

class SimVideoControl final : public RefCounted<IAMVideoControl> {
 public:
  explicit SimVideoControl(SimDeviceRef device) : m_device(std::move(device)) {}

  Status GetCaps(IPin* pin, std::int32_t& caps) override {
    SimPinObject* own = OwnPin(pin);
    if (own == nullptr) return StatusInvalidArgument;
    if (!m_device.IsPresent()) return StatusDeviceGone;
    if (own->Pin().failGetCaps) return StatusIoError;
    caps = own->Pin().canFlip ? VideoControlFlag_FlipHorizontal : 0;
    return StatusOk;
  }

  Status GetMode(IPin* pin, std::int32_t& mode) override {
    SimPinObject* own = OwnPin(pin);
    if (own == nullptr) return StatusInvalidArgument;
    if (!m_device.IsPresent()) return StatusDeviceGone;
    if (own->Pin().failGetMode) return StatusIoError;
    mode = own->Pin().mode;
    return StatusOk;
  }

  Status SetMode(IPin* pin, std::int32_t mode) override {
    SimPinObject* own = OwnPin(pin);
    if (own == nullptr) return StatusInvalidArgument;
    SimWrite write{SimWrite::Kind::PinMode, m_device.index, PropertyInterface::VideoProcAmp,
                   static_cast<std::int32_t>(own->Index()), mode, mode, StatusOk};
    if (!m_device.IsPresent()) {
      write.status = StatusDeviceGone;
      return m_device.world->Record(write);
    }
    m_device.world->WaitForWrite(m_device.index);
    SimPin& state = own->Pin();
    if (state.failSetMode) {
      write.status = StatusIoError;
    } else if ((mode & VideoControlFlag_FlipHorizontal) != 0 && !state.canFlip) {
      write.status = StatusNotSupported;
    } else {
      state.mode = mode;
    }
    return m_device.world->Record(write);
  }

 private:
  SimPinObject* OwnPin(IPin* pin) const {
    auto* own = dynamic_cast<SimPinObject*>(pin);
    const bool same = own != nullptr && own->DeviceRef().world == m_device.world &&
                      own->DeviceRef().index == m_device.index;
    return same ? own : nullptr;
  }

  SimDeviceRef m_device;
};

class SimFilter final : public RefCounted<IBaseFilter> {
 public:
  explicit SimFilter(SimDeviceRef device) : m_device(std::move(device)) {
    const SimDevice& state = m_device.Device();
    for (std::size_t i = 0; i < state.pins.size(); ++i) {
      m_pins.push_back(MakeRef<SimPinObject>(m_device, i));
    }
  }

  RefPtr<IAMVideoProcAmp> QueryVideoProcAmp() override {
    if (!m_device.Device().hasVideoProcAmp) return nullptr;
    return MakeRef<SimPropertyControl<IAMVideoProcAmp>>(m_device, PropertyInterface::VideoProcAmp);
  }
  RefPtr<IAMCameraControl> QueryCameraControl() override {
    if (!m_device.Device().hasCameraControl) return nullptr;
    return MakeRef<SimPropertyControl<IAMCameraControl>>(m_device,
                                                         PropertyInterface::CameraControl);
  }
  RefPtr<IAMVideoControl> QueryVideoControl() override {
    if (!m_device.Device().hasVideoControl) return nullptr;
    return MakeRef<SimVideoControl>(m_device);
  }
  Status EnumPins(RefPtr<IEnumPins>& pins) override {
    pins = nullptr;
    if (!m_device.Device().hasPins) return StatusNotSupported;
    pins = MakeRef<ListEnumPins>(m_pins);
    return StatusOk;
  }

 private:
  SimDeviceRef m_device;
  std::vector<RefPtr<IPin>> m_pins;
};

class SimMoniker final : public RefCounted<IMoniker> {
 public:
  explicit SimMoniker(SimDeviceRef device) : m_device(std::move(device)) {}

  Status ReadFriendlyName(std::u16string& name) override {
    return ReadText(m_device.Device().friendlyName, name);
  }
  Status GetDisplayName(std::u16string& name) override {
    return ReadText(m_device.Device().displayName, name);
  }
  Status BindToObject(RefPtr<IBaseFilter>& filter) override {
    filter = nullptr;
    if (!m_device.IsPresent()) return StatusDeviceGone;
    if (m_device.Device().failBind) return StatusFail;
    filter = MakeRef<SimFilter>(m_device);
    return StatusOk;
  }

 private:
  Status ReadText(const std::optional<std::u16string>& text, std::u16string& out) const {
    if (!m_device.IsPresent()) return StatusDeviceGone;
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
    devices = nullptr;
    if (category != DeviceCategory::VideoInput) return StatusFalse;
    std::vector<RefPtr<IMoniker>> monikers;
    for (std::size_t i = 0; i < m_world->State().devices.size(); ++i) {
      if (m_world->IsPresent(i)) monikers.push_back(MakeRef<SimMoniker>(SimDeviceRef{m_world, i}));
    }
    if (monikers.empty()) return StatusFalse;
    devices = MakeRef<ListEnumMoniker>(std::move(monikers));
    return StatusOk;
  }

 private:
  std::shared_ptr<SimWorld> m_world;
};

}  // namespace

SimCameraBackend::SimCameraBackend(SimDescription description, platform::Clock* clock,
                                   std::string statePath)
    : m_world(std::make_shared<SimWorld>(std::move(description), clock, std::move(statePath))) {
  m_world->SaveState();
}

SimCameraBackend::~SimCameraBackend() = default;

const SimDescription& SimCameraBackend::State() const { return m_world->State(); }

SimDescription& SimCameraBackend::EditState() { return m_world->State(); }

const std::vector<SimWrite>& SimCameraBackend::Writes() const { return m_world->Writes(); }

void SimCameraBackend::ClearWrites() { m_world->Writes().clear(); }

void SimCameraBackend::Unplug(std::size_t device) { m_world->Unplug(device); }

RefPtr<ICreateDevEnum> SimCameraBackend::NewDeviceEnumerator() {
  return MakeRef<SimCreateDevEnum>(m_world);
}

}  // namespace camera::sim
