/*
 * Connects the keeper to the camera library. BackendCameraSource lists the cameras and remembers
 * the moniker of each by its node, so List has to run before Open can find one. Open binds that
 * moniker to a filter and wraps it in a FilterCamera, which reads and writes settings by key and
 * turns the filter's control events into changes. Read and Write route a key in the same order:
 * the mirror, then the catalogue's rows, then the extra controls by driver id.
 */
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

// A control the keeper keeps: one a person sets to a value and the camera
// forgets, not a button, nor one that is only read.
bool IsKeptControl(const camera::ExtraControlInfo& control) {
  return camera::IsShownType(control.type) && control.type != camera::ExtraControlType::Button && !control.readOnly &&
         !control.writeOnly;
}

// The keeper's handle on one camera: the session's BoundCamera for reads
// and writes, and a subscription of its own to the controls it keeps.
class FilterCamera final : public KeptCamera {
 public:
  // The filter is passed to m_camera without a move, because the next initializer still calls
  // through it.
  explicit FilterCamera(camera::RefPtr<camera::IBaseFilter> filter)
      : m_camera(filter), m_events(filter->QueryControlEvents()) {
    for (const camera::ExtraControlInfo& control : m_camera.ReadExtras()) {
      // Settings name an extra control by key while the driver wants its id, so the pairs are
      // gathered once here for reads, writes and events alike.
      if (IsKeptControl(control)) m_extraIds[camera::ExtraControlKey(control.name)] = control.id;
    }
    // Without an event source the camera can still be read and written; Descriptor then gives -1
    // and TakeChanges reports no changes, not a lost device.
    if (!m_events) return;
    for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
      if (m_camera.Row(row) != nullptr) m_events->SubscribeProperty(Catalogue::Row(row).interface, Catalogue::Row(row).propertyId);
    }
    m_events->SubscribeMirror();
    for (const auto& [key, id] : m_extraIds) m_events->SubscribeControl(id);
  }

  int Descriptor() override { return m_events ? m_events->Descriptor() : -1; }
  short PollEvents() override { return m_events ? m_events->PollEvents() : 0; }

  // Drains the waiting events. False means the device is gone; any other status but StatusOk ends
  // the loop as an empty queue would. Changes appended before a loss stay in the vector, so the
  // caller decides what becomes of them.
  bool TakeChanges(std::vector<ObservedChange>& changes) override {
    if (!m_events) return true;
    for (;;) {
      camera::ControlEvent event;
      const camera::Status status = m_events->Next(event);
      if (status == camera::StatusDeviceGone) return false;
      if (status != camera::StatusOk) return true;
      if (std::optional<LastSetting> setting = Translate(event)) {
        // Event times come in nanoseconds and are cut to whole milliseconds, the unit of the
        // change rules: 1234567890 becomes 1234.
        changes.push_back(ObservedChange{std::move(*setting), event.monotonicNs / 1000000});
      }
    }
  }

  std::optional<LastSetting> Read(const std::string& key) override {
    if (key == profiles::MirrorSettingKey) {
      const session::MirrorReading mirror = m_camera.ReadMirror();
      if (!mirror.readable) return std::nullopt;
      return LastSetting{key, false, mirror.on ? 1 : 0};
    }
    if (const int row = profiles::RowOfSettingKey(key); row >= 0) return ReadRow(row, key);
    const auto extra = m_extraIds.find(key);
    if (extra == m_extraIds.end()) return std::nullopt;
    const std::optional<std::int32_t> value = m_camera.ReadExtraValue(extra->second);
    if (!value) return std::nullopt;
    return LastSetting{key, false, *value};
  }

  camera::Status Write(const LastSetting& setting) override {
    if (setting.key == profiles::MirrorSettingKey) return m_camera.SetMirror(setting.value != 0);
    if (const int row = profiles::RowOfSettingKey(setting.key); row >= 0) {
      camera::IPropertyControl* control = m_camera.Row(row);
      if (control == nullptr) return camera::StatusNotSupported;
      const std::int32_t property = Catalogue::Row(row).propertyId;
      std::int32_t value = setting.value, flags = 0, minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
      // The range is asked for at each write, since both the bounds and the supported modes come
      // from it; a control that cannot tell its range is not written.
      if (camera::Failed(control->GetRange(property, minimum, maximum, step, defaultValue, caps))) {
        return camera::StatusNotSupported;
      }
      if (setting.automatic) {
        if ((caps & kAuto) == 0) return camera::StatusNotSupported;
        // Set takes a value along with the mode, so the control's current value is fetched to go
        // with the automatic flag.
        control->Get(property, value, flags);
        return control->Set(property, value, kAuto);
      }
      if ((caps & kManual) == 0) return camera::StatusNotSupported;
      // A setting outside the camera's range goes to the nearest bound: 300 on a range of 0 to 255
      // is written as 255.
      return control->Set(property, std::clamp(setting.value, minimum, maximum), kManual);
    }
    const auto extra = m_extraIds.find(setting.key);
    if (extra == m_extraIds.end()) return camera::StatusNotSupported;
    return m_camera.SetExtra(extra->second, setting.value);
  }

 private:
  std::optional<LastSetting> ReadRow(int row, const std::string& key) {
    const session::RowReading reading = m_camera.ReadRow(row);
    if (!reading.read) return std::nullopt;
    // The value is left at 0 in automatic mode, so the setting does not carry whatever number the
    // camera had chosen at that moment.
    if (reading.IsAuto()) return LastSetting{key, true, 0};
    return LastSetting{key, false, reading.value};
  }

  // What an event says another handle set; none for everything else.
  std::optional<LastSetting> Translate(const camera::ControlEvent& event) {
    using camera::ControlTarget;
    // An initial event tells the present state, not a change, and an event without the value flag
    // holds no new value to keep.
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
        // The mode is read now, not taken from the event, so a control that has gone automatic
        // since then is passed over too.
        if (now && now->automatic) return std::nullopt;
        return LastSetting{key, false, value};
      }
      case ControlTarget::PropertyMode: {
        const int row = session::BoundCamera::RowOf(event);
        if (row < 0) return std::nullopt;
        const std::string key = profiles::RowSettingKey(row);
        // The event's value holds the mode's flags here. When automatic mode is switched off, the
        // number the control now stands at has to be read from the camera.
        if ((value & kAuto) != 0) return LastSetting{key, true, 0};
        return ReadRow(row, key);
      }
      case ControlTarget::Mirror:
        return LastSetting{profiles::MirrorSettingKey, false, value != 0 ? 1 : 0};
      case ControlTarget::Control:
        // The map is ordered by key but the event carries only the driver id, so the entries are
        // searched one by one. Ids of controls that are not kept give no setting.
        for (const auto& [key, id] : m_extraIds) {
          if (id == event.controlId) return LastSetting{key, false, value};
        }
        return std::nullopt;
    }
    return std::nullopt;
  }

  session::BoundCamera m_camera;
  camera::RefPtr<camera::IControlEvents> m_events;
  std::map<std::string, std::uint32_t> m_extraIds;  // key -> driver id
};

class BackendCameraSource final : public CameraSource {
 public:
  explicit BackendCameraSource(camera::CameraBackend& backend) : m_backend(backend) {}

  std::vector<CameraInfo> List() override {
    std::vector<CameraInfo> cameras;
    // Monikers of the previous listing are dropped first, so opening a camera that has since
    // vanished from the list ends in StatusDeviceGone.
    m_monikers.clear();
    for (const session::CameraEntry& entry : session::ListCameras(m_backend)) {
      // A camera needs a node, which is its key here, and a moniker to be opened by; entries
      // without them are not reported.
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
      // A bind that succeeds but yields no filter becomes a failure, so a null return never leaves
      // a success status behind.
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
