// The webcam setting panel: its layout inside the main window, the binding
// of every control, live synchronisation with the camera, and the profile
// commands of the combo box and its buttons.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/capture_device.h"
#include "camera/device_selection.h"
#include "camera/device_watcher.h"
#include "panel/panel_environment.h"
#include "platform/types.h"
#include "profiles/profile_list.h"
#include "profiles/profile_store.h"
#include "session/camera_writer.h"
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
inline constexpr std::size_t ControlNameBytes = 260;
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
inline constexpr int TextOk = 104;

inline constexpr int EventMapRows = 6;

// Whether a row reset hides the row's label (a property the camera lacks).
enum class RowLabel { Keep, Hide };
// Whether the combo box's hint texts are renewed for the selected entry
// only or for every item as well.
enum class ComboTips { SelectedOnly, AllItems };

class SettingPanel {
 public:
  // Keeps a reference on `host` for the panel's lifetime.
  SettingPanel(skin::Application* app, skin::Object* host, PanelEnvironment environment);
  ~SettingPanel();
  SettingPanel(const SettingPanel&) = delete;
  SettingPanel& operator=(const SettingPanel&) = delete;

  void Open();
  void Close();

  // ---- Construction and binding ----
  void BuildPanel();
  void BindDragCallbacks();
  std::intptr_t OnPanelDrag(skin::Object* control, std::uint32_t code, const void* data,
                            platform::NativeWindow window);
  void RefreshComboTips(skin::Object* combo, ComboTips tips);
  camera::IBaseFilter* SelectCaptureDevice();

  // ---- Synchronisation with the camera ----
  int InitCameraControls();
  std::intptr_t OnAutoCheckClicked(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnSliderChanged(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnMirrorClicked(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnLedClicked(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t RestoreDefaults(skin::Object* control, std::uint32_t code, const void* data);
  void ResetControlStates();

  // ---- Several cameras, and cameras that come and go ----
  // Runs on the UI thread when the backend's watcher told of a change
  // (through the main window's MsgDeviceChange): a shown camera that is gone
  // shows as disconnected, one that is back fills the panel again, and the
  // camera choice lists what is plugged in now.
  void OnDevicesChanged();
  std::intptr_t OnCameraSelChange(skin::Object* control, std::uint32_t code, const void* data);
  // Shows the listed camera at `index` of the choice; false when it cannot
  // be opened (the panel then stays as it was).
  bool ChooseCamera(int index);
  bool IsCameraDisconnected() const { return m_disconnected; }
  // What the camera choice lists, in its order.
  struct CameraChoice {
    std::u16string deviceId;
    std::u16string label;
    bool isVirtual = false;
    bool present = true;
  };
  const std::vector<CameraChoice>& CameraChoices() const { return m_cameraChoices; }

  // ---- Profile commands ----
  void FillProfileCombo();
  std::intptr_t OnProfileSelChange(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnSaveClicked(skin::Object* control, std::uint32_t code, const void* data);
  std::intptr_t OnDeleteClicked(skin::Object* control, std::uint32_t code, const void* data);
  // True when the entry's profile was found and applied.
  bool ApplyProfileEntry(int index);
  // The profile last chosen or saved for the camera shown, applied again and
  // selected in the combo (for a camera that came back at its defaults);
  // false when none is remembered or it is no longer stored.
  bool ApplyRememberedProfile();
  void UpdateProfileControls();
  void SaveProfileIfNew(const char16_t* name);
  void SaveNewProfile(const char16_t* name);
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

  // ---- State ----
  skin::Object* Panel() const { return m_panel; }
  skin::Object* Host() const { return m_host; }
  std::u16string_view DeviceId() const;
  platform::NativeWindow MainWindowHandle() const { return m_mainWindow; }
  camera::IBaseFilter* CaptureFilter() const { return m_captureFilter.Get(); }
  camera::IAMVideoProcAmp* VideoProcAmp() const { return m_videoProcAmp.Get(); }
  camera::IAMCameraControl* CameraControl() const { return m_cameraControl.Get(); }
  camera::IAMVideoControl* VideoControl() const { return m_videoControl.Get(); }
  const platform::Platform& Services() const { return m_environment.services; }
  // Returns once every write handed to the camera so far has been made.
  void FlushCameraWrites() { m_writer.Flush(); }
  // Returns once every camera call handed to the worker so far has been
  // made and the readings it sent back are shown (the message loop shows
  // them otherwise). For callers without a running loop: tests, benchmarks.
  void SettleCamera();
  session::CameraWriter::Counters WriterCounters() { return m_writer.GetCounters(); }

  // The panel's pop-up slot (its profile dialogs are modal, so at most one
  // is open) and the buffer the name dialog's text is read into.
  skin::Window* ActivePopup() const { return m_activePopup; }
  const char16_t* NameBuffer() const { return m_nameBuffer; }

 private:
  // The memory of the profile each camera last had (chosen or saved).
  void RememberProfileEntry(int index);
  void ForgetProfile(std::u16string_view name);
  struct RowControls {
    skin::Object* label = nullptr;
    skin::Object* slider = nullptr;
    skin::Object* autoCheck = nullptr;
    skin::Object* valueBox = nullptr;
  };
  struct Range {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t defaultValue = 0;
    std::int32_t caps = 0;
  };

  // What the camera reported for every row and for the pins.
  struct RowReading {
    bool ranged = false;  // GetRange succeeded
    bool read = false;    // and Get too
    Range range;
    std::int32_t value = 0;
    std::int32_t mode = 0;
  };
  struct CameraReading {
    std::array<RowReading, camera::CameraPropertyCatalogue::kPropertyCount> rows{};
    bool pinsRead = false;  // pin enumerator and video-control interface present
    bool canFlip = false;   // an output pin can flip horizontally
    bool flipped = false;   // one of those has its flip bit set
  };
  // Counts of what the user (or a command) changed per row and on the
  // mirror box: a reading made before a change is not shown over it.
  struct EditCounts {
    std::array<std::uint32_t, camera::CameraPropertyCatalogue::kPropertyCount> rows{};
    std::uint32_t mirror = 0;
  };
  struct CameraInterfaces {
    camera::RefPtr<camera::IAMVideoProcAmp> videoProcAmp;
    camera::RefPtr<camera::IAMCameraControl> cameraControl;
    camera::RefPtr<camera::IAMVideoControl> videoControl;
    camera::RefPtr<camera::IEnumPins> pins;
    camera::IPropertyControl* Row(int row) const;
  };

  void FindControls();
  camera::IPropertyControl* RowInterface(int row) const;
  // Hands the interfaces the panel holds now to the writer, behind every
  // write posted so far.
  void PostWriterInterfaces();
  CameraInterfaces Interfaces() const;
  // Reads every row and the pins; runs where the camera is free to use (the
  // worker, or the UI thread holding the writer).
  static CameraReading ReadCamera(const CameraInterfaces& camera);
  // Shows a reading by the one rule of the fill at start; rows and the
  // mirror box changed since `edits` was taken keep what they show.
  void ShowReading(const CameraReading& reading, const EditCounts& edits);
  // Reads the camera once every call posted so far has been made and shows
  // what it reports.
  void PostRefresh();
  void PostSet(int row, std::int32_t value, std::int32_t flags);
  // The reset state of a row: empty range at 0, value "0", nothing usable.
  void ResetRow(int row, RowLabel label);
  void ShowRange(int row, const Range& range);
  void ShowValue(int row, std::int32_t value);
  skin::Window* OpenPopup(const char16_t* layout, const char* firstButton,
                          const char* secondButton, skin::DialogResultCallback callback);
  // Puts `window` in the pop-up slot, retained while it is there so that a
  // window the toolkit destroyed meanwhile is never touched through a stale
  // pointer.
  void SetActivePopup(skin::Window* window);
  // Clears the slot first, then closes the window it held.
  void CloseActivePopup();
  void StartWatchingDevices();
  void StopWatchingDevices();
  void RefreshCameraChoices(const std::vector<camera::CaptureDeviceEntry>& devices);
  void ShowDisconnected();
  // Takes `filter` as the shown camera and fills the panel from it.
  void ShowCamera(camera::RefPtr<camera::IBaseFilter> filter, std::u16string_view deviceId);
  bool ShownCameraAnswers();
  void ReleaseCameraInterfaces();
  void ForgetPendingReadings();
  void BindCameraChoice();
  // The DeviceId the user chose last, or empty.
  std::u16string PreferredCamera() const;

  // Fields of the panel, in the order the design gives them.
  skin::Object* m_eventPanel = nullptr;
  skin::Object* m_panel = nullptr;
  skin::Object* m_host = nullptr;
  skin::Application* m_app = nullptr;
  camera::RefPtr<camera::IBaseFilter> m_captureFilter;
  camera::RefPtr<camera::IAMCameraControl> m_cameraControl;
  camera::RefPtr<camera::IAMVideoProcAmp> m_videoProcAmp;
  camera::RefPtr<camera::IAMVideoControl> m_videoControl;
  camera::RefPtr<camera::IEnumPins> m_pinEnumerator;
  char16_t m_deviceId[camera::kDeviceIdCapacity] = {};
  platform::NativeWindow m_mainWindow = 0;
  skin::WindowTracking m_drag;  // a press on one of the drag sources

  PanelEnvironment m_environment;
  bool m_cameraStarted = false;
  std::array<RowControls, camera::CameraPropertyCatalogue::kPropertyCount> m_rows{};
  std::array<skin::Object*, camera::CameraPropertyCatalogue::kToggleCount> m_toggles{};
  skin::Object* m_mirrorLabel = nullptr;
  skin::Object* m_combo = nullptr;
  skin::Object* m_deleteButton = nullptr;
  skin::Window* m_activePopup = nullptr;
  char16_t m_nameBuffer[NameBufferUnits] = {};
  skin::Object* m_saveButton = nullptr;
  skin::Object* m_cameraCard = nullptr;
  skin::Object* m_cameraCombo = nullptr;
  skin::Object* m_cameraState = nullptr;
  skin::Object* m_profileCard = nullptr;
  skin::Object* m_settingPane = nullptr;
  bool m_cameraCardShown = false;
  bool m_stateTextShown = false;
  std::u16string m_shownLabel;
  bool m_disconnected = false;
  // Enabled states of the toggles and the save button when the camera went.
  std::array<int, camera::CameraPropertyCatalogue::kToggleCount> m_toggleEnabled{};
  int m_saveEnabled = 1;
  std::vector<CameraChoice> m_cameraChoices;
  // Set by the watcher's thread, cleared by the UI thread: a burst of
  // events posts one message.
  std::shared_ptr<std::atomic<bool>> m_changePosted = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<camera::DeviceWatcher> m_deviceWatcher;
  EditCounts m_edits;
  // The last reading shown: the capabilities ResetControlStates derives
  // the enabled states from without asking the camera again.
  CameraReading m_lastReading;
  // Readings sent back to the UI thread find the panel through this; once
  // the panel is gone they are dropped.
  std::shared_ptr<SettingPanel*> m_self = std::make_shared<SettingPanel*>(this);
  // The interfaces the writer's thread writes through; only it touches them.
  CameraInterfaces m_writerInterfaces;
  // Last, so that it finishes its writes before the interfaces go.
  session::CameraWriter m_writer{[this](int row, std::int32_t value, std::int32_t flags) {
    camera::IPropertyControl* control = m_writerInterfaces.Row(row);
    return control != nullptr ? control->Set(camera::CameraPropertyCatalogue::PropertyId(row), value, flags)
                              : camera::StatusNotSupported;
  }};
};


}  // namespace panel
