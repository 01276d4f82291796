// V4l2Io on the running kernel: /dev, ioctl(2) and /sys.
#pragma once

#include "camera/v4l2/v4l2_io.h"

namespace camera::v4l2 {

// Forwards each V4l2Io operation to the running system and holds no data of its own, so one object
// can serve several devices. Descriptors from Open and addresses from MapBuffer stay the caller's
// to release, a mapping with the same length it was made with.
class LinuxV4l2Io final : public V4l2Io {
 public:
  int Open(const std::string& path, int flags) override;
  void Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  std::vector<std::string> ListVideoNodes() override;
  bool ReadTextFile(const std::string& path, std::string& text) override;
  std::unique_ptr<DeviceWatcher> WatchVideoNodes(DeviceChangeCallback changed) override;
  void* MapBuffer(int fd, std::size_t length, std::uint32_t offset) override;
  void UnmapBuffer(void* address, std::size_t length) override;
  int WaitForStream(int fd, int wakeFd, int timeoutMs) override;
  int WatchNodeClosing(const std::string& path) override;
  std::vector<std::string> ProgramsHolding(const std::string& path) override;
};

}  // namespace camera::v4l2
