#include "app/main_window.h"

#include <algorithm>

#include "app/about_window.h"
#include "app/start_up.h"
#include "skin/toolkit.h"

namespace app {
namespace {

using Method = std::intptr_t (MainWindow::*)(skin::Object*, std::uint32_t, const void*);

template <Method method>
std::intptr_t Handler(skin::Object* source, std::uint32_t code, const void* data, void* context) {
  if (context == nullptr) return 0;
  return (static_cast<MainWindow*>(context)->*method)(source, code, data);
}

constexpr int kEventRows = 10;

// The context column is filled by the binding object.
const skin::EventMapRow kEventMap[kEventRows] = {
    {"DlgTitleBar", Handler<&MainWindow::OnTitleBar>, nullptr},
    {"resize", Handler<&MainWindow::OnResize>, nullptr},
    {"Button_Minimize", Handler<&MainWindow::OnMinimize>, nullptr},
    {"butnrestore", Handler<&MainWindow::OnRestore>, nullptr},
    {"butn_close", Handler<&MainWindow::OnClose>, nullptr},
    {"rdgModule", Handler<&MainWindow::OnModule>, nullptr},
    {"butn_Default", Handler<&MainWindow::OnDefault>, nullptr},
    {"butn_OK", Handler<&MainWindow::OnOK>, nullptr},
    {"butn_about", Handler<&MainWindow::OnAbout>, nullptr},
    {"butn_Preview", Handler<&MainWindow::OnPreview>, nullptr},
};

const skin::EventMapRow kEventUnmap[kEventRows] = {
    {"DlgTitleBar", nullptr, nullptr},  {"resize", nullptr, nullptr},
    {"Button_Minimize", nullptr, nullptr}, {"butnrestore", nullptr, nullptr},
    {"butn_close", nullptr, nullptr},   {"rdgModule", nullptr, nullptr},
    {"butn_Default", nullptr, nullptr}, {"butn_OK", nullptr, nullptr},
    {"butn_about", nullptr, nullptr},   {"butn_Preview", nullptr, nullptr},
};

// The one main window whose procedure is replaced.
MainWindow* g_shapedWindow = nullptr;

}  // namespace

MainWindow::MainWindow(const platform::Platform& services, skin::Application* application,
                       skin::Object* rootContainer, platform::NativeWindow window)
    : m_application(application), m_window(window), m_services(services) {
  if (g_shapedWindow == nullptr && m_window != 0 && m_services.window != nullptr &&
      m_services.window->IsWindow(m_window)) {
    g_shapedWindow = this;
    m_previousProc = m_services.window->SetWindowProc(m_window, MainWindowProc);
  }
  if (rootContainer == nullptr) return;
  skin::EventMapRow rows[kEventRows];
  std::copy(std::begin(kEventMap), std::end(kEventMap), rows);
  for (skin::EventMapRow& row : rows) row.context = this;
  skin::BindEventMap(rootContainer, rows, kEventRows);
  m_rootContainer = rootContainer;
  skin::Tsi0Retain(m_rootContainer);
}

int MainWindow::CreatePanel(const PanelFactory& factory) {
  skin::Object* const root = skin::GetRootContainer(skin::GetMainWindow(m_application));
  skin::Object* const host = skin::FindControl(root, "Main");
  if (host == nullptr || !factory) return 1;
  // Held for the hand-over only; a panel that keeps the host retains it.
  skin::Tsi0Retain(host);
  m_panel = factory(m_application, host);
  if (m_panel != nullptr) m_panel->Open();
  skin::Tsi0Release(host);
  return 1;
}

void MainWindow::Destroy() {
  ReleaseAbout();
  // Before the panel: the picture is of the panel's camera.
  m_preview.reset();
  if (m_panel != nullptr) {
    m_panel->Close();
    m_panel.reset();
  }
  if (m_rootContainer != nullptr) {
    skin::BindEventMap(m_rootContainer, kEventUnmap, kEventRows);
    skin::Tsi0Release(m_rootContainer);
    m_rootContainer = nullptr;
  }
  RestoreWindowProc();
}

MainWindow::~MainWindow() { RestoreWindowProc(); }

void MainWindow::RestoreWindowProc() {
  if (g_shapedWindow != this) return;
  if (m_services.window->IsWindow(m_window))
    m_services.window->SetWindowProc(m_window, m_previousProc);
  m_previousProc = nullptr;
  g_shapedWindow = nullptr;
}

std::intptr_t MainWindow::MainWindowProc(platform::NativeWindow window, std::uint32_t message,
                                         std::uintptr_t wparam, std::intptr_t lparam) {
  MainWindow* const self = g_shapedWindow;
  if (self == nullptr || self->m_window != window) return 0;
  const std::intptr_t result =
      self->m_previousProc != nullptr ? self->m_previousProc(window, message, wparam, lparam)
                                      : self->m_services.window->DefWindowProc(window, message,
                                                                                wparam, lparam);
  // Reshaping while the grip is held makes the display report the pointer
  // as leaving the window, and the rest of the drag would be lost; the
  // release gives the window its shape instead.
  const bool gripHeld =
      self->m_gripTracking.tracking != 0 && self->m_services.window->GetCapture() == window;
  if (message == platform::MsgSize && !gripHeld) ApplyWindowShape(self->m_services, window);
  // A release the grip never saw (the capture went elsewhere while the
  // window moved under the pointer) still ends the resize.
  if (message == platform::MsgCaptureChanged && self->m_gripTracking.tracking != 0 &&
      self->m_services.window->GetCapture() != window) {
    self->EndGripResize();
  }
  // The camera shown may be another one now (chosen, unplugged, back); a
  // look at the session costs nothing and needs no timer.
  if (message == platform::MsgIdle && self->m_preview != nullptr) self->m_preview->FollowCamera();
  return result;
}

std::intptr_t MainWindow::OnTitleBar(skin::Object* source, std::uint32_t code, const void* data) {
  return DragWindow(m_services, m_window, source, code, data, m_tracking);
}

std::intptr_t MainWindow::OnResize(skin::Object* source, std::uint32_t code, const void* data) {
  if (m_window == 0 || m_services.window == nullptr || m_services.cursor == nullptr) return 0;
  platform::WindowService& windows = *m_services.window;

  switch (code) {
    case skin::EventMouseDown: {
      if (windows.IsZoomed(m_window)) return 0;
      platform::Rect rect;
      if (!windows.GetWindowRect(m_window, &rect)) return 0;
      // Where the press was, not where the pointer is by now: a busy program
      // handles the press after the pointer has moved on, and the window
      // would then trail the pointer by that much for the whole drag.
      platform::Point cursor;
      if (const auto* point = static_cast<const skin::EventPoint*>(data)) {
        cursor = {rect.left + point->x, rect.top + point->y};
      } else if (!m_services.cursor->GetCursorPos(&cursor)) {
        return 0;
      }
      m_gripTracking.tracking = 1;
      // A right-to-left layout mirrors the grip into the bottom-left corner:
      // there the left edge follows the pointer and the right edge stays.
      m_resizeRight = RightToLeftFlag() != 0 ? rect.right : 0;
      m_gripTracking.pointX = m_resizeRight != 0 ? rect.Width() + cursor.x : rect.Width() - cursor.x;
      m_gripTracking.pointY = rect.Height() - cursor.y;
      return 1;
    }
    case skin::EventMouseMove: {
      if (m_gripTracking.tracking == 0) return 0;
      // The toolkit holds the capture for the pressed grip; without it the
      // press has ended somewhere this window did not see.
      if (windows.GetCapture() != m_window) {
        if (skin::Tsi0GetGValue(skin::CapturedControl) == source)
          skin::Tsi0SetGValue(skin::CapturedControl, nullptr);
        EndGripResize();
        return 0;
      }
      return FollowGrip() ? 1 : 0;
    }
    case skin::EventMouseUp:
      if (m_gripTracking.tracking == 0) return 0;
      // Moves can be lost on the way (see the window service); the window
      // ends where the pointer was let go.
      FollowGrip();
      EndGripResize();
      return 1;
    default:
      return 0;
  }
}

bool MainWindow::FollowGrip() {
  platform::WindowService& windows = *m_services.window;
  platform::Point cursor;
  if (!m_services.cursor->GetCursorPos(&cursor)) return false;
  const std::int32_t width = std::max(
      m_resizeRight != 0 ? m_gripTracking.pointX - cursor.x : m_gripTracking.pointX + cursor.x,
      MinimumWidth);
  const std::int32_t height = std::max(m_gripTracking.pointY + cursor.y, MinimumHeight);
  if (m_resizeRight != 0) {
    platform::Rect rect;
    if (windows.GetWindowRect(m_window, &rect) && rect.left != m_resizeRight - width)
      windows.MoveWindow(m_window, m_resizeRight - width, rect.top);
  }
  windows.ResizeWindow(m_window, width, height);
  return true;
}

void MainWindow::EndGripResize() {
  m_gripTracking.tracking = 0;
  ApplyWindowShape(m_services, m_window);
}

std::intptr_t MainWindow::OnMinimize(skin::Object* /*source*/, std::uint32_t code,
                                     const void* /*data*/) {
  if (code != skin::EventClick || m_window == 0 || m_services.window == nullptr) return 0;
  m_services.window->ShowWindow(m_window, platform::ShowCommand::Minimize);
  return 1;
}

std::intptr_t MainWindow::OnRestore(skin::Object* /*source*/, std::uint32_t code,
                                    const void* /*data*/) {
  if (code != skin::EventClick || m_window == 0 || m_services.window == nullptr) return 0;
  platform::WindowService& windows = *m_services.window;
  windows.ShowWindow(m_window, windows.IsZoomed(m_window) ? platform::ShowCommand::Restore
                                                          : platform::ShowCommand::Maximize);
  return 1;
}

std::intptr_t MainWindow::OnClose(skin::Object* /*source*/, std::uint32_t code,
                                  const void* /*data*/) {
  if (code != skin::EventClick || m_services.window == nullptr) return 0;
  m_services.window->PostQuitMessage(0);
  return 1;
}

std::intptr_t MainWindow::OnModule(skin::Object* /*source*/, std::uint32_t /*code*/,
                                   const void* /*data*/) {
  return 0;
}

std::intptr_t MainWindow::OnDefault(skin::Object* /*source*/, std::uint32_t code,
                                    const void* /*data*/) {
  if (m_panel == nullptr) return 0;
  return m_panel->RestoreDefaults(nullptr, code, nullptr);
}

std::intptr_t MainWindow::OnOK(skin::Object* source, std::uint32_t code, const void* data) {
  // Every change is already applied live; OK only ends the program.
  return OnClose(source, code, data);
}

std::intptr_t MainWindow::OnPreview(skin::Object* /*source*/, std::uint32_t code,
                                    const void* /*data*/) {
  if (code != skin::EventClick || m_application == nullptr) return 0;
  if (m_preview == nullptr) {
    m_preview = std::make_unique<PreviewWindow>(m_services, m_application, *this);
    m_preview->SetStatsPath(m_previewStats);
  }
  m_preview->Toggle();
  return 1;
}

camera::RefPtr<camera::IBaseFilter> MainWindow::ShownCameraFilter() {
  return m_panel != nullptr ? m_panel->ShownCameraFilter() : nullptr;
}

bool MainWindow::ShownCameraDisconnected() {
  return m_panel != nullptr && m_panel->ShownCameraDisconnected();
}

std::intptr_t MainWindow::OnAbout(skin::Object* /*source*/, std::uint32_t code,
                                  const void* /*data*/) {
  if (code != skin::EventClick) return 0;
  return OpenAbout(m_services, m_application, this);
}

}  // namespace app
