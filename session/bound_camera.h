// One device's capture filter and its interfaces, taken once: the one place
// that maps a row to the interface behind it, and every read and write of a
// camera the program makes. Each call goes to the camera and may be slow; a
// BoundCamera is used only by the thread that owns the camera (the session's
// writer, or a caller that waits anyway).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "camera/capture_device.h"
#include "camera/extra_controls.h"
#include "camera/control_events.h"
#include "profiles/camera_profile.h"
#include "profiles/extra_settings.h"
#include "session/camera_reading.h"
#include "session/write_log.h"

namespace session {

// A write the camera refused while a profile was applied; row -1 is the
// mirror, row kExtraRow one of the camera's other controls.
inline constexpr int kExtraRow = -2;
struct WriteFailure {
  int row = 0;
  camera::Status status = camera::StatusFail;
  std::uint32_t control = 0;  // the other control's id
  std::string controlName;    // and its driver's name
};

class BoundCamera {
 public:
  BoundCamera() = default;  // no camera: every read finds nothing, every write is refused
  explicit BoundCamera(camera::RefPtr<camera::IBaseFilter> filter);

  bool IsOpen() const { return static_cast<bool>(m_filter); }
  // Every write from now on goes through `log` (may be null) as the camera
  // of `deviceId`.
  void LogWrites(WriteLog* log, std::u16string_view deviceId) {
    m_log = log;
    m_deviceId = std::u16string(deviceId);
  }
  bool HasVideoProcAmp() const { return static_cast<bool>(m_videoProcAmp); }
  bool HasCameraControl() const { return static_cast<bool>(m_cameraControl); }
  // The interface a row's property belongs to; null when the device lacks it.
  camera::IPropertyControl* Row(int row) const;

  // `gone` is set when the device answered that it is gone.
  RowReading ReadRow(int row, bool* gone = nullptr);
  MirrorReading ReadMirror();
  // The camera's other controls; none when it has no such interface or the
  // list cannot be read.
  std::vector<camera::ExtraControlInfo> ReadExtras();
  CameraReading Read();
  // False when a row answers that the device is gone: a camera unplugged and
  // plugged in again is listed again, but these interfaces are the old one's.
  bool Answers();

  camera::Status Set(int row, std::int32_t value, std::int32_t flags);
  // Leaves automatic mode where the row can be manual, at the value the
  // camera reports now (an automatic white balance has moved it), or else at
  // `fallback`. `written` gets the value when the camera reported one.
  camera::Status SetManualAtCurrent(int row, std::int32_t fallback, bool& reported,
                                    std::int32_t& written);
  // Sets or clears the flip bit of every pin whose mode can be read.
  camera::Status SetMirror(bool on);
  camera::Status SetExtra(std::uint32_t id, std::int32_t value);
  // The value of one of the camera's other controls; none when it cannot be read.
  std::optional<std::int32_t> ReadExtraValue(std::uint32_t id);
  // The inactive flag of each of `controls` as the camera reports it now
  // (a mode control just written may have changed another's), in place.
  void ReadExtraFlags(std::vector<camera::ExtraControlInfo>& controls);
  // Each property at its default: in automatic mode where it has one, then
  // in the mode the camera then reports; then each of the other controls a
  // profile keeps at its default, in the driver's order.
  void RestoreDefaults();
  // Every value first (manual, within the row's range), then the automatic
  // modes, then the other controls of `extras`, then the mirror; rows the
  // camera lacks are passed over, and so are settings of controls it does
  // not have (the same id and name) or values it would refuse.
  std::vector<WriteFailure> Apply(const profiles::CameraProfile& profile,
                                  const profiles::ExtraSettings& extras = {});

  // The camera's control events (null when it cannot tell of changes),
  // subscribed to every row `reading` found, to the mirror where it has
  // one, and to the other controls it lists.
  camera::RefPtr<camera::IControlEvents> FollowChanges(const CameraReading& reading);
  // The row a property's event is about; -1 for the mirror and other controls.
  static int RowOf(const camera::ControlEvent& event);

 private:
  camera::Status SetMirrorOfPins(bool on);

  camera::RefPtr<camera::IBaseFilter> m_filter;
  camera::RefPtr<camera::IAMVideoProcAmp> m_videoProcAmp;
  camera::RefPtr<camera::IAMCameraControl> m_cameraControl;
  camera::RefPtr<camera::IAMVideoControl> m_videoControl;
  camera::RefPtr<camera::IEnumPins> m_pins;
  camera::RefPtr<camera::IExtraControls> m_extras;
  WriteLog* m_log = nullptr;
  std::u16string m_deviceId;
  // The settings key of each other control a profile keeps, by driver id.
  std::map<std::uint32_t, std::string> m_extraKeys;
};

// The values a profile gives the rows of `reading`: a value within the row's
// range, the automatic mode only where the row has one. The session shows
// them at once, before the camera has them.
CameraReading ApplyToReading(const CameraReading& reading, const profiles::CameraProfile& profile);

// A record of `reading` and `toggles`, for the camera of `deviceId`, named
// `name`: 0 where a row could not be read.
profiles::CameraProfile CaptureProfile(const CameraReading& reading, const Toggles& toggles,
                                       std::u16string_view deviceId, std::u16string_view name);

// The other controls' settings a profile of `reading` keeps (IsKeptExtra).
profiles::ExtraSettings CaptureExtras(const CameraReading& reading);

}  // namespace session
