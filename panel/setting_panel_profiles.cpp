// The profile commands of the panel: the combo box of the camera's
// profiles, applying an entry, saving under a new name with the trim to
// MaxProfilesPerCamera, deleting, and their pop-up dialogs.
#include <algorithm>
#include <string>
#include <utility>

#include "panel/profile_transfer.h"
#include "panel/setting_panel.h"
#include "platform/text.h"
#include "profiles/camera_memory.h"
#include "profiles/profile_list.h"
#include "profiles/profile_store.h"
#include "skin/window.h"

namespace panel {
namespace {

void SetPopupText(skin::Window* popup, const char* name, const std::u16string& text) {
  skin::SetText(skin::FindControl(skin::GetRootContainer(popup), name), text.c_str());
}

}  // namespace

void SettingPanel::SetActivePopup(skin::Window* window) {
  if (window != nullptr) skin::Tsi0Retain(static_cast<skin::Object*>(window));
  skin::Window* previous = std::exchange(m_activePopup, window);
  if (previous != nullptr) skin::Tsi0Release(static_cast<skin::Object*>(previous));
}

void SettingPanel::CloseActivePopup() {
  skin::Window* window = std::exchange(m_activePopup, nullptr);
  if (window == nullptr) return;
  skin::CloseWindow(window);
  skin::Tsi0Release(static_cast<skin::Object*>(window));
}

skin::Window* SettingPanel::OpenPopup(const char16_t* layout, const char* firstButton,
                                      const char* secondButton,
                                      skin::DialogResultCallback callback) {
  skin::DialogDescriptor descriptor;
  descriptor.modal = 1;
  descriptor.layoutFile = layout;
  descriptor.resultCallback = callback;
  descriptor.context = this;
  if (m_environment.popupPosition) {
    const platform::Point position = m_environment.popupPosition(m_mainWindow);
    descriptor.x = position.x;
    descriptor.y = position.y;
  }
  descriptor.firstButton = firstButton;
  descriptor.secondButton = secondButton;
  descriptor.dragControl = "vcata";
  descriptor.closeButton = "butn_Close";
  descriptor.last = 1;
  skin::Window* window = skin::OpenDialog(m_app, descriptor);
  SetActivePopup(window);
  return window;
}

void SettingPanel::FillProfileCombo() {
  skin::ComboReset(m_combo);
  for (const profiles::CameraProfile& profile :
       profiles::ListCameraProfiles(m_environment.services, DeviceId())) {
    const std::u16string name(profiles::ProfileNameText(profile));
    skin::ComboAppendItem(m_combo, name.c_str());
  }
  // Listing applies nothing: the controls keep what the camera reported.
  skin::ComboSetSel(m_combo, -1);
  UpdateProfileControls();
}

std::intptr_t SettingPanel::OnProfileSelChange(skin::Object* /*control*/, std::uint32_t code,
                                               const void* /*data*/) {
  if (code != skin::EventSelChange || !m_videoProcAmp) return 0;
  const int index = skin::ComboGetSel(m_combo);
  if (ApplyProfileEntry(index)) RememberProfileEntry(index);
  UpdateProfileControls();
  RefreshComboTips(m_combo, ComboTips::SelectedOnly);
  return 1;
}

bool SettingPanel::ApplyProfileEntry(int index) {
  if (index < 0 || index >= skin::ComboCount(m_combo)) return false;
  char16_t name[ComboTextUnits] = {};
  skin::ComboGetItemText(m_combo, index, static_cast<int>(ComboTextUnits), name);
  if (name[0] == u'\0') return false;
  ResetControlStates();
  profiles::CameraProfile profile{};
  const bool found = profiles::FindProfile(m_environment.services, DeviceId(),
                                           platform::BufferText(name, ComboTextUnits), profile);
  if (found) ApplyProfile(*this, profile);
  PostRefresh();
  return found;
}

void SettingPanel::RememberProfileEntry(int index) {
  char16_t name[ComboTextUnits] = {};
  skin::ComboGetItemText(m_combo, index, static_cast<int>(ComboTextUnits), name);
  const std::u16string text(platform::BufferText(name, ComboTextUnits));
  const std::u16string camera(DeviceId());
  // The memory is a convenience: a file that cannot be written changes
  // nothing the user sees.
  profiles::UpdateCameraMemory(m_environment.services,
                               [&](profiles::CameraMemory& memory) { memory.SetLastProfile(camera, text); });
}

void SettingPanel::ForgetProfile(std::u16string_view name) {
  const std::u16string text(name);
  const std::u16string camera(DeviceId());
  profiles::UpdateCameraMemory(m_environment.services,
                               [&](profiles::CameraMemory& memory) { memory.ForgetLastProfile(camera, text); });
}

bool SettingPanel::ApplyRememberedProfile() {
  if (!m_videoProcAmp) return false;
  const std::u16string name = profiles::ReadCameraMemory(m_environment.services).LastProfile(DeviceId());
  if (name.empty()) return false;
  for (int index = 0; index < skin::ComboCount(m_combo); ++index) {
    char16_t entry[ComboTextUnits] = {};
    skin::ComboGetItemText(m_combo, index, static_cast<int>(ComboTextUnits), entry);
    if (!platform::EqualsNoCase(platform::BufferText(entry, ComboTextUnits), name)) continue;
    if (!ApplyProfileEntry(index)) return false;
    skin::ComboSetSel(m_combo, index);
    UpdateProfileControls();
    RefreshComboTips(m_combo, ComboTips::SelectedOnly);
    return true;
  }
  return false;
}

void SettingPanel::UpdateProfileControls() {
  bool selected = false;
  if (m_combo != nullptr) {
    skin::SetEnabled(m_combo, skin::ComboCount(m_combo) > 0 ? 1 : 0);
    selected = skin::ComboGetSel(m_combo) != -1;
  }
  skin::SetEnabled(m_deleteButton, selected ? 1 : 0);
}

std::intptr_t SettingPanel::OnSaveClicked(skin::Object* /*control*/, std::uint32_t code,
                                          const void* /*data*/) {
  if (code != skin::EventClick) return 0;
  const bool selected = skin::ComboGetSel(m_combo) != -1;
  profiles::CameraProfile current{};
  CaptureProfile(*this, current);
  skin::Window* dialog =
      OpenPopup(ProfileNameLayoutFile, "butn_OK", "butn_Cancel", &SettingPanel::OnProfileNameResult);
  const std::u16string proposal =
      selected ? std::u16string(profiles::ProfileNameText(current))
               : (m_environment.uiString ? m_environment.uiString(TextProposedName)
                                         : std::u16string());
  SetPopupText(dialog, "cedt_profilename", proposal);
  return 1;
}

std::int32_t SettingPanel::OnProfileNameResult(void* context, std::int32_t result) {
  SettingPanel* panel = FromContext(context);
  if (panel == nullptr) return 1;
  if (result == 1) {
    std::fill(std::begin(panel->m_nameBuffer), std::end(panel->m_nameBuffer), u'\0');
    skin::Object* edit =
        skin::FindControl(skin::GetRootContainer(panel->m_activePopup), "cedt_profilename");
    skin::GetText(edit, static_cast<int>(NameBufferUnits), panel->m_nameBuffer);
    panel->CloseActivePopup();
    panel->SaveProfileIfNew(panel->m_nameBuffer);
  } else {
    panel->CloseActivePopup();
  }
  return 1;
}

void SettingPanel::SaveProfileIfNew(const char16_t* name) {
  if (skin::ComboFindExact(m_combo, -1, name) == -1) {
    SaveNewProfile(name);
    return;
  }
  skin::Window* box =
      OpenPopup(MessageBoxLayoutFile, "butn_Yes", "butn_No", &SettingPanel::ClosePopup);
  SetPopupText(box, "view_message",
               m_environment.uiString ? m_environment.uiString(TextNameAlreadyListed)
                                      : std::u16string());
}

void SettingPanel::SaveNewProfile(const char16_t* name) {
  const std::u16string_view nameText = platform::BufferText(name, NameBufferUnits);
  profiles::CameraProfile profile{};
  CaptureProfile(*this, profile);
  profiles::SetDevVidPid(profile, DeviceId());
  profiles::SetProfileName(profile, nameText);
  bool saved = false;
  profiles::StoreFailure failure = profiles::StoreFailure::None;
  {
    profiles::ProfileStore store(m_environment.services);
    saved = store.SaveProfile(profile);
    failure = store.LastFailure();
  }
  // A name the store refused is not listed: it would look saved, and the
  // trim below would delete a stored profile to make room for it.
  if (!saved) {
    ShowSaveFailure(failure);
    return;
  }

  const std::u16string listed(profiles::ProfileNameText(profile));
  skin::ComboAddItem(m_combo, 0, listed.c_str());
  skin::ComboSetSel(m_combo, 0);
  RefreshComboTips(m_combo, ComboTips::AllItems);
  RememberProfileEntry(0);

  const int count = skin::ComboCount(m_combo);
  for (int index = count - 1; index >= MaxProfilesPerCamera; --index) {
    profiles::CameraProfile trimmed{};
    profiles::SetDevVidPid(trimmed, DeviceId());
    skin::ComboGetItemText(m_combo, index, static_cast<int>(profiles::ProfileNameUnits),
                           trimmed.ProfileName);
    skin::ComboDeleteItem(m_combo, index);
    profiles::ProfileStore store(m_environment.services);
    store.DeleteProfile(trimmed);
  }
  UpdateProfileControls();
}

void SettingPanel::ShowSaveFailure(profiles::StoreFailure failure) {
  int reason = 0;
  switch (failure) {
    case profiles::StoreFailure::None:
    case profiles::StoreFailure::Refused:
      return;  // a name of blanks only was never a save
    case profiles::StoreFailure::FolderNotWritable: reason = TextFolderNotWritable; break;
    case profiles::StoreFailure::NotAFile: reason = TextNotAFile; break;
    case profiles::StoreFailure::DiskFull: reason = TextDiskFull; break;
    case profiles::StoreFailure::LockTimedOut:
    case profiles::StoreFailure::LockUnusable:
    case profiles::StoreFailure::NotReadable:
    case profiles::StoreFailure::Other: reason = TextWriteFailed; break;
  }
  if (!m_environment.uiString) return;
  skin::Window* box = OpenPopup(MessageBoxLayoutFile, "butn_Yes", nullptr, &SettingPanel::ClosePopup);
  if (box == nullptr) return;
  SetPopupText(box, "view_message",
               m_environment.uiString(TextSaveFailed) + u"\n" + m_environment.uiString(reason));
  // A message, not a question: one OK button where the box's last one is.
  skin::Object* root = skin::GetRootContainer(box);
  skin::Object* yes = skin::FindControl(root, "butn_Yes");
  skin::Object* no = skin::FindControl(root, "butn_No");
  platform::Rect place;
  if (no != nullptr && skin::GetControlRect(no, &place)) skin::SetControlRect(yes, place);
  skin::SetVisible(no, 0);
  skin::SetText(yes, m_environment.uiString(TextOk).c_str());
}

std::intptr_t SettingPanel::OnDeleteClicked(skin::Object* /*control*/, std::uint32_t code,
                                            const void* /*data*/) {
  if (code != skin::EventClick) return 0;
  skin::Window* box = OpenPopup(MessageBoxLayoutFile, "butn_Yes", "butn_No",
                                &SettingPanel::OnDeleteConfirmResult);
  SetPopupText(box, "view_message",
               m_environment.uiString ? m_environment.uiString(TextDeleteQuestion)
                                      : std::u16string());
  return 1;
}

std::int32_t SettingPanel::OnDeleteConfirmResult(void* context, std::int32_t result) {
  SettingPanel* panel = FromContext(context);
  if (panel == nullptr) return 1;
  panel->CloseActivePopup();
  if (result == 1) panel->DeleteSelectedProfile();
  return 1;
}

void SettingPanel::DeleteSelectedProfile() {
  profiles::CameraProfile profile{};
  CaptureProfile(*this, profile);
  {
    profiles::ProfileStore store(m_environment.services);
    store.DeleteProfile(profile);
  }
  ForgetProfile(profiles::ProfileNameText(profile));
  int index = skin::ComboGetSel(m_combo);
  skin::ComboDeleteItem(m_combo, index);
  if (index >= skin::ComboCount(m_combo)) index = skin::ComboCount(m_combo) - 1;
  skin::ComboSetSel(m_combo, index);
  if (index >= 0) ApplyProfileEntry(index);
  UpdateProfileControls();
  RefreshComboTips(m_combo, ComboTips::AllItems);
}

std::int32_t SettingPanel::ClosePopup(void* context, std::int32_t /*result*/) {
  if (SettingPanel* panel = FromContext(context)) panel->CloseActivePopup();
  return 1;
}

}  // namespace panel
