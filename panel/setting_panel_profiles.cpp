// The profile commands of the panel: the combo box of the camera's
// profiles, applying an entry, saving under a new name, deleting, and their
// pop-up dialogs. The session does the work; the panel shows its results.
#include <algorithm>
#include <string>
#include <utility>

#include "panel/panel_controls.h"
#include "panel/setting_panel.h"
#include "platform/text.h"
#include "profiles/profile_list.h"
#include "skin/window.h"

namespace panel {
namespace {

// Turns clicks and combo box selections into session calls, and shows the outcomes the session
// hands to callbacks. m_selectedProfile carries the chosen name across refills of the combo box:
// code that wants an entry selected stores its name, and FillProfileCombo finds its index again.
// The pop-ups share m_activePopup, which holds one reference to the window. A result callback gets
// the panel back from its context, reads what it needs from the window, closes it and only then
// goes on, because the next step may open another pop-up.
void SetPopupText(skin::Window* popup, const char* name, const std::u16string& text) {
  skin::SetText(skin::FindControl(skin::GetRootContainer(popup), name), text.c_str());
}

}  // namespace

// Takes a reference to the new window before giving up the old one, so passing the window already
// held cannot drop its last reference in between. Null just clears the field.
void SettingPanel::SetActivePopup(skin::Window* window) {
  if (window != nullptr) skin::Tsi0Retain(static_cast<skin::Object*>(window));
  skin::Window* previous = std::exchange(m_activePopup, window);
  if (previous != nullptr) skin::Tsi0Release(static_cast<skin::Object*>(previous));
}

void SettingPanel::CloseActivePopup() {
  // The field is emptied before the window closes, so a nested call finds null and returns. The
  // reference taken in SetActivePopup is released last and covers the CloseWindow call.
  skin::Window* window = std::exchange(m_activePopup, nullptr);
  if (window == nullptr) return;
  skin::CloseWindow(window);
  skin::Tsi0Release(static_cast<skin::Object*>(window));
}

// Opens a dialog and makes it the active pop-up. The result arrives later through the callback,
// whose context is this panel, so callers can still fill in texts after the return. Without a
// popupPosition hook the descriptor keeps its own default position.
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
  descriptor.dragControl = controls::kDialogDrag;
  descriptor.closeButton = controls::kDialogClose;
  descriptor.last = 1;
  skin::Window* window = skin::OpenDialog(m_app, descriptor);
  SetActivePopup(window);
  return window;
}

// Returns an empty string when nothing is selected, which callers use as "no profile".
std::u16string SettingPanel::SelectedProfileName() const {
  const int selected = skin::ComboGetSel(m_combo);
  if (selected < 0) return {};
  char16_t name[ComboTextUnits] = {};
  skin::ComboGetItemText(m_combo, selected, static_cast<int>(ComboTextUnits), name);
  return std::u16string(platform::BufferText(name, ComboTextUnits));
}

// Rebuilds the list from the session and restores the selection by name, ignoring case, since
// indexes shift when profiles come and go.
void SettingPanel::FillProfileCombo() {
  skin::ComboReset(m_combo);
  int selected = -1;
  for (const profiles::CameraProfile& profile : m_session->Profiles()) {
    const std::u16string name(profiles::ProfileNameText(profile));
    if (!m_selectedProfile.empty() && platform::EqualsNoCase(name, m_selectedProfile)) {
      // The count before the append is the index this entry is about to get: with two entries
      // already listed, a match on the third gives 2.
      selected = skin::ComboCount(m_combo);
    }
    skin::ComboAppendItem(m_combo, name.c_str());
  }
  // Listing applies nothing: the controls keep what the camera reported.
  skin::ComboSetSel(m_combo, selected);
  // A remembered name that is no longer listed is forgotten, so a later refill does not select it
  // by surprise.
  if (selected < 0) m_selectedProfile.clear();
  UpdateProfileControls();
}

void SettingPanel::SelectProfile(std::u16string_view name) {
  m_selectedProfile = std::u16string(name);
  FillProfileCombo();
}

void SettingPanel::OnProfilesChanged() { FillProfileCombo(); }

// Handles a selection made in the combo box. Unlike ApplyProfileEntry, it asks the session to
// remember the profile. With no entry selected, the stored name becomes empty and nothing is
// applied.
std::intptr_t SettingPanel::OnProfileSelChange(skin::Object* /*control*/, std::uint32_t code,
                                               const void* /*data*/) {
  if (code != skin::EventSelChange || !m_session->Interfaces().videoProcAmp) return 0;
  const int index = skin::ComboGetSel(m_combo);
  m_selectedProfile = SelectedProfileName();
  if (index >= 0 && index < skin::ComboCount(m_combo)) {
    // The reset unticks the Auto boxes and enables sliders from the ranges last read. It has to
    // precede the apply, or it would wipe row states that the apply had already brought up to
    // date.
    ResetControlStates();
    m_session->ApplyListedProfile(m_selectedProfile, session::Remember::Yes);
  }
  UpdateProfileControls();
  RefreshComboTips(m_combo, ComboTips::SelectedOnly);
  return 1;
}

// Applies the entry at an index without changing the selection or the remembered profile. Returns
// false for an index outside the list, including the -1 of an empty selection, and for an entry
// without text.
bool SettingPanel::ApplyProfileEntry(int index) {
  if (index < 0 || index >= skin::ComboCount(m_combo)) return false;
  char16_t name[ComboTextUnits] = {};
  skin::ComboGetItemText(m_combo, index, static_cast<int>(ComboTextUnits), name);
  if (name[0] == u'\0') return false;
  ResetControlStates();
  return m_session->ApplyListedProfile(platform::BufferText(name, ComboTextUnits), session::Remember::No);
}

void SettingPanel::ApplyRememberedProfile() {
  m_session->RestoreRememberedProfile([this](const session::RestoreOutcome& outcome) {
    // Other outcomes leave the combo box as it is. The callback captures this panel, which must
    // still exist when the session calls it.
    if (outcome.result == session::RestoreOutcome::Result::Applied) OnProfileRestored(outcome.name);
  });
}

// Only selects the name: the session has applied the profile by now, so applying it here would
// repeat the writes.
void SettingPanel::OnProfileRestored(std::u16string_view name) {
  SelectProfile(name);
  RefreshComboTips(m_combo, ComboTips::SelectedOnly);
}

// Derives the enabled state of the combo box and both buttons from the list, the selection and the
// session. While the camera is disconnected it changes nothing. Call it after a change to one of
// these, as the controls do not follow by themselves.
void SettingPanel::UpdateProfileControls() {
  if (m_session->IsDisconnected()) return;
  bool selected = false;
  if (m_combo != nullptr) {
    skin::SetEnabled(m_combo, skin::ComboCount(m_combo) > 0 ? 1 : 0);
    selected = skin::ComboGetSel(m_combo) != -1;
  }
  const bool saving = m_session->IsSaving();
  // Deleting needs a selected entry and no save under way; without a combo box, selected stays
  // false and the button is disabled.
  skin::SetEnabled(m_deleteButton, selected && !saving ? 1 : 0);
  // A save on its way to the file is not asked for again.
  if (m_session->HasCamera()) skin::SetEnabled(m_saveButton, saving ? 0 : 1);
}

std::intptr_t SettingPanel::OnSaveClicked(skin::Object* /*control*/, std::uint32_t code,
                                          const void* /*data*/) {
  if (code != skin::EventClick) return 0;
  const std::u16string selected = SelectedProfileName();
  skin::Window* dialog =
      OpenPopup(ProfileNameLayoutFile, controls::kNameOk, controls::kNameCancel, &SettingPanel::OnProfileNameResult);
  // The dialog starts with the selected profile's name, passed through ToProfileName, or else with
  // the proposed text from the UI strings. With neither, the edit box starts empty.
  const std::u16string proposal =
      !selected.empty() ? std::u16string(profiles::ToProfileName(selected))
                        : (m_environment.uiString ? m_environment.uiString(TextProposedName)
                                                  : std::u16string());
  SetPopupText(dialog, controls::kNameEdit, proposal);
  return 1;
}

std::int32_t SettingPanel::OnProfileNameResult(void* context, std::int32_t result) {
  SettingPanel* panel = FromContext(context);
  if (panel == nullptr) return 1;
  if (result == 1) {
    std::fill(std::begin(panel->m_nameBuffer), std::end(panel->m_nameBuffer), u'\0');
    skin::Object* edit =
        skin::FindControl(skin::GetRootContainer(panel->m_activePopup), controls::kNameEdit);
    // The text is copied into the panel's own buffer while the dialog is open, because the edit
    // control belongs to the window closed next.
    skin::GetText(edit, static_cast<int>(NameBufferUnits), panel->m_nameBuffer);
    // Closing comes before saving: SaveProfileIfNew may show a message, which becomes the active
    // pop-up, and a later close would hit that message instead of this dialog.
    panel->CloseActivePopup();
    panel->SaveProfileIfNew(panel->m_nameBuffer);
  } else {
    panel->CloseActivePopup();
  }
  return 1;
}

// Both buttons lead to ClosePopup, which ignores the result, so the answer has no effect beyond
// closing the box.
void SettingPanel::ShowMessage(int text) {
  skin::Window* box =
      OpenPopup(MessageBoxLayoutFile, controls::kMessageYes, controls::kMessageNo, &SettingPanel::ClosePopup);
  SetPopupText(box, controls::kMessage,
               m_environment.uiString ? m_environment.uiString(text) : std::u16string());
}

void SettingPanel::SaveProfileIfNew(const char16_t* name) {
  // A name already in the combo box is refused here without asking the session. Names missing from
  // the list are checked again by the session, whose NameTaken outcome shows the same message.
  if (skin::ComboFindExact(m_combo, -1, name) != -1) {
    ShowMessage(TextNameAlreadyListed);
    return;
  }
  // The window's rule: a name the camera has a profile of is refused, also
  // one another program stored since the list was read.
  m_session->SaveProfile(platform::BufferText(name, NameBufferUnits), session::SaveRule::KeepStored,
                         [this](const session::SaveOutcome& outcome) { OnSaved(outcome); });
  // If the save is still running, this disables Save and Delete; OnSaved calls it again to bring
  // them back.
  UpdateProfileControls();
}

void SettingPanel::OnSaved(const session::SaveOutcome& outcome) {
  // The combo box comes back into view first, whatever the outcome, so no result leaves the
  // waiting note standing.
  ShowSaving(false);
  switch (outcome.result) {
    case session::SaveOutcome::Result::Saved:
    case session::SaveOutcome::Result::Replaced:
      // The new entry is first and selected; the settings are not applied
      // again, since they are the settings just stored.
      if (!outcome.list.empty()) SelectProfile(profiles::ProfileNameText(outcome.list.front()));
      RefreshComboTips(m_combo, ComboTips::AllItems);
      break;
    case session::SaveOutcome::Result::NameTaken:
      ShowMessage(TextNameAlreadyListed);
      break;
    case session::SaveOutcome::Result::Failed:
      // A name the store refused is not listed: it would look saved.
      ShowSaveFailure(outcome.failure);
      break;
  }
  UpdateProfileControls();
}

void SettingPanel::OnSaveWaiting() { ShowSaving(true); }

void SettingPanel::ShowSaving(bool waiting) {
  // The note takes the combo box's place while it shows.
  if (m_saveState == nullptr) return;
  skin::SetVisible(m_saveState, waiting ? 1 : 0);
  skin::SetVisible(m_combo, waiting ? 0 : 1);
}

// Shows a general failure line with the reason for it on the next line. It opens no box when there
// are no UI strings to fill it.
void SettingPanel::ShowSaveFailure(profiles::StoreFailure failure) {
  int reason = 0;
  switch (failure) {
    case profiles::StoreFailure::None:
    case profiles::StoreFailure::Refused:
      return;  // a name of blanks only was never a save
    case profiles::StoreFailure::FolderNotWritable: reason = TextFolderNotWritable; break;
    case profiles::StoreFailure::NotAFile: reason = TextNotAFile; break;
    case profiles::StoreFailure::DiskFull: reason = TextDiskFull; break;
    case profiles::StoreFailure::LockTimedOut: reason = TextLockTimedOut; break;
    case profiles::StoreFailure::LockUnusable: reason = TextLockUnusable; break;
    case profiles::StoreFailure::NotReadable: reason = TextFolderNotReadable; break;
    case profiles::StoreFailure::Other: reason = TextWriteFailed; break;
  }
  if (!m_environment.uiString) return;
  // No second button is registered, because the No control is hidden below.
  skin::Window* box = OpenPopup(MessageBoxLayoutFile, controls::kMessageYes, nullptr, &SettingPanel::ClosePopup);
  if (box == nullptr) return;
  SetPopupText(box, controls::kMessage,
               m_environment.uiString(TextSaveFailed) + u"\n" + m_environment.uiString(reason));
  // A message, not a question: one OK button where the box's last one is.
  skin::Object* root = skin::GetRootContainer(box);
  skin::Object* yes = skin::FindControl(root, controls::kMessageYes);
  skin::Object* no = skin::FindControl(root, controls::kMessageNo);
  platform::Rect place;
  // Yes moves to the place of No. If that place cannot be read, Yes stays where the layout put it.
  if (no != nullptr && skin::GetControlRect(no, &place)) skin::SetControlRect(yes, place);
  skin::SetVisible(no, 0);
  skin::SetText(yes, m_environment.uiString(TextOk).c_str());
}

// Only asks the question; the deletion starts in OnDeleteConfirmResult, on result 1.
std::intptr_t SettingPanel::OnDeleteClicked(skin::Object* /*control*/, std::uint32_t code,
                                            const void* /*data*/) {
  if (code != skin::EventClick) return 0;
  skin::Window* box = OpenPopup(MessageBoxLayoutFile, controls::kMessageYes, controls::kMessageNo,
                                &SettingPanel::OnDeleteConfirmResult);
  SetPopupText(box, controls::kMessage,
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
  const int index = skin::ComboGetSel(m_combo);
  const std::u16string name = SelectedProfileName();
  if (index < 0 || name.empty()) return;
  // The index is captured by value because the combo box is refilled before the answer has been
  // dealt with.
  m_session->DeleteProfile(name, [this, index](const session::DeleteOutcome& outcome) {
    // The entry that moved into the deleted one's place is selected and
    // applied; after the last entry the new last one is.
    const int count = static_cast<int>(outcome.list.size());
    // With index 1 and three entries left, next is 1, the entry that moved up. With index 3 and
    // three left, it is 2, the new last one. With none left it is -1, which clears the selection
    // and applies nothing.
    const int next = std::min(index, count - 1);
    m_selectedProfile =
        next >= 0 ? std::u16string(profiles::ProfileNameText(outcome.list[static_cast<std::size_t>(next)]))
                  : std::u16string();
    FillProfileCombo();
    // Uses the index the refill selected, not next, as the refill looks the name up in the
    // session's own list. If it was not found, the index is -1 and ApplyProfileEntry refuses it.
    if (next >= 0) ApplyProfileEntry(skin::ComboGetSel(m_combo));
    UpdateProfileControls();
    RefreshComboTips(m_combo, ComboTips::AllItems);
  });
}

// Result callback for boxes whose answer does not matter; it closes the active pop-up if the
// context still yields a panel.
std::int32_t SettingPanel::ClosePopup(void* context, std::int32_t /*result*/) {
  if (SettingPanel* panel = FromContext(context)) panel->CloseActivePopup();
  return 1;
}

}  // namespace panel
