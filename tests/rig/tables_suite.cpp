// The emulated webcam with other control tables, each plugged in anew in
// the same boot: the exposure menu variants, a read-only automatic white
// balance, and controls that fail. The boot's own table is plugged back last.
#include <linux/videodev2.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_panel.h"
#include "tests/rig/rig_rows.h"

namespace rig {
namespace {

using namespace camera;

// Each scenario replugs camera 0 with its own table through PlugWith, then compares what the
// camera code reports for a row with the caps and mode that table should give. It then sets values
// and looks for them in the webcam's log, or for their absence. The log's size is taken before an
// action and passed on as the number of entries to skip, so an earlier write of the same control
// cannot satisfy a later check. The Plugged value of a scenario holds both the tested path, its
// camera, and an independent one straight to the driver.
constexpr std::int32_t kAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kManual = VideoProcAmp_Flags_Manual;

// The driver is a pointer because its node can only be opened after the replug; it stays null
// until PlugWith has got that far, so use neither member when PlugWith returns false.
struct Plugged {
  BoundCamera camera;
  std::unique_ptr<DriverNode> driver;
};

// Replugs camera 0 answering with the boot's own table changed by `table`.
// Which controls exist stays as at the first plug, so the boot's changes
// come first.
bool PlugWith(const std::string& table, Plugged& plugged) {
  const char* own = std::getenv("UVC_CONTROLS");
  // The table goes after the boot's own entries, so "A" and "gain stall=set" give "A; gain
  // stall=set". An unset variable counts as empty, since a std::string must not be built from a
  // null pointer.
  const std::string controls = std::string(own != nullptr ? own : "") + "; " + table;
  if (!UvcControl("unplug 0")) return false;
  // The table contains spaces and semicolons, hence the single quotes around it.
  if (!UvcControl("replug 0", "UVC_CONTROLS='" + controls + "'")) return false;
  ListedCamera listed;
  if (!Check(FindCamera("video0", listed), "the replugged camera is listed on video0")) return false;
  plugged.driver = std::make_unique<DriverNode>("video0");
  return Check(plugged.camera.Bind(listed), "the replugged camera binds");
}

// Passes once an entry after the first `skip` carries exactly `value`; other values written to the
// same control in between do no harm.
bool WebcamGot(std::size_t skip, const std::string& name, const std::string& value) {
  std::string written;
  return Check(WaitForDeviceWrite(0, skip, name, written,
                                  [&](const std::string& text) { return text == value; }),
               "the webcam received " + name + " " + value, "last: " + written);
}

bool WebcamGotNo(std::size_t skip, const std::string& name) {
  // Absence cannot be waited for as an arrival can, so a write gets 200 ms to reach the log before
  // the single look at it.
  PauseMilliseconds(200);
  std::string written;
  return Check(!LastDeviceWrite(DeviceLog(0), skip, name, written),
               "the webcam received no " + name, "got " + written);
}

// Caps and mode must match exactly, so an extra capability fails too. The row's value is not
// compared.
void CheckRow(const Row& row, std::int32_t caps, std::int32_t mode, const std::string& what) {
  Check(Succeeded(row.rangeStatus) && Succeeded(row.getStatus) && row.caps == caps && row.mode == mode,
        what + ": caps " + std::to_string(caps) + " mode " + std::to_string(mode),
        "status " + std::to_string(row.rangeStatus) + "/" + std::to_string(row.getStatus) +
            " caps " + std::to_string(row.caps) + " mode " + std::to_string(row.mode));
}

void ExposureAllModes() {
  Note("exposure menu: all four modes, aperture priority on");
  Plugged plugged;
  // An empty table adds no change, which is why this scenario also serves to put the boot's own
  // table back.
  if (!PlugWith("", plugged)) return;
  const int exposure = RowIndex("Exposure");
  CheckRow(plugged.camera.Read(exposure), kAuto | kManual, kAuto, "Exposure in aperture priority");
  std::size_t skip = DeviceLog(0).size();
  CheckEqual(plugged.camera.Set(exposure, 500, kManual), StatusOk, "Exposure manual 500");
  WebcamGot(skip, "exposure_auto", "1");
  WebcamGot(skip, "exposure_absolute", "500");
  skip = DeviceLog(0).size();
  CheckEqual(plugged.camera.Set(exposure, 500, kAuto), StatusOk, "Exposure automatic");
  // Several modes count as automatic; with all four on offer the one sent is 8, aperture priority,
  // and not full auto.
  WebcamGot(skip, "exposure_auto", "8");

  // Modes set on the camera by someone else.
  plugged.driver->Set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO);
  CheckRow(plugged.camera.Read(exposure), kAuto | kManual, kAuto, "Exposure in full auto");
  // In shutter priority the exposure time is still set by hand, so the row has to read as manual
  // although the driver's mode is not V4L2_EXPOSURE_MANUAL.
  plugged.driver->Set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_SHUTTER_PRIORITY);
  CheckRow(plugged.camera.Read(exposure), kAuto | kManual, kManual, "Exposure in shutter priority");
  skip = DeviceLog(0).size();
  CheckEqual(plugged.camera.Set(exposure, 600, kManual), StatusOk,
             "Exposure manual 600 from shutter priority");
  WebcamGot(skip, "exposure_absolute", "600");
  // Starts at 0 so that a failed read cannot pass for 600.
  std::int32_t held = 0;
  plugged.driver->Get(V4L2_CID_EXPOSURE_ABSOLUTE, held);
  CheckEqual(held, 600, "the driver holds exposure 600");
}

void ExposureManualAperture() {
  Note("exposure menu: manual + aperture priority");
  Plugged plugged;
  // The mask has one bit per mode: 0x09 is 8 + 1, aperture priority and manual. The same numbers
  // appear in the log when a mode is set.
  if (!PlugWith("exposure_auto res=0x09 def=8", plugged)) return;
  const int exposure = RowIndex("Exposure");
  CheckRow(plugged.camera.Read(exposure), kAuto | kManual, kAuto, "Exposure");
  std::size_t skip = DeviceLog(0).size();
  CheckEqual(plugged.camera.Set(exposure, 400, kManual), StatusOk, "Exposure manual 400");
  WebcamGot(skip, "exposure_auto", "1");
  WebcamGot(skip, "exposure_absolute", "400");
  skip = DeviceLog(0).size();
  CheckEqual(plugged.camera.Set(exposure, 400, kAuto), StatusOk, "Exposure automatic");
  WebcamGot(skip, "exposure_auto", "8");
}

void ExposureManualShutter() {
  Note("exposure menu: manual + shutter priority, shutter priority on");
  Plugged plugged;
  // 0x05 is 4 + 1, shutter priority and manual. Neither counts as automatic, so the row offers
  // manual alone even though the mode control exists.
  if (!PlugWith("exposure_auto res=0x05 def=4 cur=4", plugged)) return;
  const int exposure = RowIndex("Exposure");
  CheckRow(plugged.camera.Read(exposure), kManual, kManual, "Exposure in shutter priority");
  {
    RigPanel panel;
    const RowView view = panel.View(exposure);
    Check(view.shown && view.sliderEnabled && !view.autoChecked && !view.autoEnabled,
          "the Exposure row is manual: slider live, Auto box clear and greyed");
    // Taken after the panel has opened, so that only what the slider causes is looked at.
    const std::size_t skip = DeviceLog(0).size();
    panel.MoveSlider(exposure, 700);
    WebcamGot(skip, "exposure_absolute", "700");
  }
  const std::size_t skip = DeviceLog(0).size();
  // The mode is what gets refused here; the value 0 plays no part in the check.
  CheckEqual(plugged.camera.Set(exposure, 0, kAuto), StatusNotSupported,
             "Exposure automatic is refused: the menu has no automatic mode");
  WebcamGotNo(skip, "exposure_auto");
}

void ExposureManualOnly() {
  Note("exposure menu: manual only");
  Plugged plugged;
  if (!PlugWith("exposure_auto res=0x01 def=1", plugged)) return;
  const int exposure = RowIndex("Exposure");
  CheckRow(plugged.camera.Read(exposure), kManual, kManual, "Exposure");
  std::size_t skip = DeviceLog(0).size();
  CheckEqual(plugged.camera.Set(exposure, 900, kManual), StatusOk, "Exposure manual 900");
  WebcamGot(skip, "exposure_absolute", "900");
  // The camera is already in its only mode, so setting a value must not write the mode as well,
  // unlike in ExposureManualAperture, where 1 is expected first.
  WebcamGotNo(skip, "exposure_auto");
  CheckEqual(plugged.camera.Set(exposure, 0, kAuto), StatusNotSupported, "Exposure automatic is refused");
}

// The same read-only switch leads to opposite results depending on where it is stuck: on, the
// temperature cannot be set at all; off, it can be set freely. Each half has its own scope, so the
// first camera and panel are released before the second replug.
void ReadOnlyWhiteBalance() {
  const int white = RowIndex("White");
  {
    Note("automatic white balance read-only and on");
    Plugged plugged;
    if (!PlugWith("white_balance_temperature_auto info=0x01", plugged)) return;
    // Caps of 0 together with automatic mode means that the row shows a state nobody can change.
    CheckRow(plugged.camera.Read(white), 0, kAuto, "White balance");
    RigPanel panel;
    const RowView view = panel.View(white);
    Check(view.shown && !view.sliderEnabled && view.autoChecked && !view.autoEnabled,
          "the White row is automatic with nothing to change");
    const std::size_t skip = DeviceLog(0).size();
    CheckEqual(plugged.camera.Set(white, 5000, kManual), StatusNotSupported,
               "a manual white balance is refused without a write");
    // Both controls are looked at, because a manual request could have tried to switch the mode
    // off before writing the temperature.
    WebcamGotNo(skip, "white_balance_temperature");
    WebcamGotNo(skip, "white_balance_temperature_auto");
  }
  {
    Note("automatic white balance read-only and off");
    Plugged plugged;
    // With cur=0 the switch is already off when the camera is plugged in, so manual needs no write
    // to it.
    if (!PlugWith("white_balance_temperature_auto info=0x01 def=0 cur=0", plugged)) return;
    CheckRow(plugged.camera.Read(white), kManual, kManual, "White balance");
    const std::size_t skip = DeviceLog(0).size();
    CheckEqual(plugged.camera.Set(white, 5000, kManual), StatusOk, "White balance manual 5000");
    WebcamGot(skip, "white_balance_temperature", "5000");
  }
}

void FailingControls() {
  Note("gain refuses writes, sharpness cannot be read, zoom answers nothing");
  Plugged plugged;
  if (!PlugWith("gain stall=set err=4; sharpness stall=get_cur; zoom_absolute stall=all", plugged)) {
    return;
  }
  // The panel opens the camera for itself, beside plugged.camera, so its rows can be compared with
  // an independent reading.
  RigPanel panel;
  if (!Check(panel.HasCamera(), "the panel opens on the camera")) return;
  CheckRowsAsTheCameraReports(panel, plugged.camera, "with failing controls");
  const int sharpness = RowIndex("Sharpen"), zoom = RowIndex("Zoom"), gain = RowIndex("Gain");
  Check(!panel.View(sharpness).shown, "Sharpness (unreadable) stays reset");
  Check(!panel.View(zoom).shown, "Zoom (unanswered) is not shown");
  Check(panel.View(gain).shown && panel.View(gain).sliderEnabled, "Gain is shown and can be moved");
  // One mark serves all three sliders, since the log is searched by control name.
  const std::size_t skip = DeviceLog(0).size();
  panel.MoveSlider(gain, 30);
  CheckEqual(panel.View(gain).valueText, "30", "the refused Gain shows the position asked for");
  const int brightness = RowIndex("Brightness"), contrast = RowIndex("Contrast");
  // Moved after the refused Gain on purpose: one failing control must not hold up the writes that
  // follow it.
  panel.MoveSlider(brightness, 20);
  panel.MoveSlider(contrast, 40);
  WebcamGot(skip, "brightness", "20");
  WebcamGot(skip, "contrast", "40");
  // The panel hides the refusal behind the position asked for, so the status is checked on the
  // camera directly; err=4 has to arrive as an invalid argument.
  CheckEqual(plugged.camera.Set(gain, 30, kManual), StatusInvalidArgument,
             "the refused Gain write fails as out of range");
  const Row after = plugged.camera.Read(brightness);
  CheckEqual(after.value, 20, "Brightness still reads back after the failures");
}

// A scenario that cannot plug its table returns early by itself, so the ones after it still run,
// including the last one that restores the table.
void Tables(const Options& /*options*/) {
  ExposureManualAperture();
  ExposureManualShutter();
  ExposureManualOnly();
  ReadOnlyWhiteBalance();
  FailingControls();
  // Last: the default table again, for the suites after this one.
  ExposureAllModes();
}

RIG_SUITE("tables", Tables);

}  // namespace
}  // namespace rig
