#include "platform/linux/linux_shared_memory_service.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::size_t kMaxNameBytes = 200;

class PosixBlock final : public SharedBlock {
 public:
  PosixBlock(int fd, std::uint8_t* data, std::size_t size) : m_fd(fd), m_data(data), m_size(size) {}
  ~PosixBlock() override {
    ::munmap(m_data, m_size);
    ::close(m_fd);  // also drops this copy's hold on the block
  }
  PosixBlock(const PosixBlock&) = delete;
  PosixBlock& operator=(const PosixBlock&) = delete;

  std::uint8_t* Data() override { return m_data; }
  std::size_t Size() const override { return m_size; }

 private:
  int m_fd;
  std::uint8_t* m_data;
  std::size_t m_size;
};

class PosixMapping final : public SharedMapping {
 public:
  explicit PosixMapping(int fd) : m_fd(fd) {}
  ~PosixMapping() override { ::close(m_fd); }
  PosixMapping(const PosixMapping&) = delete;
  PosixMapping& operator=(const PosixMapping&) = delete;

  const std::uint8_t* Map(std::size_t bytes, std::size_t* mappedBytes) override {
    if (mappedBytes != nullptr) *mappedBytes = 0;
    struct stat st {};
    if (bytes == 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
      return nullptr;
    }
    const std::size_t want = std::min(bytes, static_cast<std::size_t>(st.st_size));
    m_view.assign(want, 0);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = ::pread(m_fd, m_view.data() + got, want - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // shrunk meanwhile: keep what was there
      got += static_cast<std::size_t>(n);
    }
    if (got == 0) return nullptr;
    m_view.resize(got);
    if (mappedBytes != nullptr) *mappedBytes = got;
    return m_view.data();
  }

 private:
  int m_fd;
  std::vector<std::uint8_t> m_view;
};

int LockRetrying(int fd, int operation) {
  int r = 0;
  do {
    r = ::flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

LinuxSharedMemoryService::LinuxSharedMemoryService(std::string instanceBlockName)
    : m_instanceBlockName(std::move(instanceBlockName)) {}

std::string LinuxSharedMemoryService::InstanceBlockName(std::u16string_view programPath,
                                                        unsigned int uid) {
  const std::string bare = std::filesystem::path(Utf16ToUtf8(programPath)).filename().string();
  std::string name = "/";
  for (char c : bare.substr(0, kMaxNameBytes)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    name.push_back(plain ? c : '_');
  }
  return name + "-" + std::to_string(uid) + ".instance";
}

std::string LinuxSharedMemoryService::MappingObjectName(std::u16string_view name) {
  for (std::u16string_view prefix : {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")}) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  std::string object = "/" + Utf16ToUtf8(name);
  for (std::size_t i = 1; i < object.size(); ++i) {
    if (object[i] == '\\') object[i] = '_';
    // '/' or NUL would make another name, or none.
    if (object[i] == '/' || object[i] == '\0') return {};
  }
  if (object.size() < 2 || object.size() > kMaxNameBytes || object == "/." || object == "/..") {
    return {};
  }
  return object;
}

std::unique_ptr<SharedBlock> LinuxSharedMemoryService::OpenInstanceBlock(std::size_t bytes) {
  if (bytes == 0 || m_instanceBlockName.size() < 2) return nullptr;
  const int fd = ::shm_open(m_instanceBlockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    ::close(fd);
    return nullptr;
  }
  // Every copy holds a shared lock for as long as it has the block open; a
  // copy that gets the exclusive lock is the only one and starts afresh.
  const bool alone = LockRetrying(fd, LOCK_EX | LOCK_NB) == 0;
  if ((static_cast<std::size_t>(st.st_size) < bytes &&
       ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)) {
    ::close(fd);
    return nullptr;
  }
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  if (alone) std::memset(data, 0, bytes);
  if (LockRetrying(fd, LOCK_SH) != 0) {
    ::munmap(data, bytes);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixBlock>(fd, static_cast<std::uint8_t*>(data), bytes);
}

std::unique_ptr<SharedMapping> LinuxSharedMemoryService::OpenMapping(const std::u16string& name) {
  const std::string object = MappingObjectName(name);
  if (object.empty()) return nullptr;
  // Non-blocking, so that a FIFO left under the name cannot stall the open.
  const int fd = ::shm_open(object.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixMapping>(fd);
}

}  // namespace platform
