// Where capture devices come from: the real V4L2 devices or simulated ones,
// chosen once at start-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/capture_device.h"
#include "camera/device_watcher.h"
#include "platform/environment.h"

namespace platform {
class Clock;
}

namespace camera {

// A capture device that is there but that this process cannot open now,
// so the enumerator leaves it out.
struct UnopenedDevice {
  std::string node;  // "/dev/video0"
  Status status = StatusAccessDenied;
};

class CameraBackend {
 public:
  virtual ~CameraBackend() = default;

  // Start and Stop pair up and nest; the device enumerator can be created only
  // between them. Objects created earlier stay usable after Stop.
  Status Start();
  void Stop();
  bool IsStarted() const { return m_starts > 0; }

  // StatusNotStarted before Start.
  Status CreateDeviceEnumerator(RefPtr<ICreateDevEnum>& enumerator);

  // Calls `changed` when devices may have come or gone, for as long as the
  // returned watcher lives; null when this backend cannot tell.
  virtual std::unique_ptr<DeviceWatcher> WatchDevices(DeviceChangeCallback changed);

  // Capture devices this process may not open now (permission denied); none
  // where the backend cannot tell.
  virtual std::vector<UnopenedDevice> ListUnopenedDevices() { return {}; }

 protected:
  virtual RefPtr<ICreateDevEnum> NewDeviceEnumerator() = 0;

 private:
  int m_starts = 0;
};

// The name of the environment variable that chooses the backend.
inline constexpr const char* kCameraBackendVariable = "VIVEDUZA_CAMERA";
// When set, the simulated backend writes its state to this file after each change.
inline constexpr const char* kSimStateVariable = "VIVEDUZA_SIM_STATE";

// `choice` as in VIVEDUZA_CAMERA: "v4l2" (also empty or unknown), "sim" for
// the built-in simulated devices, "sim:PATH" for the devices described in the
// file PATH (no devices when it cannot be read or parsed). The simulated
// backend waits on `clock` for its write latency and writes its state to
// `simStatePath` when that is not empty.
std::unique_ptr<CameraBackend> CreateCameraBackend(std::string_view choice, platform::Clock* clock,
                                                   std::string_view simStatePath);

// The same, from VIVEDUZA_CAMERA and VIVEDUZA_SIM_STATE in `environment`.
std::unique_ptr<CameraBackend> CreateCameraBackendFromEnvironment(const platform::EnvironmentLookup& environment,
                                                                  platform::Clock* clock);

}  // namespace camera
