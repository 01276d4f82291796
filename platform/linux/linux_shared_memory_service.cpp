/*
 * Offers two kinds of shared memory: the instance block, a locked and mapped file, and records,
 * POSIX shared memory objects that are read by copying. OpenInstanceBlock gets its path from
 * InstanceBlockPath, then checks, locks, grows and maps the file, in that order. The descriptor
 * and mapping pass to a PosixInstanceBlock, and the lock lasts as long as that descriptor.
 * OpenMapping turns a record name into an object name and leaves the copying to PosixMapping::Map.
 */
#include "platform/linux/linux_shared_memory_service.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::size_t kMaxNameBytes = 200;
// Of a program file's name in its block's name, which must stay within a
// file name's 255 bytes with the user, the machine and a hash.
constexpr std::size_t kMaxProgramNameBytes = 120;

// Owns the descriptor and the mapping; a copied object would unmap and close them twice, so
// copying is deleted.
class PosixInstanceBlock final : public SharedInstanceBlock {
 public:
  PosixInstanceBlock(int fd, std::uint8_t* data, std::size_t size, bool heldByAnother)
      : m_fd(fd), m_data(data), m_size(size), m_heldByAnother(heldByAnother) {}
  ~PosixInstanceBlock() override {
    ::munmap(m_data, m_size);
    ::close(m_fd);  // also lets go of the block when this copy held it
  }
  PosixInstanceBlock(const PosixInstanceBlock&) = delete;
  PosixInstanceBlock& operator=(const PosixInstanceBlock&) = delete;

  std::uint8_t* Data() override { return m_data; }
  std::size_t Size() const override { return m_size; }
  bool HeldByAnotherCopy() const override { return m_heldByAnother; }

 private:
  int m_fd;
  std::uint8_t* m_data;
  std::size_t m_size;
  // Settled when the block is opened; it stays true even if the other copy ends later.
  bool m_heldByAnother;
};

// Owns the descriptor and the bytes Map copies. The pointer Map returns is into m_view, so it
// holds until the next Map call or the end of this object.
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
    // Limited to the object's present size: asking for 4096 bytes of a 100-byte object gives 100.
    const std::size_t want = std::min(bytes, static_cast<std::size_t>(st.st_size));
    m_view.assign(want, 0);
    std::size_t got = 0;
    // pread may return fewer bytes than asked, so each turn goes on from offset got; a call
    // interrupted by a signal is repeated.
    while (got < want) {
      const ssize_t n = ::pread(m_fd, m_view.data() + got, want - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // shrunk meanwhile: keep what was there
      got += static_cast<std::size_t>(n);
    }
    if (got == 0) return nullptr;
    // Drops the zero filling after a short read, so the view holds just the bytes that were read.
    m_view.resize(got);
    if (mappedBytes != nullptr) *mappedBytes = got;
    return m_view.data();
  }

 private:
  int m_fd;
  std::vector<std::uint8_t> m_view;
};

// Retries when a signal interrupts the call. On failure errno is left for the caller, who must
// tell a held lock from other errors.
int LockRetrying(int fd, int operation) {
  int r = 0;
  do {
    r = ::flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  return r;
}

}  // namespace

LinuxSharedMemoryService::LinuxSharedMemoryService(std::u16string programPath, unsigned int uid,
                                                   EnvironmentLookup environment)
    : m_programPath(std::move(programPath)), m_uid(uid), m_environment(std::move(environment)) {}

bool LinuxSharedMemoryService::IsPrivateFolder(const std::string& folder, unsigned int uid) {
  struct stat st {};
  // Group and other write bits are what counts: 0700 and 0755 pass, 0775 does not. stat follows a
  // symlink, so the folder it leads to is judged.
  return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == uid && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string LinuxSharedMemoryService::InstanceBlockName(std::u16string_view programPath,
                                                        unsigned int uid) {
  // The folder is dropped, so programs of one file name in different folders share a block:
  // "/opt/Tool" and "/usr/bin/tool" both give "tool-1000.instance" for user 1000.
  const std::string bare = std::filesystem::path(Utf16ToUtf8(programPath)).filename().string();
  std::string folded = CaseFoldedUtf8(Utf8ToUtf16(bare));
  if (folded.size() > kMaxProgramNameBytes) {
    // Names that long still differ by their ends.
    std::uint64_t hash = 14695981039346656037ull;
    // An FNV-1a hash of the whole folded name, wrapping at 64 bits. The cast keeps bytes above
    // 0x7F from being sign-extended.
    for (const char c : folded) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // The cut moves back over UTF-8 continuation bytes so that no character is split.
    std::size_t cut = kMaxProgramNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(folded[cut]) & 0xC0) == 0x80) --cut;
    // The tail is "~" and 16 hex digits, 17 bytes and a NUL, so the shortened name has at most 137
    // bytes.
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    folded = folded.substr(0, cut) + tail;
  }
  return folded + "-" + std::to_string(uid) + ".instance";
}

std::string LinuxSharedMemoryService::InstanceBlockPath(std::u16string_view programPath,
                                                        unsigned int uid,
                                                        const EnvironmentLookup& environment,
                                                        std::string_view host) {
  const std::string name = InstanceBlockName(programPath, uid);
  // An empty path, or one ending in a slash, names no program file.
  if (std::filesystem::path(Utf16ToUtf8(programPath)).filename().empty()) return {};
  if (const auto runtime = environment("XDG_RUNTIME_DIR");
      runtime && runtime->starts_with('/') && IsPrivateFolder(*runtime, uid)) {
    return *runtime + "/" + name;
  }
  if (const std::string run = "/run/user/" + std::to_string(uid); IsPrivateFolder(run, uid)) {
    return run + "/" + name;
  }
  const std::string cache = XdgCacheHome(environment);
  if (cache.empty()) return {};
  ::mkdir(cache.c_str(), 0700);
  // The result of mkdir is not looked at, since the folder may exist already; this check decides
  // for both cases.
  if (!IsPrivateFolder(cache, uid)) return {};
  std::string machine;
  // A slash would split the file name into folders and a NUL would end it, so both become "_".
  for (const char c : host.substr(0, 64)) machine.push_back(c == '/' || c == '\0' ? '_' : c);
  const std::string suffix = ".instance";
  return cache + "/" + name.substr(0, name.size() - suffix.size()) + "@" + machine + suffix;
}

std::unique_ptr<SharedInstanceBlock> LinuxSharedMemoryService::OpenInstanceBlock(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  char host[256] = {};
  // The last byte is kept back and stays zero, so a name that fills the buffer is still
  // terminated.
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  const std::string path = InstanceBlockPath(m_programPath, m_uid, m_environment, host);
  if (path.empty()) return nullptr;
  // The flock belongs to the open file, so a started program that inherited the descriptor would
  // keep the claim alive; O_CLOEXEC prevents that.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The checks use the descriptor, so they apply to the very file that was opened, whatever
  // happens to the path. Any permission bit for group or others refuses it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    ::close(fd);
    return nullptr;
  }
  // The claim: of copies started together exactly one gets the lock, and
  // keeps it until it ends.
  const bool first = LockRetrying(fd, LOCK_EX | LOCK_NB) == 0;
  // EWOULDBLOCK is the normal case of a second copy, which goes on to share the block; other
  // errors give up.
  if (!first && errno != EWOULDBLOCK) {
    ::close(fd);
    return nullptr;
  }
  // Only ever grown: another copy may have it mapped.
  if (static_cast<std::size_t>(st.st_size) < bytes && ::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    ::close(fd);
    return nullptr;
  }
  // The file must have its full length by now, as touching a page wholly past its end raises
  // SIGBUS.
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  // Only the lock holder clears the bytes; a later copy doing so would wipe data in use.
  if (first) std::memset(data, 0, bytes);
  return std::make_unique<PosixInstanceBlock>(fd, static_cast<std::uint8_t*>(data), bytes, !first);
}

std::string LinuxSharedMemoryService::MappingObjectName(std::u16string_view name) {
  // At most one prefix comes off, and the match is exact in letter case.
  for (std::u16string_view prefix : {std::u16string_view(u"Global\\"), std::u16string_view(u"Local\\")}) {
    if (name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  std::string object = "/" + Utf16ToUtf8(name);
  // Starts behind the leading slash, which must stay: "Global\A\B" becomes "/A_B".
  for (std::size_t i = 1; i < object.size(); ++i) {
    if (object[i] == '\\') object[i] = '_';
    // '/' or NUL would make another name, or none.
    if (object[i] == '/' || object[i] == '\0') return {};
  }
  // Fewer than two bytes means nothing follows the slash; "." and ".." would name folders.
  if (object.size() < 2 || object.size() > kMaxNameBytes || object == "/." || object == "/..") {
    return {};
  }
  return object;
}

std::unique_ptr<SharedMapping> LinuxSharedMemoryService::OpenMapping(const std::u16string& name) {
  const std::string object = MappingObjectName(name);
  if (object.empty()) return nullptr;
  // Non-blocking, so that a FIFO left under the name cannot stall the open.
  const int fd = ::shm_open(object.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  // Opening without O_CREAT makes no object, so a record nobody has published ends here.
  if (fd < 0) return nullptr;
  return std::make_unique<PosixMapping>(fd);
}

}  // namespace platform
