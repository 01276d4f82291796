// Cameras that come and go on a real kernel: two identical webcams on two
// USB ports (no serial, so their DeviceIds come from the ports), the camera
// choice, and the shown camera unplugged and plugged in again while the
// panel is open. The kernel's own events and /dev tell the program (the VM
// runs no udev); the panel hears of them through its main window's queue.
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/device_selection.h"
#include "camera/v4l2/hotplug_watcher.h"
#include "panel/setting_panel.h"
#include "skin/engine.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/control.h"
#include "skin/input.h"
#include "skin/toolkit.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/support/scratch_folder.h"

#ifndef VIVEDUZA_PANEL_FIXTURES
#error "VIVEDUZA_PANEL_FIXTURES must name tests/panel/fixtures"
#endif

namespace rig {
namespace {

using Catalogue = camera::CameraPropertyCatalogue;

// Builds the panel on a fake platform but with the rig's real camera backend, and runs its message
// loop. Construction stops at the first step that fails and leaves the panel null, so the suite
// must test Panel() before it uses the other methods. PumpUntil drives everything else: what the
// session finds out reaches the panel as messages dispatched there.
class HotplugPanel {
 public:
  HotplugPanel() {
    m_fake.process.SetModuleFileName(
        platform::Utf8ToUtf16(VIVEDUZA_PANEL_FIXTURES "/bin/viveduza-property"));
    m_fake.folders.SetAppDataFolder(platform::Utf8ToUtf16(m_appData.Path().string()));
    m_fake.folders.SetDiskBacked(true);
    // The core is started before the engine, and the app is created once both are up. A return
    // from here leaves the app and panel null, which the destructor allows for.
    if (!skin::Tsi0InitCore() || !skin::Tsi0InitEngine(m_fake.Services())) return;
    skin::AppDescriptor descriptor;
    platform::CopyText(descriptor.skinFolder, skin::AppTextChars, u"UI");
    platform::CopyText(descriptor.mainLayout, skin::AppTextChars, u"Property_Page.aui");
    m_app = skin::CreateTsiAppW(descriptor);
    if (m_app == nullptr) return;
    skin::Object* host =
        skin::FindControl(skin::GetRootContainer(skin::GetMainWindow(m_app)), "Main");
    if (host == nullptr) return;
    panel::PanelEnvironment environment;
    environment.services = m_fake.Services();
    environment.camera = &Backend();
    environment.uiString = [](int) { return std::u16string(u"text"); };
    // Captures this object and keeps the ids in the order of the calls, so the suite can check how
    // often the hook ran and for which camera.
    environment.cameraReturned = [this](std::u16string_view id) {
      m_returned.push_back(platform::Utf16ToUtf8(id));
    };
    m_panel = std::make_unique<panel::SettingPanel>(m_app, host, environment);
    m_panel->Open();
  }
  // Takes things down in the reverse order of the constructor. The panel was given the app and a
  // control inside it, so it is closed and destroyed before the app, and the engine and core go
  // last. The fake platform is the first member, so it outlives all of them.
  ~HotplugPanel() {
    if (m_panel) {
      m_panel->Close();
      m_panel.reset();
    }
    if (m_app != nullptr) skin::DestroyApp(m_app);
    skin::Tsi0UninitEngine();
    skin::Tsi0UninitCore();
  }

  panel::SettingPanel* Panel() { return m_panel.get(); }
  const std::vector<std::string>& Returned() const { return m_returned; }

  // Runs the message loop, through which the session's findings reach the
  // panel, until `done` holds or 30 s have gone by.
  template <typename Condition>
  bool PumpUntil(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline, so a state that already holds returns true
    // without running the loop.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      platform::MessageRecord message;
      int exitCode = 0;
      bool delivered = false;
      // Empties the queue before the condition is tested again. All messages are dispatched, not
      // just the ones that are counted.
      while (m_fake.window.GetMessage(&message, &exitCode)) {
        if (message.message == skin::MsgRunPostedTasks) delivered = true;
        m_fake.window.DispatchMessage(message);
      }
      // Counts passes of the loop, not messages: two such messages in one pass add one. After such
      // a pass the condition is tested at once, and otherwise the thread sleeps 20 ms so that
      // waiting does not spin.
      if (delivered) {
        ++m_notices;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return true;
  }
  int Notices() const { return m_notices; }

  // An unplugged camera can stay among the choices marked as not present, so the suite counts
  // these ids and not the length of the list.
  std::set<std::string> PresentIds() const {
    std::set<std::string> ids;
    for (const auto& choice : m_panel->CameraChoices()) {
      if (choice.present) ids.insert(platform::Utf16ToUtf8(choice.deviceId));
    }
    return ids;
  }
  // Gives the place in the list that ChooseCamera takes, or -1 when no choice has the id. The
  // search includes cameras that are not present.
  int ChoiceIndex(const std::string& id) const {
    const auto& choices = m_panel->CameraChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (platform::Utf16ToUtf8(choices[i].deviceId) == id) return static_cast<int>(i);
    }
    return -1;
  }
  skin::Object* Control(const char* name) const {
    return skin::FindControl(m_panel->Panel(), name);
  }

 private:
  platform::fake::FakePlatform m_fake;
  test_support::ScratchFolder m_appData;
  skin::Application* m_app = nullptr;
  std::unique_ptr<panel::SettingPanel> m_panel;
  std::vector<std::string> m_returned;
  int m_notices = 0;
};

std::string Shown(HotplugPanel& view) { return platform::Utf16ToUtf8(view.Panel()->DeviceId()); }

// Unplugs and replugs camera 1 twice. The first round finds out which choice it is, and the second
// takes it away while it is shown and a slider is being dragged. A rig command that fails ends the
// suite, because the later checks depend on it.
void HotplugSuite(const Options& /*options*/) {
  camera::v4l2::HotplugSource source = camera::v4l2::HotplugSource::None;
  // Started just to learn which source is in use, so its callback does nothing. It is ended again
  // before the panel is created.
  auto probe = camera::v4l2::WatchVideoNodeHotplug([] {}, &source);
  Note(std::string("hotplug source: ") +
       (source == camera::v4l2::HotplugSource::Udev     ? "udev"
        : source == camera::v4l2::HotplugSource::Kernel ? "kernel uevents and /dev"
                                                        : "none"));
  probe.reset();

  HotplugPanel view;
  panel::SettingPanel* panel = view.Panel();
  // Panel() is null when construction stopped early, so it is tested before the session is asked
  // for.
  if (!Check(panel != nullptr && panel->Session()->HasCamera(), "the panel opens on a camera")) {
    return;
  }
  // Because this is a set, a size of two also shows that the two cameras have different DeviceIds,
  // although their names are the same.
  const std::set<std::string> both = view.PresentIds();
  CheckEqual(static_cast<long long>(both.size()), 2, "two identical cameras are two choices");
  // The checks below read choices 0 and 1, so there must be two.
  if (both.size() != 2) return;
  const auto& choices = panel->CameraChoices();
  Check(choices[0].label == choices[1].label, "they have the same name",
        platform::Utf16ToUtf8(choices[0].label) + " / " + platform::Utf16ToUtf8(choices[1].label));
  CheckEqual(static_cast<long long>(skin::ComboCount(view.Control("comb_Camera"))), 2,
             "the camera choice lists both");

  // Which choice is the rig's camera 1: the one that goes when it is unplugged.
  if (!UvcControl("unplug 1")) return;
  Check(view.PumpUntil([&] { return view.PresentIds().size() == 1; }),
        "an unplug is heard without polling the devices");
  std::string second;
  // The id that was there before the unplug and is missing now belongs to camera 1. If none went,
  // `second` stays empty and the later checks on it fail.
  for (const std::string& id : both) {
    if (view.PresentIds().count(id) == 0) second = id;
  }
  Note("camera 1 is " + second);
  if (!UvcControl("replug 1")) return;
  Check(view.PumpUntil([&] { return view.PresentIds().size() == 2; }),
        "the camera plugged in again appears among the choices");

  // Looked up after the replug has been heard, when camera 1 is present again and can be chosen.
  const int index = view.ChoiceIndex(second);
  Check(index >= 0 && panel->ChooseCamera(index), "the user chooses camera 1");
  // Called before the checks so that they see the result of the choice.
  panel->SettleCamera();
  CheckEqual(Shown(view), second, "the panel shows camera 1");
  const int brightness = 0;
  Check(skin::IsEnabled(view.Control(Catalogue::SliderName(brightness))) != 0,
        "its brightness row is usable");

  // Unplugged while a slider is dragged.
  skin::Object* slider = view.Control(Catalogue::SliderName(brightness));
  // Imitates one step of a drag: moves the slider by one and raises the given event with the new
  // position.
  const auto drag = [&](std::uint32_t code) {
    skin::SetSliderPos(slider, skin::GetSliderPos(slider) + 1);
    const skin::SliderEventData data{skin::GetSliderPos(slider)};
    skin::RaiseEvent(skin::As<skin::Control>(slider), code, &data);
  };
  // The moving event comes before the unplug and the changed event after it, so the camera goes in
  // the middle of the drag.
  drag(skin::EventSliderMoving);
  if (!UvcControl("unplug 1")) return;
  Check(view.PumpUntil([&] { return panel->IsCameraDisconnected(); }),
        "the panel shows the camera as disconnected");
  // Read once the panel knows of the disconnection, so writes from the first half of the drag are
  // already counted. An unchanged number after the second half shows that no write was posted for
  // it.
  const std::uint64_t posted = panel->WriterCounters().posted;
  drag(skin::EventSliderChanged);
  CheckEqual(static_cast<long long>(panel->WriterCounters().posted), static_cast<long long>(posted),
             "the rest of the drag writes nothing");
  panel->FlushCameraWrites();
  Check(skin::IsEnabled(slider) == 0, "its rows are disabled");
  CheckEqual(Shown(view), second, "the camera shown stays the one that went");

  if (!UvcControl("replug 1")) return;
  Check(view.PumpUntil([&] { return !panel->IsCameraDisconnected(); }),
        "the same camera back fills the panel again");
  // Both cameras lack a serial, so this holds when the id made from the port is the same after the
  // replug.
  CheckEqual(Shown(view), second, "with the same DeviceId");
  // Uses the slider found before the unplug, so the check also needs that control to have stayed
  // in place.
  Check(skin::IsEnabled(slider) != 0, "its rows are usable again");
  // Camera 1 has been plugged in twice by now, yet one call is expected. The size is tested first
  // so that the element is there to read.
  Check(view.Returned().size() == 1 && view.Returned()[0] == second,
        "the returned hook is called once with its DeviceId");
  Note("device-change messages delivered: " + std::to_string(view.Notices()));
}

}  // namespace

RIG_SUITE("hotplug", HotplugSuite);

}  // namespace rig
