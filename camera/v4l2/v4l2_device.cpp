/*
 * Turns calls on one open V4L2 descriptor into plain integers for the code above. The control
 * methods zero the matching kernel struct, fill in the id and go through RetryIoctl, which hides
 * interrupted calls and makes success 0. Failures travel up as negative errno values, which
 * StatusFromError converts where a caller needs a Status. The destructor closes the descriptor, so
 * a number taken from Descriptor() is valid only while the device object lives.
 */
#include "camera/v4l2/v4l2_device.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>

namespace camera::v4l2 {
namespace {

// Counted after the first call, so a request runs at most 65 times; if the last one is interrupted
// too, the caller gets -EINTR, which StatusFromError makes StatusFail.
constexpr int kMaxInterruptedRetries = 64;

ControlKind KindOf(std::uint32_t type) {
  switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
      return ControlKind::Integer;
    case V4L2_CTRL_TYPE_BOOLEAN:
      return ControlKind::Boolean;
    case V4L2_CTRL_TYPE_MENU:
      return ControlKind::Menu;
    case V4L2_CTRL_TYPE_INTEGER_MENU:
      return ControlKind::IntegerMenu;
    default:
      return ControlKind::Other;
  }
}

}  // namespace

int RetryIoctl(V4l2Io& io, int fd, unsigned long request, void* argument) {
  int result = -EINTR;
  for (int attempt = 0; attempt <= kMaxInterruptedRetries && result == -EINTR; ++attempt) {
    result = io.Ioctl(fd, request, argument);
  }
  // Positive results are dropped; RetryOpen must not do this, as its positive result is the
  // descriptor.
  return result < 0 ? result : 0;
}

int RetryOpen(V4l2Io& io, const std::string& path, int flags) {
  int result = -EINTR;
  for (int attempt = 0; attempt <= kMaxInterruptedRetries && result == -EINTR; ++attempt) {
    result = io.Open(path, flags);
  }
  return result;
}

// Zero is accepted, so a result can be passed in unchecked. EINVAL becomes StatusInvalidArgument;
// a caller for whom it means a missing control must test for it first.
Status StatusFromError(int negativeErrno) {
  switch (-negativeErrno) {
    case 0:
      return StatusOk;
    case EBUSY:
    case EAGAIN:
      return StatusBusy;
    case EACCES:
    case EPERM:
      return StatusAccessDenied;
    case ENODEV:
    case ENXIO:
    case ENOENT:
      return StatusDeviceGone;
    case EIO:
    case EPROTO:
    case ETIMEDOUT:
    case EPIPE:
      return StatusIoError;
    case EINVAL:
    case ERANGE:
      return StatusInvalidArgument;
    case ENOTTY:
    case ENOSYS:
    case EOPNOTSUPP:
      return StatusNotSupported;
    default:
      return StatusFail;
  }
}

V4l2Device::V4l2Device(std::shared_ptr<V4l2Io> io, int fd, std::string nodeName)
    : m_io(std::move(io)), m_fd(fd), m_nodeName(std::move(nodeName)) {}

V4l2Device::~V4l2Device() { m_io->Close(m_fd); }

int V4l2Device::QueryControl(std::uint32_t id, ControlInfo& info) {
  v4l2_queryctrl query;
  std::memset(&query, 0, sizeof query);
  query.id = id;
  if (const int result = RetryIoctl(*m_io, m_fd, VIDIOC_QUERYCTRL, &query); result < 0) {
    return result;
  }
  // A driver that answers for another id (an extended-id flag we did not
  // ask for) does not have this control.
  if (query.id != id) return -EINVAL;
  // Written only after the checks above, so a failed query leaves the caller's info as it was.
  info.kind = KindOf(query.type);
  info.minimum = query.minimum;
  info.maximum = query.maximum;
  info.step = query.step < 0 ? 0 : query.step;
  info.defaultValue = query.default_value;
  info.disabled = (query.flags & V4L2_CTRL_FLAG_DISABLED) != 0;
  info.readOnly = (query.flags & V4L2_CTRL_FLAG_READ_ONLY) != 0;
  info.inactive = (query.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
  return 0;
}

int V4l2Device::GetControl(std::uint32_t id, std::int32_t& value) {
  v4l2_control control;
  std::memset(&control, 0, sizeof control);
  control.id = id;
  if (const int result = RetryIoctl(*m_io, m_fd, VIDIOC_G_CTRL, &control); result < 0) {
    return result;
  }
  value = control.value;
  return 0;
}

int V4l2Device::SetControl(std::uint32_t id, std::int32_t value) {
  v4l2_control control;
  std::memset(&control, 0, sizeof control);
  control.id = id;
  control.value = value;
  return RetryIoctl(*m_io, m_fd, VIDIOC_S_CTRL, &control);
}

int V4l2Device::QueryMenuEntry(std::uint32_t id, std::int32_t index) {
  // Cast to unsigned, -1 would ask for entry 4294967295.
  if (index < 0) return -EINVAL;
  v4l2_querymenu menu;
  std::memset(&menu, 0, sizeof menu);
  menu.id = id;
  menu.index = static_cast<std::uint32_t>(index);
  return RetryIoctl(*m_io, m_fd, VIDIOC_QUERYMENU, &menu);
}

int V4l2Device::Ioctl(unsigned long request, void* argument) {
  return RetryIoctl(*m_io, m_fd, request, argument);
}

}  // namespace camera::v4l2
