// What the command line does to a camera without the panel: the devices
// present, one camera's properties, single writes, and a profile read from
// or applied to the camera directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera/capture_device.h"
#include "profiles/camera_profile.h"

namespace camera {
class CameraBackend;
}

namespace platform {
struct Platform;
}

namespace cli {

struct CameraEntry {
  std::u16string name;
  std::u16string deviceId;
  std::string node;  // "/dev/video0"; empty when the display name carries none
  bool isVirtual = false;
  bool isDefault = false;  // the camera the window adjusts
  camera::RefPtr<camera::IMoniker> moniker;
};

// Every video-input device in enumeration order; the one the window's
// selection rule chooses is marked. Devices without a friendly name are left
// out, as the selection leaves them out.
std::vector<CameraEntry> ListCameras(camera::CameraBackend& backend, const platform::Platform& services);

// The camera a command works on: by device id (letter case ignored, also in
// the shortened form profiles carry) or node ("/dev/video0" or "video0");
// an empty choice takes the window's camera. Null when none matches.
const CameraEntry* ChooseCamera(const std::vector<CameraEntry>& cameras, const std::string& choice);

struct PropertyState {
  int row = 0;
  bool supported = false;  // the camera reports a range
  std::int32_t minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
  bool readable = false;  // the current value could be read
  std::int32_t value = 0, mode = 0;
};

struct MirrorState {
  bool supported = false;
  bool readable = false;
  bool on = false;
};

class OpenCamera {
 public:
  explicit OpenCamera(camera::RefPtr<camera::IBaseFilter> filter);

  PropertyState ReadProperty(int row);
  MirrorState ReadMirror();
  // Set with the manual flag and `value`, or the automatic flag and the
  // current value.
  camera::Status SetManual(int row, std::int32_t value);
  camera::Status SetAutomatic(int row);
  camera::Status SetMirror(bool on);

  // The camera's settings as a record of `deviceId`, named `name`: values and
  // auto flags from the camera, 0 where a property cannot be read.
  profiles::CameraProfile Capture(std::u16string_view deviceId, std::u16string_view name);

  struct ApplyFailure {
    int row;  // -1: the mirror
    camera::Status status;
  };
  // Every value first (manual), then the automatic modes, then the mirror, as
  // the panel applies a profile; rows the camera lacks are passed over.
  std::vector<ApplyFailure> Apply(const profiles::CameraProfile& profile);

 private:
  camera::IPropertyControl* Interface(int row) const;

  camera::RefPtr<camera::IBaseFilter> m_filter;
  camera::RefPtr<camera::IAMVideoProcAmp> m_videoProcAmp;
  camera::RefPtr<camera::IAMCameraControl> m_cameraControl;
  camera::RefPtr<camera::IAMVideoControl> m_videoControl;
};

// Property names on the command line: the profile file's attribute names,
// letter case ignored ("brightness", "WhiteBalance"). -1 when unknown.
int FindPropertyRow(std::string_view name);
std::string PropertyName(int row);  // lower case

}  // namespace cli
