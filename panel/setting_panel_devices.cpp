// Several cameras and cameras that come and go: the camera choice above the
// profiles, the disconnected state of a camera that was unplugged, and the
// panel again when it is back. The session finds, opens and reads them.
#include <algorithm>
#include <string>
#include <utility>

#include "panel/panel_controls.h"
#include "panel/setting_panel.h"
#include "platform/text.h"

namespace panel {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;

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
std::vector<std::u16string> ChoiceLabels(const std::vector<session::CameraChoice>& choices) {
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

void SettingPanel::OnCameraEvent(session::CameraEvent event) {
  switch (event) {
    case session::CameraEvent::Disconnected:
      ShowDisconnected();
      break;
    case session::CameraEvent::Shown:
      // Another camera's profiles follow; none of its entries is chosen.
      m_selectedProfile.clear();
      ShowConnectedAgain();
      break;
    case session::CameraEvent::Returned:
      ShowConnectedAgain();
      if (m_environment.cameraReturned) m_environment.cameraReturned(DeviceId());
      break;
  }
}

void SettingPanel::ShowDisconnected() {
  if (m_disconnectedShown) return;
  m_disconnectedShown = true;
  for (const Row& row : m_rows) {
    skin::SetEnabled(row.label, 0);
    skin::SetEnabled(row.slider, 0);
    skin::SetEnabled(row.autoCheck, 0);
    skin::SetEnabled(row.valueBox, 0);
  }
  skin::SetEnabled(m_mirrorLabel, 0);
  m_more.SetUsable(false);
  for (std::size_t i = 0; i < m_toggles.size(); ++i) {
    m_toggleEnabled[i] = skin::IsEnabled(m_toggles[i]);
    skin::SetEnabled(m_toggles[i], 0);
  }
  m_saveEnabled = skin::IsEnabled(m_saveButton);
  skin::SetEnabled(m_saveButton, 0);
  skin::SetEnabled(m_combo, 0);
  skin::SetEnabled(m_deleteButton, 0);
}

void SettingPanel::ShowConnectedAgain() {
  if (m_disconnectedShown) {
    m_disconnectedShown = false;
    for (const Row& row : m_rows) skin::SetEnabled(row.label, 1);
    skin::SetEnabled(m_mirrorLabel, 1);
    for (std::size_t i = 0; i < m_toggles.size(); ++i) {
      // The mirror box follows the camera; the others what they were.
      if (i != static_cast<std::size_t>(Catalogue::kMirrorToggle)) {
        skin::SetEnabled(m_toggles[i], m_toggleEnabled[i]);
      }
    }
    skin::SetEnabled(m_saveButton, m_saveEnabled);
  }
  for (const Row& row : m_rows) ShowRow(row);
  ShowMirror();
  ShowExtras();
  UpdateProfileControls();
}

bool SettingPanel::ChooseCamera(int index) {
  const std::vector<session::CameraChoice>& choices = m_session->Cameras();
  if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) return false;
  m_session->ChooseCamera(choices[static_cast<std::size_t>(index)].deviceId);
  return true;
}

std::intptr_t SettingPanel::OnCameraSelChange(skin::Object* /*control*/, std::uint32_t code,
                                              const void* /*data*/) {
  if (code != skin::EventSelChange) return 0;
  ChooseCamera(skin::ComboGetSel(m_cameraCombo));
  return 1;
}

void SettingPanel::OnCamerasChanged() { RefreshCameraChoices(); }

void SettingPanel::RefreshCameraChoices() {
  const std::vector<session::CameraChoice>& choices = m_session->Cameras();
  const std::u16string_view shownId = m_session->DeviceId();
  const bool disconnected = m_session->IsDisconnected();
  int selected = -1;
  skin::ComboReset(m_cameraCombo);
  const std::vector<std::u16string> labels = ChoiceLabels(choices);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    skin::ComboAppendItem(m_cameraCombo, labels[i].c_str());
    if (!shownId.empty() && platform::EqualsNoCase(choices[i].deviceId, shownId)) {
      selected = static_cast<int>(i);
    }
  }
  // A camera that could not be opened leaves the shown one selected.
  skin::ComboSetSel(m_cameraCombo, selected);
  RefreshComboTips(m_cameraCombo, ComboTips::AllItems);

  // One camera that is there: the panel looks as it always did.
  const bool show = choices.size() > 1 || disconnected;
  if (show != m_cameraCardShown && m_cameraCard != nullptr) {
    m_cameraCardShown = show;
    const std::int32_t sign = show ? 1 : -1;
    MoveBy(m_profileCard, sign * m_withCamera.profileShift, 0);
    MoveBy(m_settingPane, sign * m_withCamera.paneShift, sign * m_withCamera.paneGrow);
    skin::SetVisible(m_cameraCard, show ? 1 : 0);
  }
  const bool stateShown = m_cameraState != nullptr && m_stateTextShown;
  if (disconnected != stateShown && m_cameraState != nullptr) {
    m_stateTextShown = disconnected;
    platform::Rect rect;
    if (skin::GetControlRect(m_cameraCombo, &rect)) {
      rect.right += disconnected ? -kStateTextWidth : kStateTextWidth;
      skin::SetControlRect(m_cameraCombo, rect);
    }
    skin::SetVisible(m_cameraState, disconnected ? 1 : 0);
  }
  skin::SetEnabled(m_cameraCombo, choices.empty() ? 0 : 1);
}

void SettingPanel::BindCameraChoice() {
  m_cameraCard = skin::FindControl(m_panel, controls::kCameraCard);
  m_cameraCombo = skin::FindControl(m_panel, controls::kCameraCombo);
  m_cameraState = skin::FindControl(m_panel, controls::kCameraState);
  m_profileCard = skin::FindControl(m_panel, controls::kProfileCard);
  m_settingPane = skin::FindControl(m_panel, controls::kSettingPane);
  skin::SetEventCallback(m_cameraCombo, CameraChoiceCallback, this);
  // The layout says where the profile card and the settings pane stand
  // while the camera card shows; they move by the difference, which a
  // resize keeps, since the places follow the same anchors.
  platform::Rect card;
  platform::Rect pane;
  platform::Rect cardWith;
  platform::Rect paneWith;
  if (skin::GetControlRect(m_profileCard, &card) &&
      skin::GetControlRect(skin::FindControl(m_panel, controls::kProfileCardWithCamera), &cardWith)) {
    m_withCamera.profileShift = cardWith.top - card.top;
  }
  if (skin::GetControlRect(m_settingPane, &pane) &&
      skin::GetControlRect(skin::FindControl(m_panel, controls::kSettingPaneWithCamera), &paneWith)) {
    m_withCamera.paneShift = paneWith.top - pane.top;
    m_withCamera.paneGrow = (paneWith.bottom - pane.bottom) - m_withCamera.paneShift;
  }
}

}  // namespace panel
