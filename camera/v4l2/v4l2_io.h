// The one seam between the V4L2 backend and the kernel: device nodes,
// ioctls and sysfs text, so that tests can answer as a driver does.
#pragma once

#include <cstddef>
#include <cstdint>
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

  // ---- Streaming (v4l2_stream.cpp) ----
  // Maps a streaming buffer at the offset VIDIOC_QUERYBUF gave; null on failure.
  virtual void* MapBuffer(int /*fd*/, std::size_t /*length*/, std::uint32_t /*offset*/) {
    return nullptr;
  }
  virtual void UnmapBuffer(void* /*address*/, std::size_t /*length*/) {}
  // Sleeps until `fd` has a filled buffer or an error, `wakeFd` (a real
  // descriptor) is readable, or `timeoutMs` passed (-1: no limit). Returns
  // the WaitFor* bits of what is ready, 0 on a timeout.
  enum : int { WaitForFrame = 1, WaitForWake = 2, WaitForError = 4 };
  virtual int WaitForStream(int /*fd*/, int /*wakeFd*/, int /*timeoutMs*/) { return WaitForError; }
  // A real descriptor that becomes readable when a program closes the node
  // (a camera another program let go of), or -1; the caller closes it.
  virtual int WatchNodeClosing(const std::string& /*path*/) { return -1; }
  // The programs of this user, other than this one, that hold the node
  // open, the ones streaming from it first.
  virtual std::vector<std::string> ProgramsHolding(const std::string& /*path*/) { return {}; }
};

}  // namespace camera::v4l2
