/*
 * Opens a path as a regular file and reads it into memory under a size cap. ReadWholeFile turns
 * the errno left by OpenRegularFile into an outcome, then reads until end of file, using the
 * reported size just for the first buffer. On failure the caller's vector is left empty.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

int OpenRegularFile(const std::string& path, std::uint64_t* size) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  // The open descriptor is examined, not the path, so nothing can be swapped in between the check
  // and the reads.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    // Set after close, which may change errno itself; ReadWholeFile chooses its outcome by this
    // value.
    errno = EINVAL;
    return -1;
  }
  if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

FileReadOutcome ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<char>& bytes) {
  bytes.clear();
  std::uint64_t size = 0;
  const int fd = OpenRegularFile(path, &size);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR: return FileReadOutcome::Missing;
      case EINVAL:  // not a regular file
      case ELOOP: return FileReadOutcome::NotAFile;
      default: return FileReadOutcome::Unreadable;
    }
  }

  // One byte more than expected, so that more than the bound is seen.
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, maxBytes)) + 1);
  std::size_t used = 0;
  FileReadOutcome outcome = FileReadOutcome::Read;
  for (;;) {
    if (used == bytes.size()) {
      if (used > maxBytes) {
        outcome = FileReadOutcome::Damaged;
        break;
      }
      // With a bound of 100 and a reported size of 0 the buffer grows 1, 2, 4 and so on to 64,
      // then 101; filling all 101 means Damaged.
      bytes.resize(std::min(maxBytes + 1, used * 2));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome = FileReadOutcome::Unreadable;
      break;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (outcome != FileReadOutcome::Read) {
    bytes.clear();
    return outcome;
  }
  bytes.resize(used);
  return FileReadOutcome::Read;
}

}  // namespace platform
