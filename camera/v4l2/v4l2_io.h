// The one seam between the V4L2 backend and the kernel: device nodes,
// ioctls and sysfs text, so that tests can answer as a driver does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/device_watcher.h"

namespace camera::v4l2 {

class V4l2Io {
 public:
  virtual ~V4l2Io() = default;

  // A file descriptor, or a negative errno.
  virtual int Open(const std::string& path, int flags) = 0;
  virtual void Close(int fd) = 0;
  // 0 or more on success, a negative errno on failure.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  // Names of the video device nodes ("video0", "video12", ...) in any order.
  virtual std::vector<std::string> ListVideoNodes() = 0;
  // The text of a small sysfs file; false when it cannot be read.
  virtual bool ReadTextFile(const std::string& path, std::string& text) = 0;
  // Calls `changed` when video nodes may have come or gone; null when this
  // system cannot tell.
  virtual std::unique_ptr<DeviceWatcher> WatchVideoNodes(DeviceChangeCallback /*changed*/) {
    return nullptr;
  }
};

}  // namespace camera::v4l2
