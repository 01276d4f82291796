// Capture devices on V4L2: the video capture nodes under /dev.
#pragma once

#include <memory>
#include <string_view>

#include "camera/camera_backend.h"
#include "camera/v4l2/v4l2_io.h"

namespace camera::v4l2 {

class V4l2CameraBackend final : public CameraBackend {
 public:
  explicit V4l2CameraBackend(std::shared_ptr<V4l2Io> io);

  std::unique_ptr<DeviceWatcher> WatchDevices(DeviceChangeCallback changed) override;
  std::vector<UnopenedDevice> ListUnopenedDevices() override;

 protected:
  RefPtr<ICreateDevEnum> NewDeviceEnumerator() override;

 private:
  std::shared_ptr<V4l2Io> m_io;
};

// True for the drivers of virtual capture devices (loopback devices) and
// for a node without a bus text (VIDIOC_QUERYCAP's bus_info).
bool IsVirtualDriver(std::string_view driver, std::string_view busInfo);

// Flags every node is opened with: never block, never leak into children.
int CaptureNodeOpenFlags();

}  // namespace camera::v4l2
