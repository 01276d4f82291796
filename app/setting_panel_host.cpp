/*
 * Adapts the setting panel to the PanelHost interface and builds the factories that make it. Each
 * factory call fills a fresh environment from captured values and moves it into an adapter, which
 * owns its panel and forwards calls to it. The second factory puts off making the camera until its
 * first call, then goes through the first factory, so both set up panels the same way.
 */
#include "app/setting_panel_host.h"

#include <memory>
#include <string>
#include <utility>

#include "app/monitor_list.h"
#include "app/ui_string.h"
#include "camera/camera_backend.h"
#include "panel/setting_panel.h"

namespace app {
namespace {

class SettingPanelHost final : public PanelHost {
 public:
  SettingPanelHost(skin::Application* application, skin::Object* host,
                   panel::PanelEnvironment environment)
      : m_panel(application, host, std::move(environment)) {}

  int Open() override {
    m_panel.Open();
    return 1;
  }
  int Close() override {
    m_panel.Close();
    return 1;
  }
  std::intptr_t RestoreDefaults(skin::Object* control, std::uint32_t code,
                                const void* data) override {
    return m_panel.RestoreDefaults(control, code, data);
  }
  camera::RefPtr<camera::IBaseFilter> ShownCameraFilter() override {
    return m_panel.Session()->ShownFilter();
  }
  bool ShownCameraDisconnected() override { return m_panel.IsCameraDisconnected(); }

 private:
  panel::SettingPanel m_panel;
};

}  // namespace

PanelFactory SettingPanelFactory(const platform::Platform& services, camera::CameraBackend* camera,
                                 KeeperLink keeper) {
  return [services, camera, keeper](skin::Application* application,
                                    skin::Object* host) -> std::unique_ptr<PanelHost> {
    panel::PanelEnvironment environment;
    environment.services = services;
    environment.camera = camera;
    environment.writeLog = keeper.writeLog;
    environment.keeperRuns = keeper.keeperRuns;
    // Captures just the monitors pointer, not all the services. Without a monitor service the
    // answer is false.
    environment.hasSeveralMonitors = [monitors = services.monitors] {
      return monitors != nullptr && HasSeveralMonitors(*monitors);
    };
    environment.popupPosition = [services](platform::NativeWindow reference) {
      return PopupPosition(services, reference);
    };
    // Copied at once: the text buffer is shared by every call.
    environment.uiString = [](int id) { return std::u16string(GetUiString(id)); };
    return std::make_unique<SettingPanelHost>(application, host, std::move(environment));
  };
}

PanelFactory SettingPanelFactory(
    const platform::Platform& services,
    std::function<std::unique_ptr<camera::CameraBackend>()> makeCamera, KeeperLink keeper) {
  struct LazyCamera {
    std::function<std::unique_ptr<camera::CameraBackend>()> make;
    std::unique_ptr<camera::CameraBackend> backend;
  };
  // Held through a shared_ptr so that the returned lambda stays copyable despite the unique_ptr
  // inside, and so that its copies use one backend.
  auto camera = std::make_shared<LazyCamera>();
  camera->make = std::move(makeCamera);
  return [services, camera, keeper](skin::Application* application,
                                    skin::Object* host) -> std::unique_ptr<PanelHost> {
    // Clearing the maker marks the work as done, even if it returned null, so a second panel gets
    // the same backend.
    if (camera->make) {
      camera->backend = camera->make();
      camera->make = nullptr;
    }
    // The panel receives a bare pointer, so a copy of this factory must outlive it.
    return SettingPanelFactory(services, camera->backend.get(), keeper)(application, host);
  };
}

}  // namespace app
