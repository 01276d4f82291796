#include "camera/v4l2/linux_v4l2_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace camera::v4l2 {
namespace {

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

bool LinuxV4l2Io::ReadTextFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // Sysfs attributes are at most a page; more is not an identity file.
  char buffer[4096];
  std::size_t used = 0;
  bool ok = true;
  while (used < sizeof buffer) {
    const ssize_t got = ::read(fd, buffer + used, sizeof buffer - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (ok) text.assign(buffer, used);
  return ok;
}

}  // namespace camera::v4l2
