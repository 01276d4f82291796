// The webcam setting panel: its layout inside the main window and the
// binding of every control to the camera session, which it shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "panel/more_section.h"
#include "panel/panel_environment.h"
#include "platform/types.h"
#include "profiles/profile_store.h"
#include "session/camera_session.h"
#include "skin/toolkit.h"
#include "skin/window_drag.h"

namespace panel {

inline constexpr char16_t PanelLayoutFile[] = u"WebcamSetting_Panel.aui";
inline constexpr char16_t ProfileNameLayoutFile[] = u"ProfileName.aui";
inline constexpr char16_t MessageBoxLayoutFile[] = u"MessageBox.aui";

// The camera needs a moment after its interfaces are taken before it
// answers property reads reliably.
inline constexpr std::uint32_t CameraSettleMilliseconds = 200;

inline constexpr int MaxProfilesPerCamera = profiles::MaxProfilesPerCamera;
inline constexpr std::size_t NameBufferUnits = 260;
inline constexpr std::size_t ComboTextUnits = 260;

// Interface texts (GetUiString numbers).
inline constexpr int TextNameAlreadyListed = 23;
inline constexpr int TextDeleteQuestion = 24;
inline constexpr int TextProposedName = 25;
inline constexpr int TextCameraLabel = 143;
inline constexpr int TextCameraDisconnected = 144;
inline constexpr int TextSaveFailed = 26;
inline constexpr int TextFolderNotWritable = 27;
inline constexpr int TextNotAFile = 28;
inline constexpr int TextDiskFull = 29;
inline constexpr int TextWriteFailed = 30;
inline constexpr int TextSaveWaiting = 145;  // the layout's note while a save waits for a lock
inline constexpr int TextLockTimedOut = 146;
inline constexpr int TextLockUnusable = 180;
inline constexpr int TextFolderNotReadable = 181;
inline constexpr int TextOk = 104;

inline constexpr int EventMapRows = 7;

// Whether the combo box's hint texts are renewed for the selected entry
// only or for every item as well.
enum class ComboTips { SelectedOnly, AllItems };

class SettingPanel final : private session::SessionListener {
 public:
  // The controls of one catalogue row; the row is their callbacks' context.
  struct Row {
    SettingPanel* panel = nullptr;
    int index = 0;
    skin::Object* label = nullptr;
    skin::Object* slider = nullptr;
    skin::Object* autoCheck = nullptr;
    skin::Object* valueBox = nullptr;
  };

  // Keeps a reference on `host` for the panel's lifetime.
  SettingPanel(skin::Application* app, skin::Object* host, PanelEnvironment environment);
  ~SettingPanel() override;
  SettingPanel(const SettingPanel&) = delete;
  SettingPanel& operator=(const SettingPanel&) = delete;

  // Builds the layout, starts the session (the first fill waits for the
  // camera) and shows what it reports from then on.
  void Open();
  void Close();

  // ---- Construction and binding ----
  void BuildPanel();
  void BindDragCallbacks();
  std::intptr_t OnPanelDrag(skin::Object* control, std::uint32_t code, const void* data,
                            platform::NativeWindow window);
  void RefreshComboTips(skin::Object* combo, ComboTips tips);

  // ---- The rows and toggles ----
  std::intptr_t OnAutoCheckClicked(Row& row, std::uint32_t code);
  // `data`: the slider's position (skin::SliderEventData).
  std::intptr_t OnSliderChanged(Row& row, std::uint32_t code, const void* data);
  std::intptr_t OnMirrorClicked(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnLedClicked(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnVideoOffClicked(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t RestoreDefaults(skin::Object* control, std::uint32_t code, const void* data);
  // The enabled states derived again from the capabilities last read, with
  // every Auto box unticked (as before a profile is applied).
  void ResetControlStates();

  // ---- Several cameras, and cameras that come and go ----
  std::intptr_t OnCameraSelChange(skin::Object* control, std::uint32_t code, const void* data);
  // Asks for the listed camera at `index` of the choice; false when there is
  // none there. It shows once the session has read it; one that cannot be
  // opened leaves the panel as it was.
  bool ChooseCamera(int index);
  bool IsCameraDisconnected() const;
  const std::vector<session::CameraChoice>& CameraChoices() const;

  // ---- Profile commands ----
  // The session's list of the camera's profiles in the combo, keeping the
  // entry selected when it is still listed.
  void FillProfileCombo();
  std::intptr_t OnProfileSelChange(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnSaveClicked(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnDeleteClicked(skin::Object* control, std::uint32_t code, const void* data);
  // True when the entry's profile is listed and was applied.
  bool ApplyProfileEntry(int index);
  // The profile last chosen or saved for the camera shown is applied again
  // and selected once the session has read the memory.
  void ApplyRememberedProfile();
  void UpdateProfileControls();
  void SaveProfileIfNew(const char16_t* name);
  // Tells the user why a save failed, in a message with one OK button.
  void ShowSaveFailure(profiles::StoreFailure failure);
  void DeleteSelectedProfile();
  // Dialog result callbacks: (panel, result), result 1 = first button.
  static std::int32_t OnProfileNameResult(void* context, std::int32_t result);
  static std::int32_t OnDeleteConfirmResult(void* context, std::int32_t result);
  static std::int32_t ClosePopup(void* context, std::int32_t result);

  // The panel behind a callback's context, or null when the context is not
  // a panel that is alive now.
  static SettingPanel* FromContext(void* context);
  // The same for a row's context.
  static Row* RowFromContext(void* context);

  // ---- State ----
  skin::Object* Panel() const { return m_panel; }
  skin::Object* Host() const { return m_host; }
  std::u16string_view DeviceId() const;
  platform::NativeWindow MainWindowHandle() const { return m_mainWindow; }
  const platform::Platform& Services() const { return m_environment.services; }
  // The session the panel shows; null before Open.
  session::CameraSession* Session() const { return m_session.get(); }
  // Returns once every write handed to the camera so far has been made.
  void FlushCameraWrites();
  // Returns once every camera call and file operation handed to the
  // session so far is done and what it sent back is shown (the message loop
  // shows it otherwise). For callers without a running loop: tests,
  // benchmarks.
  void SettleCamera();
  session::CameraWriter::Counters WriterCounters();

  // The panel's pop-up slot (its profile dialogs are modal, so at most one
  // is open) and the buffer the name dialog's text is read into.
  skin::Window* ActivePopup() const { return m_activePopup; }
  const char16_t* NameBuffer() const { return m_nameBuffer; }

 private:
  // What the session tells, on the UI thread.
  void OnStateChanged(const session::StateChange& change) override;
  void OnCameraEvent(session::CameraEvent event) override;
  void OnCamerasChanged() override;
  void OnProfilesChanged() override;
  void OnProfileRestored(std::u16string_view name) override;
  void OnSaveWaiting() override;

  void FindControls();
  void StartSession();
  // A row by the one rule of the fill: reset, then what the camera reported.
  void ShowRow(const Row& row);
  void ShowMirror();
  void ShowToggles();
  // The More section: built anew for another set of controls, else shown.
  void ShowExtras();
  void ResetRow(const Row& row);
  void ShowValue(const Row& row, std::int32_t value);
  skin::Window* OpenPopup(const char16_t* layout, const char* firstButton,
                          const char* secondButton, skin::DialogResultCallback callback);
  // Puts `window` in the pop-up slot, retained while it is there so that a
  // window the toolkit destroyed meanwhile is never touched through a stale
  // pointer.
  void SetActivePopup(skin::Window* window);
  // Clears the slot first, then closes the window it held.
  void CloseActivePopup();
  void ShowMessage(int text);
  void RefreshCameraChoices();
  void ShowDisconnected();
  void ShowConnectedAgain();
  void BindCameraChoice();
  std::u16string SelectedProfileName() const;
  void SelectProfile(std::u16string_view name);
  void ShowSaving(bool waiting);
  void OnSaved(const session::SaveOutcome& outcome);

  // Fields of the panel, in the order the design gives them.
  skin::Object* m_eventPanel = nullptr;
  skin::Object* m_panel = nullptr;
  skin::Object* m_host = nullptr;
  skin::Application* m_app = nullptr;
  platform::NativeWindow m_mainWindow = 0;
  skin::WindowTracking m_drag;  // a press on one of the drag sources

  PanelEnvironment m_environment;
  std::array<Row, camera::CameraPropertyCatalogue::kPropertyCount> m_rows{};
  std::array<skin::Object*, camera::CameraPropertyCatalogue::kToggleCount> m_toggles{};
  skin::Object* m_mirrorLabel = nullptr;
  skin::Object* m_combo = nullptr;
  skin::Object* m_deleteButton = nullptr;
  skin::Window* m_activePopup = nullptr;
  char16_t m_nameBuffer[NameBufferUnits] = {};
  skin::Object* m_saveButton = nullptr;
  skin::Object* m_saveState = nullptr;
  skin::Object* m_cameraCard = nullptr;
  skin::Object* m_cameraCombo = nullptr;
  skin::Object* m_cameraState = nullptr;
  skin::Object* m_profileCard = nullptr;
  skin::Object* m_settingPane = nullptr;
  // How the profile card and the settings pane move while the camera card
  // shows, from the places the layout gives.
  struct WithCamera {
    std::int32_t profileShift = 0;
    std::int32_t paneShift = 0;
    std::int32_t paneGrow = 0;
  };
  WithCamera m_withCamera;
  bool m_cameraCardShown = false;
  bool m_stateTextShown = false;
  bool m_disconnectedShown = false;
  // Enabled states of the toggles and the save button when the camera went.
  std::array<int, camera::CameraPropertyCatalogue::kToggleCount> m_toggleEnabled{};
  int m_saveEnabled = 1;
  // The profile of the camera shown last selected; cleared when another
  // camera is shown.
  std::u16string m_selectedProfile;

  // Declared last, so that it ends first: its threads make their last
  // writes, and nothing reaches the controls once they go.
  std::unique_ptr<session::CameraSession> m_session;
  // The camera's other controls, at the end of the settings pane.
  MoreSection m_more;
};

}  // namespace panel
