// Several cameras and cameras that come and go: the camera choice above the
// profiles, the user's choice kept for the next start, the disconnected
// state of a camera that was unplugged, and the refill when it is back.
#include <algorithm>
#include <string>
#include <utility>

#include "camera/camera_backend.h"
#include "panel/setting_panel.h"
#include "platform/text.h"
#include "profiles/chosen_camera_file.h"

namespace panel {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;

// How far the profile card and the rows move down while the camera choice
// is shown: the choice's card and the gap below it.
constexpr std::int32_t kCameraCardShift = 60;
// Room the disconnected text takes from the camera combo box.
constexpr std::int32_t kStateTextWidth = 200;

std::intptr_t CameraChoiceCallback(skin::Object* control, std::uint32_t code, const void* data,
                                   void* context) {
  if (SettingPanel* panel = SettingPanel::FromContext(context)) {
    return panel->OnCameraSelChange(control, code, data);
  }
  return 0;
}

void MoveBy(skin::Object* control, std::int32_t dy, std::int32_t grow) {
  platform::Rect rect;
  if (control == nullptr || !skin::GetControlRect(control, &rect)) return;
  rect.top += dy;
  rect.bottom += dy + grow;
  skin::SetControlRect(control, rect);
}

// Identical cameras have the same name; the second and later get their
// place among them: "HD USB Camera (2)".
std::vector<std::u16string> ChoiceLabels(const std::vector<SettingPanel::CameraChoice>& choices) {
  std::vector<std::u16string> labels;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    int same = 0;
    for (std::size_t j = 0; j < i; ++j) {
      if (choices[j].label == choices[i].label) ++same;
    }
    std::u16string label = choices[i].label;
    if (same > 0) label += u" (" + platform::Utf8ToUtf16(std::to_string(same + 1)) + u")";
    labels.push_back(std::move(label));
  }
  return labels;
}

}  // namespace

void SettingPanel::StartWatchingDevices() {
  if (m_deviceWatcher || m_environment.camera == nullptr) return;
  platform::WindowService* windows = m_environment.services.window;
  if (windows == nullptr || m_mainWindow == 0) return;
  m_changePosted->store(false);
  m_deviceWatcher = m_environment.camera->WatchDevices(
      [windows, window = m_mainWindow, posted = m_changePosted] {
        // One message for a burst: the panel reads the whole list anyway.
        if (!posted->exchange(true)) {
          windows->PostMessageFromAnyThread(window, platform::MsgDeviceChange, 0);
        }
      });
}

void SettingPanel::StopWatchingDevices() { m_deviceWatcher.reset(); }

void SettingPanel::ReleaseCameraInterfaces() {
  m_videoProcAmp = nullptr;
  m_cameraControl = nullptr;
  m_videoControl = nullptr;
  m_pinEnumerator = nullptr;
  m_captureFilter = nullptr;
  PostWriterInterfaces();
}

bool SettingPanel::ShownCameraAnswers() {
  // A camera unplugged and plugged in again between two looks at the list
  // is listed, but the interfaces held are those of the device that went.
  const auto lock = m_writer.Acquire();
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    camera::IPropertyControl* control = RowInterface(row);
    if (control == nullptr) continue;
    std::int32_t value = 0;
    std::int32_t mode = 0;
    if (control->Get(Catalogue::PropertyId(row), value, mode) == camera::StatusDeviceGone) {
      return false;
    }
  }
  return true;
}

void SettingPanel::OnDevicesChanged() {
  m_changePosted->store(false);
  if (m_environment.camera == nullptr || !m_cameraStarted) return;
  const std::vector<camera::CaptureDeviceEntry> devices =
      camera::ListCaptureDevices(*m_environment.camera);
  const std::u16string shownId(DeviceId());
  const auto shown = std::find_if(devices.begin(), devices.end(), [&](const auto& device) {
    return !shownId.empty() && platform::EqualsNoCase(device.deviceId, shownId);
  });

  if (m_captureFilter && (shown == devices.end() || !ShownCameraAnswers())) ShowDisconnected();
  if (m_disconnected && shown != devices.end()) {
    camera::RefPtr<camera::IBaseFilter> filter;
    if (camera::Succeeded(shown->moniker->BindToObject(filter)) && filter) {
      ShowCamera(std::move(filter), shown->deviceId);
      // A webcam that lost power is back at its defaults.
      ApplyRememberedProfile();
      if (m_environment.cameraReturned) m_environment.cameraReturned(DeviceId());
    }
  } else if (!m_captureFilter && !m_disconnected && !devices.empty()) {
    // The panel started without a camera: the first one plugged in is taken
    // by the same rule as at start.
    InitCameraControls();
    FillProfileCombo();
  }
  RefreshCameraChoices(devices);
}

void SettingPanel::ForgetPendingReadings() {
  // A reading still on its way is of the camera that went, or of the one
  // shown before: counted as edited, every row drops it when it arrives.
  for (std::uint32_t& count : m_edits.rows) ++count;
  ++m_edits.mirror;
}

void SettingPanel::ShowDisconnected() {
  if (m_disconnected) return;
  m_disconnected = true;
  ForgetPendingReadings();
  // Nothing more goes to the camera: the handlers test the interfaces.
  ReleaseCameraInterfaces();
  for (const RowControls& row : m_rows) {
    skin::SetEnabled(row.label, 0);
    skin::SetEnabled(row.slider, 0);
    skin::SetEnabled(row.autoCheck, 0);
    skin::SetEnabled(row.valueBox, 0);
  }
  skin::SetEnabled(m_mirrorLabel, 0);
  for (std::size_t i = 0; i < m_toggles.size(); ++i) {
    m_toggleEnabled[i] = skin::IsEnabled(m_toggles[i]);
    skin::SetEnabled(m_toggles[i], 0);
  }
  m_saveEnabled = skin::IsEnabled(m_saveButton);
  skin::SetEnabled(m_saveButton, 0);
  skin::SetEnabled(m_combo, 0);
  skin::SetEnabled(m_deleteButton, 0);
}

void SettingPanel::ShowCamera(camera::RefPtr<camera::IBaseFilter> filter,
                              std::u16string_view deviceId) {
  const bool wasDisconnected = m_disconnected;
  m_disconnected = false;
  ForgetPendingReadings();
  ReleaseCameraInterfaces();
  m_captureFilter = std::move(filter);
  platform::CopyText(m_deviceId, camera::kDeviceIdCapacity, deviceId);
  if (wasDisconnected) {
    for (const RowControls& row : m_rows) skin::SetEnabled(row.label, 1);
    skin::SetEnabled(m_mirrorLabel, 1);
    for (std::size_t i = 0; i < m_toggles.size(); ++i) {
      // The mirror box follows the camera; the others what they were.
      if (i != static_cast<std::size_t>(Catalogue::kMirrorToggle)) {
        skin::SetEnabled(m_toggles[i], m_toggleEnabled[i]);
      }
    }
    skin::SetEnabled(m_saveButton, m_saveEnabled);
  }
  InitCameraControls();
  FillProfileCombo();
}

bool SettingPanel::ChooseCamera(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_cameraChoices.size() ||
      m_environment.camera == nullptr) {
    return false;
  }
  const CameraChoice choice = m_cameraChoices[static_cast<std::size_t>(index)];
  const bool isShown = platform::EqualsNoCase(choice.deviceId, DeviceId());
  if (isShown && !m_disconnected) return true;
  for (const camera::CaptureDeviceEntry& device :
       camera::ListCaptureDevices(*m_environment.camera)) {
    if (device.deviceId.empty() || !platform::EqualsNoCase(device.deviceId, choice.deviceId)) {
      continue;
    }
    camera::RefPtr<camera::IBaseFilter> filter;
    if (camera::Failed(device.moniker->BindToObject(filter)) || !filter) return false;
    // Writes to the camera shown so far are made before its rows change.
    m_writer.Flush();
    ShowCamera(std::move(filter), device.deviceId);
    profiles::WriteChosenCamera(m_environment.services, device.deviceId);
    if (isShown) ApplyRememberedProfile();
    if (isShown && m_environment.cameraReturned) m_environment.cameraReturned(DeviceId());
    return true;
  }
  return false;
}

std::intptr_t SettingPanel::OnCameraSelChange(skin::Object* /*control*/, std::uint32_t code,
                                              const void* /*data*/) {
  if (code != skin::EventSelChange) return 0;
  ChooseCamera(skin::ComboGetSel(m_cameraCombo));
  // A camera that could not be opened leaves the shown one selected.
  RefreshCameraChoices(m_environment.camera != nullptr
                           ? camera::ListCaptureDevices(*m_environment.camera)
                           : std::vector<camera::CaptureDeviceEntry>{});
  return 1;
}

void SettingPanel::RefreshCameraChoices(const std::vector<camera::CaptureDeviceEntry>& devices) {
  m_cameraChoices.clear();
  const std::u16string shownId(DeviceId());
  bool shownListed = false;
  for (const camera::CaptureDeviceEntry& device : devices) {
    // Without a DeviceId a camera could not be found again.
    if (device.deviceId.empty()) continue;
    m_cameraChoices.push_back({device.deviceId, device.friendlyName, device.isVirtual, true});
    if (!shownId.empty() && platform::EqualsNoCase(device.deviceId, shownId)) shownListed = true;
  }
  if (!shownId.empty() && !shownListed && m_disconnected) {
    // The camera shown stays in its place among the choices while it is away.
    m_cameraChoices.push_back({shownId, m_shownLabel, false, false});
  }
  if (!shownId.empty() && shownListed) {
    for (const CameraChoice& choice : m_cameraChoices) {
      if (platform::EqualsNoCase(choice.deviceId, shownId)) m_shownLabel = choice.label;
    }
  }

  int selected = -1;
  skin::ComboReset(m_cameraCombo);
  const std::vector<std::u16string> labels = ChoiceLabels(m_cameraChoices);
  for (std::size_t i = 0; i < m_cameraChoices.size(); ++i) {
    skin::ComboAppendItem(m_cameraCombo, labels[i].c_str());
    if (!shownId.empty() && platform::EqualsNoCase(m_cameraChoices[i].deviceId, shownId)) {
      selected = static_cast<int>(i);
    }
  }
  skin::ComboSetSel(m_cameraCombo, selected);
  RefreshComboTips(m_cameraCombo, ComboTips::AllItems);

  // One camera that is there: the panel looks as it always did.
  const bool show = m_cameraChoices.size() > 1 || m_disconnected;
  if (show != m_cameraCardShown && m_cameraCard != nullptr) {
    m_cameraCardShown = show;
    const std::int32_t shift = show ? kCameraCardShift : -kCameraCardShift;
    MoveBy(m_profileCard, shift, 0);
    MoveBy(m_settingPane, shift, -shift);
    skin::SetVisible(m_cameraCard, show ? 1 : 0);
  }
  const bool stateShown = m_cameraState != nullptr && m_stateTextShown;
  if (m_disconnected != stateShown && m_cameraState != nullptr) {
    m_stateTextShown = m_disconnected;
    platform::Rect rect;
    if (skin::GetControlRect(m_cameraCombo, &rect)) {
      rect.right += m_disconnected ? -kStateTextWidth : kStateTextWidth;
      skin::SetControlRect(m_cameraCombo, rect);
    }
    skin::SetVisible(m_cameraState, m_disconnected ? 1 : 0);
  }
  skin::SetEnabled(m_cameraCombo, m_cameraChoices.empty() ? 0 : 1);
}

void SettingPanel::BindCameraChoice() {
  m_cameraCard = skin::FindControl(m_panel, "cata_Camera");
  m_cameraCombo = skin::FindControl(m_panel, "comb_Camera");
  m_cameraState = skin::FindControl(m_panel, "view_CameraState");
  m_profileCard = skin::FindControl(m_panel, "cata_Current");
  m_settingPane = skin::FindControl(m_panel, "scpn_setting");
  m_saveButton = skin::FindControl(m_panel, "butn_save");
  skin::SetEventCallback(m_cameraCombo, CameraChoiceCallback, this);
}

std::u16string SettingPanel::PreferredCamera() const {
  return profiles::ReadChosenCamera(m_environment.services);
}

}  // namespace panel
