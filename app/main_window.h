// The main window's commands: moving and sizing by hand (the window has no
// system frame), the window buttons, About, and the setting panel it hosts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/frameless_window.h"
#include "app/panel_host.h"
#include "app/preview_window.h"
#include "platform/platform.h"

namespace skin {
class Application;
class Object;
}  // namespace skin

namespace app {

class MainWindow final : public PreviewSource {
 public:
  static constexpr std::int32_t MinimumWidth = 600;
  static constexpr std::int32_t MinimumHeight = 400;

  // Binds the window's events to this object when `rootContainer` is given.
  MainWindow(const platform::Platform& services, skin::Application* application,
             skin::Object* rootContainer, platform::NativeWindow window);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Loads the panel into the control "Main"; without it there is no panel.
  int CreatePanel(const PanelFactory& factory);
  // Closes the About dialog's object and the panel, then unbinds the events.
  void Destroy();

  std::intptr_t OnTitleBar(skin::Object* source, std::uint32_t code, const void* data);
  std::intptr_t OnResize(skin::Object* source, std::uint32_t code, const void* data);
  std::intptr_t OnMinimize(skin::Object* source, std::uint32_t code, const void* data);
  std::intptr_t OnRestore(skin::Object* source, std::uint32_t code, const void* data);
  std::intptr_t OnClose(skin::Object* source, std::uint32_t code, const void* data);
  std::intptr_t OnModule(skin::Object* source, std::uint32_t code, const void* data);
  std::intptr_t OnDefault(skin::Object* source, std::uint32_t code, const void* data);
  std::intptr_t OnOK(skin::Object* source, std::uint32_t code, const void* data);
  std::intptr_t OnAbout(skin::Object* source, std::uint32_t code, const void* data);
  // Opens the preview, or closes it when it is open.
  std::intptr_t OnPreview(skin::Object* source, std::uint32_t code, const void* data);

  // The preview shows the panel's camera.
  camera::RefPtr<camera::IBaseFilter> ShownCameraFilter() override;
  bool ShownCameraDisconnected() override;
  // Where a stream's counters go when it ends (for measurements); none
  // when empty.
  void SetPreviewStatsPath(std::string path) { m_previewStats = std::move(path); }
  // Made at the first press of the Preview button.
  PreviewWindow* Preview() const { return m_preview.get(); }

  // The cut corners are a fixed region; the window procedure gives the
  // window its shape again at every new size (grip, maximise, restore).
  static std::intptr_t MainWindowProc(platform::NativeWindow window, std::uint32_t message,
                                      std::uintptr_t wparam, std::intptr_t lparam);

  PanelHost* Panel() const { return m_panel.get(); }
  platform::NativeWindow WindowHandle() const { return m_window; }
  const WindowTracking& Tracking() const { return m_tracking; }
  const WindowTracking& GripTracking() const { return m_gripTracking; }

 private:
  void RestoreWindowProc();
  // The window's size (and, mirrored, its left edge) for the pointer now.
  bool FollowGrip();
  // The grip's press is over, seen or not: the window takes its shape.
  void EndGripResize();

  skin::Object* m_rootContainer = nullptr;
  std::unique_ptr<PanelHost> m_panel;
  std::unique_ptr<PreviewWindow> m_preview;
  std::string m_previewStats;
  skin::Application* m_application = nullptr;
  platform::NativeWindow m_window = 0;
  // The title bar's drag and the grip's resize each keep their own press: a
  // press of one never drives the other.
  WindowTracking m_tracking;
  WindowTracking m_gripTracking;
  // The right edge a mirrored grip keeps in place; 0 for the usual grip.
  std::int32_t m_resizeRight = 0;
  const platform::Platform& m_services;
  platform::WindowProc m_previousProc = nullptr;
};

}  // namespace app
