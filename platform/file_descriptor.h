// A file descriptor its holder owns, and the wake-up through an eventfd
// that the threads asleep in poll(2) share.
#pragma once

namespace platform {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  // Close's own result matters for writes: it may report a deferred error.
  bool Close();

 private:
  int m_fd;
};

// Adds one to an eventfd's count, so that a poll(2) on it returns.
void SignalEventFd(int fd);

}  // namespace platform
