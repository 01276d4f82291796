#include "keeper/camera_source.h"

#include <algorithm>
#include <map>

#include "camera/camera_property_catalogue.h"
#include "camera/control_events.h"
#include "camera/extra_controls.h"
#include "session/bound_camera.h"
#include "session/camera_list.h"

namespace keeper {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;
using profiles::LastSetting;
constexpr std::int32_t kAuto = camera::VideoProcAmp_Flags_Auto;
constexpr std::int32_t kManual = camera::VideoProcAmp_Flags_Manual;
constexpr std::int32_t kFlipBit = camera::VideoControlFlag_FlipHorizontal;

// A control the keeper keeps: one a person sets to a value and the camera
// forgets, not a button, nor one that is only read.
bool IsKeptControl(const camera::ExtraControlInfo& control) {
  return camera::IsShownType(control.type) && control.type != camera::ExtraControlType::Button && !control.readOnly &&
         !control.writeOnly;
}

class FilterCamera final : public KeptCamera {
 public:
  explicit FilterCamera(camera::RefPtr<camera::IBaseFilter> filter) : m_filter(std::move(filter)) {
    m_videoProcAmp = m_filter->QueryVideoProcAmp();
    m_cameraControl = m_filter->QueryCameraControl();
    m_videoControl = m_filter->QueryVideoControl();
    m_extras = m_filter->QueryExtraControls();
    m_events = m_filter->QueryControlEvents();
    if (m_extras) {
      std::vector<camera::ExtraControlInfo> controls;
      if (camera::Succeeded(m_extras->ListControls(controls))) {
        for (const camera::ExtraControlInfo& control : controls) {
          if (IsKeptControl(control)) m_extraIds[camera::ExtraControlKey(control.name)] = control.id;
        }
      }
    }
    if (!m_events) return;
    for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
      if (Interface(row) != nullptr) m_events->SubscribeProperty(Catalogue::Row(row).interface, Catalogue::Row(row).propertyId);
    }
    m_events->SubscribeMirror();
    for (const auto& [key, id] : m_extraIds) m_events->SubscribeControl(id);
  }

  int Descriptor() override { return m_events ? m_events->Descriptor() : -1; }
  short PollEvents() override { return m_events ? m_events->PollEvents() : 0; }

  bool TakeChanges(std::vector<ObservedChange>& changes) override {
    if (!m_events) return true;
    for (;;) {
      camera::ControlEvent event;
      const camera::Status status = m_events->Next(event);
      if (status == camera::StatusDeviceGone) return false;
      if (status != camera::StatusOk) return true;
      if (std::optional<LastSetting> setting = Translate(event)) {
        changes.push_back(ObservedChange{std::move(*setting), event.monotonicNs / 1000000});
      }
    }
  }

  std::optional<LastSetting> Read(const std::string& key) override {
    if (key == profiles::MirrorSettingKey) {
      std::optional<LastSetting> mirror;
      ForEachFlipPin([&](camera::IPin& pin) {
        std::int32_t mode = 0;
        if (camera::Failed(m_videoControl->GetMode(&pin, mode))) return;
        const bool on = (mode & kFlipBit) != 0;
        if (!mirror || on) mirror = LastSetting{key, false, on ? 1 : 0};
      });
      return mirror;
    }
    if (const int row = profiles::RowOfSettingKey(key); row >= 0) return ReadRow(row, key);
    const auto extra = m_extraIds.find(key);
    if (extra == m_extraIds.end()) return std::nullopt;
    camera::ExtraControlState state;
    if (camera::Failed(m_extras->GetState(extra->second, state)) || !state.valueRead) return std::nullopt;
    return LastSetting{key, false, state.value};
  }

  camera::Status Write(const LastSetting& setting) override {
    if (setting.key == profiles::MirrorSettingKey) {
      camera::Status result = camera::StatusNotSupported;
      ForEachFlipPin([&](camera::IPin& pin) {
        std::int32_t mode = 0;
        if (camera::Failed(m_videoControl->GetMode(&pin, mode))) return;
        mode = setting.value != 0 ? (mode | kFlipBit) : (mode & ~kFlipBit);
        const camera::Status status = m_videoControl->SetMode(&pin, mode);
        if (result == camera::StatusNotSupported || camera::Failed(status)) result = status;
      });
      return result;
    }
    if (const int row = profiles::RowOfSettingKey(setting.key); row >= 0) {
      camera::IPropertyControl* control = Interface(row);
      if (control == nullptr) return camera::StatusNotSupported;
      const std::int32_t property = Catalogue::Row(row).propertyId;
      std::int32_t value = setting.value, flags = 0, minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
      if (camera::Failed(control->GetRange(property, minimum, maximum, step, defaultValue, caps))) {
        return camera::StatusNotSupported;
      }
      if (setting.automatic) {
        if ((caps & kAuto) == 0) return camera::StatusNotSupported;
        control->Get(property, value, flags);
        return control->Set(property, value, kAuto);
      }
      if ((caps & kManual) == 0) return camera::StatusNotSupported;
      return control->Set(property, std::clamp(setting.value, minimum, maximum), kManual);
    }
    const auto extra = m_extraIds.find(setting.key);
    if (extra == m_extraIds.end()) return camera::StatusNotSupported;
    return m_extras->SetValue(extra->second, setting.value);
  }

 private:
  camera::IPropertyControl* Interface(int row) const {
    if (Catalogue::Row(row).interface == camera::PropertyInterface::VideoProcAmp) return m_videoProcAmp.Get();
    return m_cameraControl.Get();
  }

  std::optional<LastSetting> ReadRow(int row, const std::string& key) {
    camera::IPropertyControl* control = Interface(row);
    if (control == nullptr) return std::nullopt;
    const std::int32_t property = Catalogue::Row(row).propertyId;
    std::int32_t minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0, value = 0, flags = 0;
    if (camera::Failed(control->GetRange(property, minimum, maximum, step, defaultValue, caps)) ||
        camera::Failed(control->Get(property, value, flags))) {
      return std::nullopt;
    }
    if ((flags & kAuto) != 0) return LastSetting{key, true, 0};
    return LastSetting{key, false, value};
  }

  // What an event says another handle set; none for everything else.
  std::optional<LastSetting> Translate(const camera::ControlEvent& event) {
    using camera::ControlTarget;
    if (event.initial || (event.changes & camera::ControlChange_Value) == 0) return std::nullopt;
    // A value that moves with its flags follows a change of its automatic
    // mode (or of another control); one the driver marks inactive or
    // read-only is the camera's own doing.
    if ((event.changes & camera::ControlChange_Flags) != 0 ||
        (event.flags & (camera::ControlFlag_Inactive | camera::ControlFlag_ReadOnly)) != 0) {
      return std::nullopt;
    }
    const auto value = static_cast<std::int32_t>(event.value);
    switch (event.target) {
      case ControlTarget::PropertyValue: {
        const int row = session::BoundCamera::RowOf(event);
        if (row < 0) return std::nullopt;
        const std::string key = profiles::RowSettingKey(row);
        // A camera in automatic mode moves its own value.
        const std::optional<LastSetting> now = ReadRow(row, key);
        if (now && now->automatic) return std::nullopt;
        return LastSetting{key, false, value};
      }
      case ControlTarget::PropertyMode: {
        const int row = session::BoundCamera::RowOf(event);
        if (row < 0) return std::nullopt;
        const std::string key = profiles::RowSettingKey(row);
        if ((value & kAuto) != 0) return LastSetting{key, true, 0};
        return ReadRow(row, key);
      }
      case ControlTarget::Mirror:
        return LastSetting{profiles::MirrorSettingKey, false, value != 0 ? 1 : 0};
      case ControlTarget::Control:
        for (const auto& [key, id] : m_extraIds) {
          if (id == event.controlId) return LastSetting{key, false, value};
        }
        return std::nullopt;
    }
    return std::nullopt;
  }

  template <typename Visit>
  void ForEachFlipPin(Visit&& visit) {
    if (!m_videoControl) return;
    camera::RefPtr<camera::IEnumPins> pins;
    if (camera::Failed(m_filter->EnumPins(pins)) || !pins) return;
    pins->Reset();
    for (;;) {
      camera::RefPtr<camera::IPin> pin;
      if (pins->Next(pin) != camera::StatusOk || !pin) return;
      camera::PinDirection direction = camera::PINDIR_INPUT;
      std::int32_t caps = 0;
      if (camera::Failed(pin->QueryDirection(direction)) || direction != camera::PINDIR_OUTPUT) continue;
      if (camera::Failed(m_videoControl->GetCaps(pin.Get(), caps)) || (caps & kFlipBit) == 0) continue;
      visit(*pin);
    }
  }

  camera::RefPtr<camera::IBaseFilter> m_filter;
  camera::RefPtr<camera::IAMVideoProcAmp> m_videoProcAmp;
  camera::RefPtr<camera::IAMCameraControl> m_cameraControl;
  camera::RefPtr<camera::IAMVideoControl> m_videoControl;
  camera::RefPtr<camera::IExtraControls> m_extras;
  camera::RefPtr<camera::IControlEvents> m_events;
  std::map<std::string, std::uint32_t> m_extraIds;  // key -> driver id
};

class BackendCameraSource final : public CameraSource {
 public:
  explicit BackendCameraSource(camera::CameraBackend& backend) : m_backend(backend) {}

  std::vector<CameraInfo> List() override {
    std::vector<CameraInfo> cameras;
    m_monikers.clear();
    for (const session::CameraEntry& entry : session::ListCameras(m_backend)) {
      if (entry.isCaptureDriver || entry.node.empty() || !entry.moniker) continue;
      m_monikers[entry.node] = entry.moniker;
      cameras.push_back(CameraInfo{entry.node, entry.deviceId, entry.name, entry.isVirtual});
    }
    return cameras;
  }

  std::vector<UnopenedCamera> ListUnopened() override {
    std::vector<UnopenedCamera> unopened;
    for (const camera::UnopenedDevice& device : m_backend.ListUnopenedDevices()) {
      unopened.push_back(UnopenedCamera{device.node, device.status});
    }
    return unopened;
  }

  std::unique_ptr<KeptCamera> Open(const CameraInfo& camera, camera::Status& status) override {
    const auto moniker = m_monikers.find(camera.node);
    if (moniker == m_monikers.end()) {
      status = camera::StatusDeviceGone;
      return nullptr;
    }
    camera::RefPtr<camera::IBaseFilter> filter;
    status = moniker->second->BindToObject(filter);
    if (camera::Failed(status) || !filter) {
      if (camera::Succeeded(status)) status = camera::StatusFail;
      return nullptr;
    }
    return std::make_unique<FilterCamera>(std::move(filter));
  }

 private:
  camera::CameraBackend& m_backend;
  std::map<std::string, camera::RefPtr<camera::IMoniker>> m_monikers;
};

}  // namespace

std::unique_ptr<CameraSource> MakeCameraSource(camera::CameraBackend& backend) {
  return std::make_unique<BackendCameraSource>(backend);
}

std::unique_ptr<KeptCamera> MakeKeptCamera(camera::RefPtr<camera::IBaseFilter> filter) {
  if (!filter) return nullptr;
  return std::make_unique<FilterCamera>(std::move(filter));
}

}  // namespace keeper
