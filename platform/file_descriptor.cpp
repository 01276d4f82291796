/*
 * Closes a descriptor at most once, forgetting it even when close fails, and retries an eventfd
 * write that a signal interrupts.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

bool FileDescriptor::Close() {
  if (m_fd < 0) return true;
  const int r = ::close(m_fd);
  m_fd = -1;
  return r == 0;
}

void SignalEventFd(int fd) {
  const std::uint64_t one = 1;
  while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
