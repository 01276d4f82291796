// The setting panel on the fake platform: the toolkit with the layouts in
// tests/panel/fixtures, simulated cameras described as text, and a scratch
// application-data folder that holds the real profile file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/sim/sim_backend.h"
#include "camera/sim/sim_description.h"
#include "panel/setting_panel.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "profiles/camera_profile.h"
#include "profiles/profile_store.h"
#include "skin/control.h"
#include "skin/controls/combo_box.h"
#include "skin/input.h"
#include "skin/toolkit.h"
#include "tests/support/scratch_folder.h"

#ifndef VIVEDUZA_PANEL_FIXTURES
#error "VIVEDUZA_PANEL_FIXTURES must name tests/panel/fixtures"
#endif

namespace panel::test {

using Catalogue = camera::CameraPropertyCatalogue;
using camera::sim::SimWrite;

inline std::u16string U16(std::string_view text) { return platform::Utf8ToUtf16(text); }

// The control behind a toolkit object; a test that finds none stops here.
template <class T = skin::Control>
T& Typed(skin::Object* object) {
  T* typed = skin::As<T>(object);
  if (typed == nullptr) {
    ADD_FAILURE() << "the control is missing or of another type";
    std::abort();
  }
  return *typed;
}

using test_support::ScratchFolder;

// The camera of most tests: one physical device after a virtual one, with
// the -64..64 manual-only row of the design, an automatic row that can
// also be manual, a row that is automatic only, Zoom, and two pins (one
// input, one output that can flip).
inline constexpr std::string_view kWebcam = R"(device
friendly Corvane Virtual Camera Driver
display @device:sw:{860bb310-5d01-11d0-bd3b-00a0c911ce86}\{virtual}
property VideoProcAmp_Brightness min 0 max 255 default 128 caps manual value 128 mode manual
pin output flip mode 0

device
friendly Test Webcam
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#serial0001#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual value 10 mode manual
property VideoProcAmp_Contrast min 0 max 64 default 32 caps manual value 20 mode manual
property VideoProcAmp_WhiteBalance min 2800 max 6500 default 4600 caps auto,manual value 5000 mode auto
property VideoProcAmp_Gain min 0 max 100 default 50 caps auto value 40 mode auto
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 150 mode manual
property CameraControl_Focus min 0 max 250 default 20 caps auto,manual value 30 mode manual
pin input mode 4
pin output flip mode 6
)";

inline constexpr std::u16string_view kWebcamDeviceId = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#serial0001";

inline constexpr int kBrightness = 0;
inline constexpr int kContrast = 1;
inline constexpr int kWhite = 6;
inline constexpr int kGain = 8;
inline constexpr int kZoom = 9;
inline constexpr int kFocus = 10;

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.process.SetModuleFileName(U16(VIVEDUZA_PANEL_FIXTURES "/bin/viveduza-property"));
    fake.folders.SetAppDataFolder(U16(appData.Path().string()));
    fake.folders.SetDiskBacked(true);
    ASSERT_TRUE(skin::Tsi0InitCore());
    ASSERT_TRUE(skin::Tsi0InitEngine(fake.Services()));
    skin::AppDescriptor descriptor;
    platform::CopyText(descriptor.skinFolder, skin::AppTextChars, u"UI");
    platform::CopyText(descriptor.mainLayout, skin::AppTextChars, u"Property_Page.aui");
    app = skin::CreateTsiAppW(descriptor);
    ASSERT_NE(app, nullptr);
    host = skin::FindControl(skin::GetRootContainer(skin::GetMainWindow(app)), "Main");
    ASSERT_NE(host, nullptr);
  }

  void TearDown() override {
    if (panel != nullptr && panel->ActivePopup() != nullptr) SettingPanel::ClosePopup(panel.get(), 0);
    if (panel != nullptr) {
      panel->Close();
      panel.reset();
    }
    skin::DestroyApp(app);
    skin::Tsi0UninitEngine();
    skin::Tsi0UninitCore();
  }

  // Replaces the machine's cameras with the described ones.
  void UseCameras(std::string_view description, platform::Clock* writeClock = nullptr) {
    camera::sim::SimDescription devices;
    std::string error;
    ASSERT_TRUE(camera::sim::ParseSimDescription(description, devices, &error)) << error;
    sim = std::make_unique<camera::sim::SimCameraBackend>(std::move(devices), writeClock, "");
  }

  PanelEnvironment Environment() {
    PanelEnvironment environment;
    environment.services = fake.Services();
    environment.camera = sim.get();
    environment.hasSeveralMonitors = [this] { return severalMonitors; };
    environment.popupPosition = [](platform::NativeWindow) { return platform::Point{300, 200}; };
    environment.uiString = [](int id) { return u"text " + U16(std::to_string(id)); };
    environment.lockWait = lockWait;
    environment.keeperRuns = keeperRuns;
    return environment;
  }

  // Opens the panel and waits for what the session reads after the first
  // fill (the profile list), as the message loop would show it.
  SettingPanel& OpenPanel() {
    panel = std::make_unique<SettingPanel>(app, host, Environment());
    panel->Open();
    panel->SettleCamera();
    return *panel;
  }

  skin::Object* Control(const char* name) const { return skin::FindControl(panel->Panel(), name); }
  skin::Object* Slider(int row) const { return Control(Catalogue::SliderName(row)); }
  skin::Object* AutoBox(int row) const { return Control(Catalogue::AutoCheckName(row)); }
  skin::Object* ValueBox(int row) const { return Control(Catalogue::ValueBoxName(row)); }
  skin::Object* Label(int row) const { return Control(Catalogue::LabelName(row)); }

  static bool Enabled(skin::Object* control) { return skin::IsEnabled(control) != 0; }
  static bool Checked(skin::Object* control) { return skin::GetCheck(control) != 0; }
  static bool Visible(skin::Object* control) { return Typed<skin::Control>(control).Visible(); }

  static std::u16string Text(skin::Object* control) {
    const int length = skin::GetText(control, 0, nullptr);
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    skin::GetText(control, length + 1, text.data());
    text.resize(static_cast<std::size_t>(length));
    return text;
  }

  static skin::SliderInfo Info(skin::Object* slider) {
    skin::SliderInfo info;
    skin::GetSliderInfo(slider, &info);
    return info;
  }

  // User input, as the renderer delivers it.
  static std::intptr_t Click(skin::Object* control) {
    return skin::RaiseEvent(&Typed<skin::Control>(control), skin::EventClick, nullptr);
  }
  static void ToggleAndClick(skin::Object* box) {
    skin::SetCheck(box, skin::GetCheck(box) != 0 ? 0 : 1);
    Click(box);
  }
  static std::intptr_t MoveSlider(skin::Object* slider, int position,
                                  std::uint32_t code = skin::EventSliderMoving) {
    skin::SetSliderPos(slider, position);
    const skin::SliderEventData data{skin::GetSliderPos(slider)};
    return skin::RaiseEvent(&Typed<skin::Control>(slider), code, &data);
  }

  // The camera's writes so far, after the panel's writer has made them.
  const std::vector<SimWrite>& Writes() {
    panel->FlushCameraWrites();
    return sim->Writes();
  }
  void ClearWrites() {
    panel->FlushCameraWrites();
    sim->ClearWrites();
  }
  // The physical camera: the last device of every description here.
  const camera::sim::SimDevice& Webcam() {
    panel->FlushCameraWrites();
    return sim->State().devices.back();
  }
  const camera::sim::SimProperty& Property(int row) {
    return *Webcam().FindProperty(Catalogue::Interface(row), Catalogue::PropertyId(row));
  }

  platform::fake::FakePlatform fake;
  ScratchFolder appData;
  skin::Application* app = nullptr;
  skin::Object* host = nullptr;
  std::unique_ptr<camera::sim::SimCameraBackend> sim;
  std::unique_ptr<SettingPanel> panel;
  bool severalMonitors = false;
  platform::LockWait lockWait;
  // Whether the panel's session takes the user's keeper to run.
  std::function<bool()> keeperRuns;
};

}  // namespace panel::test
