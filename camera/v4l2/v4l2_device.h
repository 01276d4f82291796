// One open V4L2 node shared by a capture filter and its interfaces; the
// control ioctls with EINTR retried and errors turned into Status values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "camera/capture_device.h"
#include "camera/v4l2/v4l2_io.h"

namespace camera::v4l2 {

enum class ControlKind { Integer, Boolean, Menu, IntegerMenu, Other };

struct ControlInfo {
  ControlKind kind = ControlKind::Other;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 0;
  std::int32_t defaultValue = 0;
  bool disabled = false;
  bool readOnly = false;
  bool inactive = false;
};

// ioctl with EINTR retried (a bounded number of times, so a descriptor that
// never stops being interrupted fails rather than hangs).
int RetryIoctl(V4l2Io& io, int fd, unsigned long request, void* argument);
int RetryOpen(V4l2Io& io, const std::string& path, int flags);

// A negative errno as the result of a capture-device call.
Status StatusFromError(int negativeErrno);

class V4l2Device {
 public:
  // Takes over `fd`.
  V4l2Device(std::shared_ptr<V4l2Io> io, int fd, std::string nodeName);
  ~V4l2Device();
  V4l2Device(const V4l2Device&) = delete;
  V4l2Device& operator=(const V4l2Device&) = delete;

  const std::string& NodeName() const { return m_nodeName; }
  // For the node's other ioctls (events); the descriptor stays this
  // object's.
  V4l2Io& Io() const { return *m_io; }
  int Descriptor() const { return m_fd; }
  // The same, for a thread that may outlive this object's user.
  const std::shared_ptr<V4l2Io>& SharedIo() const { return m_io; }

  // Each returns 0 or a negative errno.
  int QueryControl(std::uint32_t id, ControlInfo& info);
  int GetControl(std::uint32_t id, std::int32_t& value);
  int SetControl(std::uint32_t id, std::int32_t value);
  // 0 when the menu control `id` lists entry `index`.
  int QueryMenuEntry(std::uint32_t id, std::int32_t index);
  // Any other control ioctl on the node, EINTR retried; 0 or a negative errno.
  int Ioctl(unsigned long request, void* argument);

 private:
  std::shared_ptr<V4l2Io> m_io;
  int m_fd;
  std::string m_nodeName;
};

}  // namespace camera::v4l2
