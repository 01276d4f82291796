// Writes through the program's camera code, read back from the driver and,
// on the emulated webcam, from the device's own log: every row manual, and
// automatic where it has a partner; the mirror; an out-of-range value.
#include <linux/videodev2.h>

#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_rows.h"

namespace rig {
namespace {

using namespace camera;
using Catalogue = CameraPropertyCatalogue;

// Takes each row through a manual and then an automatic write where its caps allow them, and
// compares the camera code's answer with the driver's own controls. A device log with entries in
// it marks the emulated webcam; on other cameras the log checks are left out and the driver is the
// only witness. The first readings are kept in one vector, from which the last loop restores the
// rows. Between the two come the clamping of an out-of-range value and the mirror, which belongs
// to the pin and not to a row.
bool OnWebcam() { return !DeviceLog(0).empty(); }

// A value inside the range, on its step, and not the current one.
std::int32_t OtherValue(const Row& row) {
  // A step of 0 or less would break the division below, so it counts as 1.
  const std::int64_t step = row.step > 0 ? row.step : 1;
  // Worked out in 64 bits, because the distance between two 32-bit limits may not fit in 32.
  const std::int64_t steps = (std::int64_t{row.maximum} - row.minimum) / step;
  // One third up the range, or two thirds if the row is already there. For 0 to 100 in steps of 5
  // there are 20 steps: 6 * 5 gives 30, and if 30 is current, 13 * 5 gives 65. The two picks
  // differ from two steps upwards.
  std::int64_t value = row.minimum + (steps / 3) * step;
  if (value == row.value) value = row.minimum + (2 * steps / 3) * step;
  return static_cast<std::int32_t>(value);
}

// Whether `written`, a SET_CUR of `row`'s control, is `value`.
bool IsWrite(int row, const std::string& written, std::int32_t value) {
  const std::string label = RowDriverOf(row).label;
  const std::string text = std::to_string(value);
  // Pan and Tilt arrive together as "pan,tilt", so each row compares its own half. The comma is
  // part of the match: pan 36 must not be found in "3600,0".
  if (label == "Pan") return written.rfind(text + ",", 0) == 0;
  if (label == "Tilt") {
    // The size test keeps the subtraction from wrapping below zero. For tilt 10, "0,10" is
    // compared from position 1 and matches ",10", while "0,110" gives "110" and does not.
    return written.size() > text.size() &&
           written.compare(written.size() - text.size() - 1, std::string::npos, "," + text) == 0;
  }
  return written == text;
}

void Writes(const Options& /*options*/) {
  ListedCamera listed;
  if (!Check(FindCamera("video0", listed), "the camera on video0 is listed")) return;
  BoundCamera camera;
  if (!Check(camera.Bind(listed), "the camera binds")) return;
  DriverNode driver("video0");
  const bool webcam = OnWebcam();

  std::vector<Row> before(Catalogue::kPropertyCount);
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const RowDriver& controls = RowDriverOf(row);
    const std::string name = controls.label;
    // Read before this row's first write, since the last loop needs the value and mode as they
    // were.
    before[static_cast<std::size_t>(row)] = camera.Read(row);
    const Row& start = before[static_cast<std::size_t>(row)];
    if (Failed(start.rangeStatus)) continue;

    // Manual comes before automatic, so the automatic write below starts from a row known to be
    // manual.
    if ((start.caps & VideoProcAmp_Flags_Manual) != 0) {
      const std::int32_t value = OtherValue(start);
      const std::size_t logStart = DeviceLog(0).size();
      CheckEqual(camera.Set(row, value, VideoProcAmp_Flags_Manual), StatusOk,
                 name + ": manual " + std::to_string(value) + " is taken");
      std::int32_t read = 0;
      // A failed read becomes -999999, because the initial 0 may well be a legal value and would
      // then pass.
      CheckEqual(driver.Get(controls.valueControl, read) == 0 ? read : -999999, value,
                 name + ": the driver holds the value");
      // Only rows with an automatic partner have a mode control to ask.
      if (controls.autoKind != AutoKind::None) {
        std::int32_t mode = -1;
        if (driver.Get(controls.autoControl, mode) == 0) {
          Check(!DriverIsAutomatic(controls.autoKind, mode),
                name + ": the driver's mode is manual", "mode control " + std::to_string(mode));
        }
      }
      const Row after = camera.Read(row);
      Check(after.value == value && after.mode == VideoProcAmp_Flags_Manual,
            name + ": read back manual at the value",
            "value " + std::to_string(after.value) + " mode " + std::to_string(after.mode));
      if (webcam) {
        std::string written;
        Check(WaitForDeviceWrite(0, logStart, controls.deviceName, written,
                                 [&](const std::string& text) { return IsWrite(row, text, value); }),
              name + ": the webcam received SET_CUR " + std::to_string(value), "log: " + written);
      }
    }
    if ((start.caps & VideoProcAmp_Flags_Auto) != 0) {
      const std::size_t logStart = DeviceLog(0).size();
      CheckEqual(camera.Set(row, start.value, VideoProcAmp_Flags_Auto), StatusOk,
                 name + ": automatic is taken");
      std::int32_t mode = -1;
      driver.Get(controls.autoControl, mode);
      Check(DriverIsAutomatic(controls.autoKind, mode), name + ": the driver's mode is automatic",
            "mode control " + std::to_string(mode));
      CheckEqual(camera.Read(row).mode, VideoProcAmp_Flags_Auto, name + ": read back automatic");
      if (webcam) {
        std::string written;
        // The driver gives a V4L2 menu number, but the webcam is sent its own mode number:
        // aperture priority is 3 in the menu and 8 in the log. Other automatic controls are plain
        // switches, written as 1.
        const std::int32_t expected =
            controls.autoKind == AutoKind::ExposureMenu ? UvcExposureMode(mode) : 1;
        Check(WaitForDeviceWrite(0, logStart, controls.autoDeviceName, written,
                                 [&](const std::string& text) {
                                   return text == std::to_string(expected);
                                 }),
              name + ": the webcam received automatic mode " + std::to_string(expected),
              "log: " + written);
      }
    }
  }

  // Out of range: the driver clamps, and the row reads what it holds.
  const int brightness = RowIndex("Brightness");
  const Row range = camera.Read(brightness);
  // The status is not checked; what counts is the value read back afterwards.
  camera.Set(brightness, range.maximum + 100, VideoProcAmp_Flags_Manual);
  CheckEqual(camera.Read(brightness).value, range.maximum,
             "Brightness above the range reads as the maximum");

  // Mirror: the capture pin's horizontal flip.
  RefPtr<IAMVideoControl> videoControl = camera.Filter()->QueryVideoControl();
  RefPtr<IEnumPins> pins;
  RefPtr<IPin> pin;
  // The order matters: the enumerator is only used once EnumPins has succeeded.
  if (Check(videoControl && Succeeded(camera.Filter()->EnumPins(pins)) && pins->Next(pin) == StatusOk,
            "the filter has a pin and a video control")) {
    // -1 matches neither expected result, so a GetCaps that fills in nothing fails the check.
    std::int32_t caps = -1;
    videoControl->GetCaps(pin.Get(), caps);
    std::uint32_t flags = 0;
    const bool hasFlip = driver.Flags(V4L2_CID_HFLIP, flags) == 0;
    CheckEqual(caps, hasFlip ? VideoControlFlag_FlipHorizontal : 0,
               std::string("the pin can mirror exactly when the driver has a flip: ") +
                   (hasFlip ? "yes" : "no"));
    if (hasFlip) {
      std::int32_t mode = -1, flipped = -1;
      CheckEqual(videoControl->SetMode(pin.Get(), VideoControlFlag_FlipHorizontal), StatusOk,
                 "mirror on is taken");
      driver.Get(V4L2_CID_HFLIP, flipped);
      CheckEqual(flipped, 1, "mirror on: the driver flips");
      videoControl->GetMode(pin.Get(), mode);
      CheckEqual(mode, VideoControlFlag_FlipHorizontal, "mirror on reads back");
      CheckEqual(videoControl->SetMode(pin.Get(), 0), StatusOk, "mirror off is taken");
      driver.Get(V4L2_CID_HFLIP, flipped);
      CheckEqual(flipped, 0, "mirror off: the driver does not flip");
    } else {
      // Without a flip only a real change is refused; asking for off agrees with the present state
      // and succeeds.
      CheckEqual(videoControl->SetMode(pin.Get(), VideoControlFlag_FlipHorizontal),
                 StatusNotSupported, "mirror on is refused without a flip");
      CheckEqual(videoControl->SetMode(pin.Get(), 0), StatusOk, "mirror off is already so");
    }
  }

  // Leave the camera as it was found.
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    const Row& start = before[static_cast<std::size_t>(row)];
    // A row whose first reading failed has no known value to go back to.
    if (Failed(start.rangeStatus) || Failed(start.getStatus)) continue;
    if ((start.caps & VideoProcAmp_Flags_Manual) != 0) {
      camera.Set(row, start.value, VideoProcAmp_Flags_Manual);
    }
    // Automatic goes last, because the manual write above takes the row out of it. A white balance
    // found automatic at 4600 is set to manual 4600 and then switched back.
    if ((start.mode & VideoProcAmp_Flags_Auto) != 0) {
      camera.Set(row, start.value, VideoProcAmp_Flags_Auto);
    }
  }
}

RIG_SUITE("writes", Writes);

}  // namespace
}  // namespace rig
