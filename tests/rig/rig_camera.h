// The program's camera library as the checks use it (the real V4L2
// backend), and the driver read directly through ioctls as the witness.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_backend.h"
#include "camera/capture_device.h"

namespace rig {

struct ListedCamera {
  std::string friendlyName;
  std::string displayName;
  std::string deviceId;
  std::string node;  // "video0", from the display name's end
  camera::RefPtr<camera::IMoniker> moniker;
};

// A started V4L2 backend for the whole run.
camera::CameraBackend& Backend();

// The capture devices the backend lists now.
std::vector<ListedCamera> ListCameras();
// The listed camera on /dev/`node`; false when there is none.
bool FindCamera(const std::string& node, ListedCamera& found);

struct Row {
  camera::Status rangeStatus = camera::StatusFail;
  std::int32_t minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
  camera::Status getStatus = camera::StatusFail;
  std::int32_t value = 0, mode = 0;
};

// A bound filter with its two property interfaces.
class BoundCamera {
 public:
  bool Bind(const ListedCamera& camera);
  camera::IPropertyControl* Interface(int row) const;
  Row Read(int row) const;
  camera::Status Set(int row, std::int32_t value, std::int32_t flags) const;
  camera::IBaseFilter* Filter() const { return m_filter.Get(); }

 private:
  camera::RefPtr<camera::IBaseFilter> m_filter;
  camera::RefPtr<camera::IAMVideoProcAmp> m_procAmp;
  camera::RefPtr<camera::IAMCameraControl> m_cameraControl;
};

// Catalogue row index of a label ("Exposure"), or -1.
int RowIndex(const char* label);

// The driver itself, on its own descriptor.
class DriverNode {
 public:
  explicit DriverNode(const std::string& node);
  ~DriverNode();
  DriverNode(const DriverNode&) = delete;
  DriverNode& operator=(const DriverNode&) = delete;
  bool IsOpen() const { return m_fd >= 0; }
  // 0 or a negative errno.
  int Get(std::uint32_t id, std::int32_t& value) const;
  int Set(std::uint32_t id, std::int32_t value) const;
  int Flags(std::uint32_t id, std::uint32_t& flags) const;
  bool IsCapture() const;

 private:
  int m_fd = -1;
};

// "/dev/videoN" nodes present, in number order.
std::vector<std::string> VideoNodes();

// Lines of the emulated webcam's request log (/run/uvc/camN.log) after the
// first `skip` lines, and the value a SET_CUR of `name` wrote last in them.
std::vector<std::string> DeviceLog(int camera);
// The log once the webcam has logged every request it answered so far: no
// line added for a moment (it logs a request just after answering it).
std::vector<std::string> SettledDeviceLog(int camera);
bool LastDeviceWrite(const std::vector<std::string>& log, std::size_t skip, const std::string& name,
                     std::string& value);
// The webcam logs a request just after answering it: waits (up to a few
// seconds) until a SET_CUR of `name` after line `skip` satisfies `wanted`,
// leaving the last such value in `value`.
template <typename Wanted>
bool WaitForDeviceWrite(int camera, std::size_t skip, const std::string& name, std::string& value,
                        Wanted wanted);
void PauseMilliseconds(int milliseconds);

template <typename Wanted>
bool WaitForDeviceWrite(int camera, std::size_t skip, const std::string& name, std::string& value,
                        Wanted wanted) {
  for (int attempt = 0; attempt < 150; ++attempt) {
    if (LastDeviceWrite(DeviceLog(camera), skip, name, value) && wanted(value)) return true;
    PauseMilliseconds(20);
  }
  return false;
}

}  // namespace rig
