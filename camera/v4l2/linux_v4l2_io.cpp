#include "camera/v4l2/linux_v4l2_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_read.h"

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
  // Sysfs attributes are at most a page; more is not an identity file.
  std::vector<char> bytes;
  if (platform::ReadWholeFile(path, 4096, bytes) != platform::FileReadOutcome::Read) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace camera::v4l2
