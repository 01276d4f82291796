// Construction, layout and binding of the setting panel, the session it
// shows, dragging the main window by the panel's background, and the combo
// box's hint texts.
#include "panel/setting_panel.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "panel/panel_controls.h"
#include "platform/text.h"

namespace panel {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;
using Handler = std::intptr_t (SettingPanel::*)(skin::Object*, std::uint32_t, const void*);

// Panels alive now. Callbacks receive a bare context pointer; only one that
// names a live panel (or one of its rows) is acted on, so a callback left
// behind by a panel that is gone does nothing. Panels are made, destroyed
// and called back on the UI thread only, so the set needs no lock.
std::unordered_set<SettingPanel*>& LivePanels() {
  static std::unordered_set<SettingPanel*> panels;
  return panels;
}

template <Handler method>
std::intptr_t EventMapHandler(skin::Object* control, std::uint32_t code, const void* data,
                              void* context) {
  SettingPanel* panel = SettingPanel::FromContext(context);
  if (panel == nullptr) return 0;
  return (panel->*method)(control, code, data);
}

std::intptr_t AutoCheckCallback(skin::Object* /*control*/, std::uint32_t code, const void* /*data*/,
                                void* context) {
  if (SettingPanel::Row* row = SettingPanel::RowFromContext(context)) {
    row->panel->OnAutoCheckClicked(*row, code);
  }
  return 1;
}

std::intptr_t SliderCallback(skin::Object* /*control*/, std::uint32_t code, const void* data,
                             void* context) {
  if (SettingPanel::Row* row = SettingPanel::RowFromContext(context)) {
    row->panel->OnSliderChanged(*row, code, data);
  }
  return 1;
}

std::intptr_t DragCallback(skin::Object* control, std::uint32_t code, const void* data,
                           void* context) {
  if (SettingPanel* panel = SettingPanel::FromContext(context)) {
    panel->OnPanelDrag(control, code, data, panel->MainWindowHandle());
  }
  return 0;
}

// The context column is filled by the panel that binds the map.
const skin::EventMapRow kEventMap[EventMapRows] = {
    {"chck_Mirror", EventMapHandler<&SettingPanel::OnMirrorClicked>, nullptr},
    {"chck_Led", EventMapHandler<&SettingPanel::OnLedClicked>, nullptr},
    {"chck_video", EventMapHandler<&SettingPanel::OnVideoOffClicked>, nullptr},
    {controls::kProfileCombo, EventMapHandler<&SettingPanel::OnProfileSelChange>, nullptr},
    {controls::kSaveButton, EventMapHandler<&SettingPanel::OnSaveClicked>, nullptr},
    {controls::kDeleteButton, EventMapHandler<&SettingPanel::OnDeleteClicked>, nullptr},
    {controls::kDefaultButton, EventMapHandler<&SettingPanel::RestoreDefaults>, nullptr},
};

const skin::EventMapRow kEventUnmap[EventMapRows] = {
    {"chck_Mirror", nullptr, nullptr}, {"chck_Led", nullptr, nullptr},
    {"chck_video", nullptr, nullptr},  {controls::kProfileCombo, nullptr, nullptr},
    {controls::kSaveButton, nullptr, nullptr}, {controls::kDeleteButton, nullptr, nullptr},
    {controls::kDefaultButton, nullptr, nullptr},
};

}  // namespace

SettingPanel::SettingPanel(skin::Application* app, skin::Object* host,
                           PanelEnvironment environment)
    : m_host(host), m_app(app), m_environment(std::move(environment)) {
  // The host is kept from here, not only once the layout is built, so that
  // the stored pointer stays good whatever Open does.
  skin::Tsi0Retain(m_host);
  m_mainWindow = skin::GetWindowHandle(skin::GetMainWindow(m_app));
  for (int index = 0; index < Catalogue::kPropertyCount; ++index) {
    Row& row = m_rows[static_cast<std::size_t>(index)];
    row.panel = this;
    row.index = index;
  }
  session::SessionEnvironment camera;
  camera.services = m_environment.services;
  camera.backend = m_environment.camera;
  // Results of the session's threads come back as messages of the loop.
  camera.post = [](std::function<void()> task) { skin::PostToUiThread(std::move(task)); };
  camera.runPosted = [] { return skin::RunPostedTasks(); };
  camera.settleMilliseconds = CameraSettleMilliseconds;
  camera.lockWait = m_environment.lockWait;
  camera.writeLog = m_environment.writeLog;
  camera.keeperRuns = m_environment.keeperRuns;
  // A profile another program stores or removes shows in the list at once.
  camera.followProfileFile = true;
  m_session = std::make_unique<session::CameraSession>(std::move(camera));
  m_session->AddListener(this);
  LivePanels().insert(this);
}

SettingPanel::~SettingPanel() {
  m_session->RemoveListener(this);
  m_session.reset();
  LivePanels().erase(this);
  // Its result callback would find no panel, so nothing would close it or
  // give back the slot's reference.
  CloseActivePopup();
  if (m_panel != nullptr) {
    skin::Tsi0Release(m_panel);
    m_panel = nullptr;
  }
  if (m_eventPanel != nullptr) {
    skin::BindEventMap(m_eventPanel, kEventUnmap, EventMapRows);
    skin::Tsi0Release(m_eventPanel);
    m_eventPanel = nullptr;
  }
  skin::Tsi0Release(m_host);
  m_host = nullptr;
}

SettingPanel* SettingPanel::FromContext(void* context) {
  if (context == nullptr) return nullptr;
  auto* panel = static_cast<SettingPanel*>(context);
  return LivePanels().count(panel) != 0 ? panel : nullptr;
}

SettingPanel::Row* SettingPanel::RowFromContext(void* context) {
  if (context == nullptr) return nullptr;
  // Compared as addresses only: a context is dereferenced once it is known
  // to be a row of a live panel.
  const auto address = reinterpret_cast<std::uintptr_t>(context);
  for (SettingPanel* panel : LivePanels()) {
    const auto first = reinterpret_cast<std::uintptr_t>(panel->m_rows.data());
    const auto end = reinterpret_cast<std::uintptr_t>(panel->m_rows.data() + panel->m_rows.size());
    if (address >= first && address < end && (address - first) % sizeof(Row) == 0) {
      return static_cast<Row*>(context);
    }
  }
  return nullptr;
}

std::u16string_view SettingPanel::DeviceId() const { return m_session->DeviceId(); }

bool SettingPanel::IsCameraDisconnected() const { return m_session->IsDisconnected(); }

const std::vector<session::CameraChoice>& SettingPanel::CameraChoices() const {
  return m_session->Cameras();
}

void SettingPanel::FlushCameraWrites() { m_session->FlushWrites(); }

void SettingPanel::SettleCamera() { m_session->Settle(); }

session::CameraWriter::Counters SettingPanel::WriterCounters() { return m_session->WriterCounters(); }

void SettingPanel::Open() {
  if (m_panel == nullptr && m_host != nullptr) BuildPanel();
  if (m_panel != nullptr) {
    skin::SetParentControl(m_panel, m_host, -1);
    skin::SetVisible(m_panel, 1);
  }
  StartSession();
}

void SettingPanel::StartSession() {
  m_session->Start();
  for (const Row& row : m_rows) ShowRow(row);
  ShowMirror();
  ShowToggles();
  ShowExtras();
  FillProfileCombo();
  RefreshCameraChoices();
}

void SettingPanel::Close() {
  if (m_panel != nullptr) {
    skin::SetVisible(m_panel, 0);
    skin::SetParentControl(m_panel, nullptr, -1);
  }
  // The last slider position reaches the camera before it stops.
  m_session->Stop();
}

void SettingPanel::BuildPanel() {
  m_panel = skin::LoadPanel(m_app, PanelLayoutFile);
  if (m_panel != nullptr) {
    skin::EventMapRow rows[EventMapRows];
    std::copy(std::begin(kEventMap), std::end(kEventMap), rows);
    for (skin::EventMapRow& row : rows) row.context = this;
    skin::BindEventMap(m_panel, rows, EventMapRows);
    m_eventPanel = m_panel;
    skin::Tsi0Retain(m_eventPanel);
  }
  FindControls();
  BindCameraChoice();
  BindDragCallbacks();

  // Control rectangles are relative to their parent, and the panel goes
  // inside the host: it takes the host's size at the host's origin.
  platform::Rect hostRect;
  if (skin::GetControlRect(m_host, &hostRect)) {
    skin::SetControlRect(m_panel, {0, 0, hostRect.Width(), hostRect.Height()});
  }

  if (skin::Object* pane = skin::FindControl(m_panel, controls::kSettingPane)) {
    skin::ConfigureScrollPane(pane, 0, 1);
    m_more.Bind(
        pane,
        [this](std::uint32_t id, std::int32_t value) {
          // Queued, not waited for, as a row's slider.
          if (!IsCameraDisconnected()) m_session->SetExtraValue(id, value);
        },
        m_environment.uiString);
  }
  for (Row& row : m_rows) {
    skin::SetEventCallback(row.autoCheck, AutoCheckCallback, &row);
    skin::SetEventCallback(row.slider, SliderCallback, &row);
    ResetRow(row);
  }
}

void SettingPanel::FindControls() {
  for (Row& row : m_rows) {
    row.label = skin::FindControl(m_panel, Catalogue::LabelName(row.index));
    row.slider = skin::FindControl(m_panel, Catalogue::SliderName(row.index));
    row.autoCheck = skin::FindControl(m_panel, Catalogue::AutoCheckName(row.index));
    row.valueBox = skin::FindControl(m_panel, Catalogue::ValueBoxName(row.index));
  }
  for (int toggle = 0; toggle < Catalogue::kToggleCount; ++toggle) {
    m_toggles[static_cast<std::size_t>(toggle)] =
        skin::FindControl(m_panel, Catalogue::Toggle(toggle).checkBox);
  }
  m_mirrorLabel = skin::FindControl(m_panel, Catalogue::Toggle(Catalogue::kMirrorToggle).label);
  m_combo = skin::FindControl(m_panel, controls::kProfileCombo);
  m_deleteButton = skin::FindControl(m_panel, controls::kDeleteButton);
  m_saveButton = skin::FindControl(m_panel, controls::kSaveButton);
  m_saveState = skin::FindControl(m_panel, controls::kSaveState);
}

void SettingPanel::BindDragCallbacks() {
  if (m_panel == nullptr) return;
  skin::SetEventCallback(m_panel, DragCallback, this);
  for (const char* name : controls::kDragSources) {
    if (skin::Object* control = skin::FindControl(m_panel, name)) {
      skin::SetEventCallback(control, DragCallback, this);
    }
  }
}

std::intptr_t SettingPanel::OnPanelDrag(skin::Object* control, std::uint32_t code,
                                        const void* data, platform::NativeWindow window) {
  platform::WindowService* windows = m_environment.services.window;
  if (control == nullptr || windows == nullptr || !windows->IsWindow(window)) return 0;
  skin::DragServices drag;
  drag.windows = windows;
  drag.cursor = m_environment.services.cursor;
  drag.monitors = m_environment.services.monitors;
  drag.severalMonitors = [this] {
    return m_environment.hasSeveralMonitors ? m_environment.hasSeveralMonitors()
                                            : m_environment.services.monitors != nullptr &&
                                                  m_environment.services.monitors->MonitorCount() > 1;
  };
  return skin::DragWindow(drag, window, control, code, data, m_drag);
}

void SettingPanel::RefreshComboTips(skin::Object* combo, ComboTips tips) {
  if (skin::Object* edit = skin::FindControl(combo, controls::kComboEdit)) {
    skin::EnableHint(edit, 1);
    char16_t text[ComboTextUnits] = {};
    skin::ComboGetItemText(combo, skin::ComboGetSel(combo), static_cast<int>(ComboTextUnits), text);
    skin::SetHintText(edit, text);
  }
  if (tips == ComboTips::SelectedOnly) return;
  skin::EnableHint(combo, 1);
  skin::EnableItemHints(combo, 1);
  const int count = skin::ComboCount(combo);
  for (int index = 0; index < count; ++index) {
    char16_t text[ComboTextUnits] = {};
    skin::ComboGetItemText(combo, index, static_cast<int>(ComboTextUnits), text);
    skin::SetItemHint(combo, index, text);
  }
}

}  // namespace panel
