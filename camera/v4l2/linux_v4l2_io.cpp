/*
 * Passes the camera code's device operations on to Linux system calls and turns their failures
 * into return values, so that callers need not read errno. Open and Ioctl give a negative errno,
 * MapBuffer gives null, and WaitForStream gives a set of flags. The class keeps no state:
 * descriptors and mappings belong to the caller, who hands them back to Close and UnmapBuffer.
 */
#include "camera/v4l2/linux_v4l2_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "camera/v4l2/node_holders.h"
#include "platform/file_read.h"

namespace camera::v4l2 {
namespace {

// "video0" and "video12" pass; "video" and "video0a" do not. name[5] is read only after five
// letters matched, so a shorter name is not overrun.
bool IsVideoNodeName(const char* name) {
  if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0') return false;
  for (const char* c = name + 5; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

}  // namespace

int LinuxV4l2Io::Open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags);
  return fd >= 0 ? fd : -errno;
}

void LinuxV4l2Io::Close(int fd) {
  // Retrying close after EINTR could close a descriptor reused by now.
  ::close(fd);
}

int LinuxV4l2Io::Ioctl(int fd, unsigned long request, void* argument) {
  const int result = ::ioctl(fd, request, argument);
  return result >= 0 ? result : -errno;
}

std::vector<std::string> LinuxV4l2Io::ListVideoNodes() {
  std::vector<std::string> names;
  DIR* dir = ::opendir("/dev");
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsVideoNodeName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

// `text` is empty after a failure. After a success it still has the file's trailing newline, which
// callers must strip before comparing or building a path.
bool LinuxV4l2Io::ReadTextFile(const std::string& path, std::string& text) {
  text.clear();
  // Sysfs attributes are at most a page; more is not an identity file.
  std::vector<char> bytes;
  if (platform::ReadWholeFile(path, 4096, bytes) != platform::FileReadOutcome::Read) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

void* LinuxV4l2Io::MapBuffer(int fd, std::size_t length, std::uint32_t offset) {
  void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                         static_cast<off_t>(offset));
  // mmap reports failure as MAP_FAILED, which is not null, so it is translated for callers that
  // test for null.
  return address == MAP_FAILED ? nullptr : address;
}

void LinuxV4l2Io::UnmapBuffer(void* address, std::size_t length) {
  if (address != nullptr) ::munmap(address, length);
}

int LinuxV4l2Io::WaitForStream(int fd, int wakeFd, int timeoutMs) {
  // A negative wakeFd means there is nothing to wake the wait, and only the first entry is polled.
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const nfds_t count = wakeFd >= 0 ? 2 : 1;
  int ready = 0;
  do {
    ready = ::poll(fds, count, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return WaitForError;
  // Flags can combine, as when a last frame and a hangup arrive together; a timeout leaves 0. poll
  // reports the error events without their being requested.
  int result = 0;
  if ((fds[0].revents & POLLIN) != 0) result |= WaitForFrame;
  if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) result |= WaitForError;
  if (count == 2 && (fds[1].revents & POLLIN) != 0) result |= WaitForWake;
  return result;
}

int LinuxV4l2Io::WatchNodeClosing(const std::string& path) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  // A node another program closed; IN_ATTRIB also comes when it is removed.
  if (::inotify_add_watch(fd, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<std::string> LinuxV4l2Io::ProgramsHolding(const std::string& path) {
  return FindNodeHolders(path, "/proc", ::getpid(), ::getuid());
}

}  // namespace camera::v4l2
