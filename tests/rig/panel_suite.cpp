// The setting panel itself (on the fake platform's toolkit, with the test
// layouts) over the real V4L2 backend: what opening shows and writes, a
// slider, unticking and ticking Auto, and the Default command, each read
// back from the driver.
#include <linux/videodev2.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "panel/setting_panel.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/control.h"
#include "skin/input.h"
#include "skin/toolkit.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_panel.h"
#include "tests/rig/rig_rows.h"
#include "tests/support/scratch_folder.h"

#ifndef VIVEDUZA_PANEL_FIXTURES
#error "VIVEDUZA_PANEL_FIXTURES must name tests/panel/fixtures"
#endif

namespace rig {

using namespace camera;
using Catalogue = CameraPropertyCatalogue;

// What the panel stands on: the fake platform and a throwaway application data folder. The
// destructor takes the panel down in its body, so both are still alive while it closes.
struct RigPanel::Parts {
  platform::fake::FakePlatform fake;
  test_support::ScratchFolder appData;
};

// Brings up the toolkit, the application, the host control and the panel, in that order. A step
// that fails returns early and leaves m_panel null; HasCamera() is then false, and that is what a
// suite must check before it uses the rest.
RigPanel::RigPanel() : m_parts(std::make_unique<Parts>()) {
  // The fake's paths are set before the toolkit starts, so nothing started below sees it without
  // them.
  m_parts->fake.process.SetModuleFileName(
      platform::Utf8ToUtf16(VIVEDUZA_PANEL_FIXTURES "/bin/viveduza-property"));
  m_parts->fake.folders.SetAppDataFolder(platform::Utf8ToUtf16(m_parts->appData.Path().string()));
  m_parts->fake.folders.SetDiskBacked(true);
  if (!skin::Tsi0InitCore() || !skin::Tsi0InitEngine(m_parts->fake.Services())) return;
  skin::AppDescriptor descriptor;
  platform::CopyText(descriptor.skinFolder, skin::AppTextChars, u"UI");
  platform::CopyText(descriptor.mainLayout, skin::AppTextChars, u"Property_Page.aui");
  m_app = skin::CreateTsiAppW(descriptor);
  if (m_app == nullptr) return;
  skin::Object* host = skin::FindControl(skin::GetRootContainer(skin::GetMainWindow(m_app)), "Main");
  if (host == nullptr) return;
  panel::PanelEnvironment environment;
  environment.services = m_parts->fake.Services();
  // The camera comes from the rig's backend, while the other services are the fake's. Below,
  // questions about the desktop get fixed answers, so the result does not depend on a screen.
  environment.camera = &Backend();
  environment.hasSeveralMonitors = [] { return false; };
  environment.popupPosition = [](platform::NativeWindow) { return platform::Point{300, 200}; };
  environment.uiString = [](int) { return std::u16string(u"text"); };
  m_panel = std::make_unique<panel::SettingPanel>(m_app, host, environment);
  m_panel->Open();
  // Settled before returning, so a suite can compare the rows with the camera at once.
  m_panel->SettleCamera();
}

// Takes things down in the reverse order of the constructor: the panel is closed and destroyed
// while its application and the toolkit still exist, then the application, the engine and the
// core.
RigPanel::~RigPanel() {
  if (m_panel) {
    m_panel->Close();
    m_panel.reset();
  }
  if (m_app != nullptr) skin::DestroyApp(m_app);
  skin::Tsi0UninitEngine();
  skin::Tsi0UninitCore();
}

bool RigPanel::HasCamera() const { return m_panel && m_panel->Session()->HasCamera(); }

std::string RigPanel::DeviceId() const {
  return m_panel ? platform::Utf16ToUtf8(m_panel->DeviceId()) : std::string();
}

// Looks only inside the panel's own controls; null when there is no panel.
skin::Object* RigPanel::Control(const char* name) const {
  return m_panel ? skin::FindControl(m_panel->Panel(), name) : nullptr;
}

// A snapshot of one row as the window holds it, without asking the camera. It does not follow
// later changes, so take a new one after each click or move.
RowView RigPanel::View(int row) const {
  RowView view;
  skin::Object* slider = Control(Catalogue::SliderName(row));
  skin::Object* box = Control(Catalogue::AutoCheckName(row));
  skin::Object* valueBox = Control(Catalogue::ValueBoxName(row));
  skin::Object* label = Control(Catalogue::LabelName(row));
  // The label stands for the whole row: the row counts as shown when its label is visible.
  view.shown = label != nullptr && skin::As<skin::Control>(label) != nullptr &&
               skin::As<skin::Control>(label)->Visible();
  view.sliderEnabled = skin::IsEnabled(slider) != 0;
  view.autoEnabled = skin::IsEnabled(box) != 0;
  view.autoChecked = skin::GetCheck(box) != 0;
  view.position = skin::GetSliderPos(slider);
  // The first call only yields the length; the buffer has one unit more for the terminator, which
  // is cut off afterwards.
  const int length = skin::GetText(valueBox, 0, nullptr);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  skin::GetText(valueBox, length + 1, text.data());
  text.resize(static_cast<std::size_t>(length));
  view.valueText = platform::Utf16ToUtf8(text);
  return view;
}

// Flips the box and raises the click a user would cause. Needs an open panel, since m_panel is
// used without a check.
void RigPanel::ClickAuto(int row) {
  skin::Object* box = Control(Catalogue::AutoCheckName(row));
  // The box changes before the event, so a handler that reads it finds the new state.
  skin::SetCheck(box, skin::GetCheck(box) != 0 ? 0 : 1);
  skin::RaiseEvent(skin::As<skin::Control>(box), skin::EventClick, nullptr);
  m_panel->SettleCamera();
}

void RigPanel::MoveSlider(int row, std::int32_t position) {
  skin::Object* slider = Control(Catalogue::SliderName(row));
  skin::SetSliderPos(slider, position);
  // The event carries the position read back from the slider and not the one asked for, so both
  // agree should the slider adjust it.
  const skin::SliderEventData data{skin::GetSliderPos(slider)};
  skin::RaiseEvent(skin::As<skin::Control>(slider), skin::EventSliderChanged, &data);
  // Flushed here because the suite reads the driver right after the move.
  m_panel->FlushCameraWrites();
}

void RigPanel::ClickDefault() {
  skin::RaiseEvent(skin::As<skin::Control>(Control("butn_Default")), skin::EventClick, nullptr);
  m_panel->SettleCamera();
}

void RigPanel::Settle() {
  if (m_panel) m_panel->SettleCamera();
}

// Compares each row of the panel with a reading through a camera binding of the suite's own, so
// the panel is not measured against its own idea of the camera.
void CheckRowsAsTheCameraReports(const RigPanel& panel, BoundCamera& camera, const std::string& when) {
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const Row read = camera.Read(row);
    const RowView view = panel.View(row);
    const std::string name = std::string(Catalogue::LabelName(row)) + " " + when;
    // Either failure is enough: without a range or a current value the row must be hidden,
    // disabled and at "0".
    if (Failed(read.rangeStatus) || Failed(read.getStatus)) {
      Check(!view.shown && !view.sliderEnabled && !view.autoEnabled && view.valueText == "0",
            name + ": a row the camera cannot report stays reset");
      continue;
    }
    // mode says what is in force now, caps what the camera can do. With caps 3 (auto 1 and manual
    // 2) and mode 1, the box must be enabled and ticked and the slider disabled; with mode 2 the
    // slider is enabled and the box unticked.
    const bool automatic = (read.mode & VideoProcAmp_Flags_Auto) != 0;
    const bool manualPossible = (read.caps & VideoProcAmp_Flags_Manual) != 0;
    const bool autoPossible = (read.caps & VideoProcAmp_Flags_Auto) != 0;
    // An automatic value may move between two reads (vivid's gain does).
    const bool valueMatches =
        automatic || (view.valueText == std::to_string(read.value) && view.position == read.value);
    Check(view.shown && view.sliderEnabled == (manualPossible && !automatic) &&
              view.autoEnabled == autoPossible && view.autoChecked == automatic && valueMatches,
          name + ": the row shows what the camera reports",
          "shown " + std::to_string(view.shown) + " slider " + std::to_string(view.sliderEnabled) +
              " auto box " + std::to_string(view.autoEnabled) + "/" +
              std::to_string(view.autoChecked) + " value " + view.valueText + "; camera caps " +
              std::to_string(read.caps) + " mode " + std::to_string(read.mode) + " value " +
              std::to_string(read.value));
  }
}

namespace {

// Counts the control writes in the device log from entry skip on. SET_CUR requests for probe and
// commit are left out, as in UVC they negotiate the stream and set no picture control. A skip at
// or past the end gives 0.
std::size_t DeviceWrites(std::size_t skip) {
  std::size_t count = 0;
  const std::vector<std::string> log = DeviceLog(0);
  for (std::size_t i = skip; i < log.size(); ++i) {
    if (log[i].find("SET_CUR") != std::string::npos && log[i].find("SET_CUR probe") == std::string::npos &&
        log[i].find("SET_CUR commit") == std::string::npos) {
      ++count;
    }
  }
  return count;
}

// Each step builds on the one before: the rows at open, one slider, Auto off and on again, then
// Default over all that was changed. The panel is driven through its controls, and the results are
// read through a separate binding and a separate driver handle.
void Panel(const Options& /*options*/) {
  ListedCamera listed;
  if (!Check(FindCamera("video0", listed), "the camera on video0 is listed")) return;
  BoundCamera camera;
  if (!Check(camera.Bind(listed), "the camera binds")) return;
  DriverNode driver("video0");
  // Only the emulated webcam keeps a device log, so an empty one means another driver, and the
  // checks that need the log or its behaviour are left out.
  const bool webcam = !DeviceLog(0).empty();

  // A write of the suite before may still be on its way into the log.
  const std::size_t logAtOpen = webcam ? SettledDeviceLog(0).size() : 0;
  RigPanel panel;
  if (!Check(panel.HasCamera(), "the panel opens on the camera")) return;
  CheckEqual(panel.DeviceId(), listed.deviceId, "the panel's device id is the listed one");
  CheckRowsAsTheCameraReports(panel, camera, "at open");
  // Only entries after logAtOpen count, so writes from before the panel opened are not blamed on
  // it.
  if (webcam) CheckEqual(static_cast<long long>(DeviceWrites(logAtOpen)), 0, "opening writes nothing to the webcam");

  // A slider reaches the driver.
  const int brightness = RowIndex("Brightness");
  const Row range = camera.Read(brightness);
  // A quarter of the way up, in whole numbers: a range of 0 to 255 gives 0 + 255 / 4 = 63.
  const std::int32_t target = range.minimum + (range.maximum - range.minimum) / 4;
  panel.MoveSlider(brightness, target);
  std::int32_t held = 0;
  driver.Get(V4L2_CID_BRIGHTNESS, held);
  CheckEqual(held, target, "the Brightness slider reaches the driver");

  // Unticking Auto keeps the value the camera reports then; ticking hands
  // the value back to the camera.
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const RowDriver& controls = RowDriverOf(row);
    const RowView view = panel.View(row);
    // Only rows that are automatic now and whose box can be used have something to untick.
    if (!view.autoChecked || !view.autoEnabled) continue;
    const Row read = camera.Read(row);
    // A camera without a manual mode for this property could not follow the unticking.
    if ((read.caps & VideoProcAmp_Flags_Manual) == 0) continue;
    const std::string name = controls.label;
    const std::string shownAtOpen = view.valueText;
    // The automatic mode moves the value behind the panel's back: done here
    // on a second descriptor, manual for a moment and automatic again.
    std::int32_t automaticMode = 0;
    // The exact mode number is kept for putting back, as a driver may have more than one automatic
    // mode.
    driver.Get(controls.autoControl, automaticMode);
    // A step of 0 would divide by zero below.
    const std::int64_t step = read.step > 0 ? read.step : 1;
    // About two thirds up the range, on a whole step from the minimum: 0 to 255 in steps of 16
    // gives 255 / 16 = 15 steps, 15 * 2 / 3 = 10, so 160. The 64-bit arithmetic keeps a range as
    // wide as the whole 32-bit type from overflowing.
    const auto moved = static_cast<std::int32_t>(
        read.minimum + ((std::int64_t{read.maximum} - read.minimum) / step * 2 / 3) * step);
    // The order matters: manual first, so that the value can be set, then the old mode back. The
    // first failure stops the chain and fails the check below.
    const bool movedIt = driver.Set(controls.autoControl, DriverManualValue(controls.autoKind)) == 0 &&
                         driver.Set(controls.valueControl, moved) == 0 &&
                         driver.Set(controls.autoControl, automaticMode) == 0;
    Check(movedIt, name + ": the value moves to " + std::to_string(moved) + " while automatic");
    // The panel has not been told about the move, so a row that kept its earlier text would now
    // differ from the driver.
    panel.ClickAuto(row);
    const RowView manual = panel.View(row);
    std::int32_t value = 0, mode = -1;
    driver.Get(controls.valueControl, value);
    driver.Get(controls.autoControl, mode);
    Check(!DriverIsAutomatic(controls.autoKind, mode) && manual.sliderEnabled && !manual.autoChecked,
          name + ": unticking Auto makes the camera manual", "mode control " + std::to_string(mode));
    // Text and slider must both match the driver: either could be stale alone.
    Check(manual.valueText == std::to_string(value) && manual.position == value,
          name + ": the row shows and keeps the value the camera holds",
          "row " + manual.valueText + ", driver " + std::to_string(value));
    // The emulated webcam keeps what it was given; vivid's automatic gain
    // reports a value of its own.
    if (webcam) {
      CheckEqual(manual.valueText, std::to_string(moved),
                 name + ": unticking keeps the value the automatic mode moved to");
    }
    Note(name + ": shown at open " + shownAtOpen + ", kept at unticking " + manual.valueText);
    // The second click returns the row to automatic, so the camera enters the Default step with
    // this mode restored.
    panel.ClickAuto(row);
    driver.Get(controls.autoControl, mode);
    Check(DriverIsAutomatic(controls.autoKind, mode) && !panel.View(row).sliderEnabled,
          name + ": ticking Auto makes the camera automatic again");
  }

  // Default: automatic where possible, else the camera's default.
  panel.ClickDefault();
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const RowDriver& controls = RowDriverOf(row);
    const Row read = camera.Read(row);
    // A row without a range, or without a driver control behind it, has nothing to compare.
    if (Failed(read.rangeStatus) || controls.valueControl == 0) continue;
    const std::string name = controls.label;
    // Automatic wins where the camera offers it; the value is then the camera's choice, so only
    // the mode is checked.
    if ((read.caps & VideoProcAmp_Flags_Auto) != 0) {
      std::int32_t mode = -1;
      driver.Get(controls.autoControl, mode);
      Check(DriverIsAutomatic(controls.autoKind, mode), name + ": Default makes it automatic");
    } else {
      std::int32_t value = 0;
      driver.Get(controls.valueControl, value);
      // For a Brightness without an automatic mode this also shows that the slider move above was
      // undone.
      CheckEqual(value, read.defaultValue, name + ": Default writes the camera's default");
    }
    // An automatic property may hold a value of the camera's own choosing.
    CheckEqual(panel.View(row).valueText, std::to_string(read.value),
               name + ": Default shows what the camera reports");
  }
  std::int32_t flipped = 0;
  // A driver without a mirror control fails the read, and the check is passed over.
  if (driver.Get(V4L2_CID_HFLIP, flipped) == 0) CheckEqual(flipped, 0, "Default clears the mirror");
}

RIG_SUITE("panel", Panel);

}  // namespace
}  // namespace rig
