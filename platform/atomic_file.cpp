#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/file_descriptor.h"

namespace platform {
namespace {

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Folder of `path` ("." never arises: callers give absolute paths) and the
// bare file name.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::filesystem::path whole(path);
  folder = whole.parent_path().string();
  if (folder.empty()) folder = ".";
  name = whole.filename().string();
}

std::string TempPrefix(const std::string& name) { return "." + name + ".tmp-"; }

void SyncFolder(const std::string& folder) {
  FileDescriptor dir(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Some file systems refuse fsync on folders; the rename itself is done.
  if (dir.IsOpen()) ::fsync(dir.Get());
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Temporary files left by writes that were killed before their rename. A
// writer holds a lock on its temporary file for as long as it exists, so one
// that can be locked here belongs to no living writer; another process's
// write in progress is never removed.
void RemoveLeftoverTemps(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (entryName.size() != prefix.size() + 6 || !entryName.starts_with(prefix)) continue;
    FileDescriptor temp(::openat(::dirfd(dir), entry->d_name,
                                 O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!temp.IsOpen() || ::flock(temp.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat opened {};
    struct stat named {};
    if (::fstat(temp.Get(), &opened) == 0 &&
        ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, named)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

// A new temporary file beside the target, locked for as long as the writer
// holds it. Another process's clean-up may have locked and removed it in the
// moment between its creation and the lock; then it is made again.
int CreateLockedTemp(std::string& temp, const std::string& pattern) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    temp = pattern;
    // mkstemp creates the file with mode 0600 under a name no other process has.
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.IsOpen()) return -1;
    int locked;
    do {
      locked = ::flock(fd.Get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat opened {};
    struct stat named {};
    if (locked == 0 && ::fstat(fd.Get(), &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
        SameFile(opened, named)) {
      return fd.Release();
    }
    if (locked != 0) ::unlink(temp.c_str());
  }
  return -1;
}

bool CopyFileExclusive(const std::string& from, const std::string& to) {
  FileDescriptor in(OpenRetrying(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!in.IsOpen()) return false;
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FileDescriptor out(OpenRetrying(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.IsOpen()) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out.Get(), buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  ok = ok && ::fsync(out.Get()) == 0;
  ok = out.Close() && ok;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

}  // namespace

FileError ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                const std::function<FileError()>& beforeReplace, Flush flush) {
  if (path.empty()) return FileError::InvalidPath;
  std::string folder, name;
  SplitPath(path, folder, name);
  if (name.empty()) return FileError::InvalidPath;

  const std::string prefix = TempPrefix(name);
  std::string temp;
  FileDescriptor fd(
      CreateLockedTemp(temp, (folder == "/" ? std::string("/") : folder + "/") + prefix + "XXXXXX"));
  if (!fd.IsOpen()) return FileErrorFromErrno(errno);

  // A second descriptor of the same open file keeps the lock until the
  // rename is done, while the first is closed to see a deferred write error.
  FileDescriptor lockHolder(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
  int error = 0;
  bool ok = lockHolder.IsOpen() && WriteAll(fd.Get(), bytes.data(), bytes.size());
  if (ok && flush == Flush::ToDisk && ::fsync(fd.Get()) != 0) ok = false;
  if (!ok) error = errno;
  if (!fd.Close() && ok) {
    ok = false;
    error = errno;
  }
  FileError result = ok ? FileError::None : FileErrorFromErrno(error);
  if (result == FileError::None && beforeReplace) result = beforeReplace();
  if (result == FileError::None && ::rename(temp.c_str(), path.c_str()) != 0) {
    result = FileErrorFromErrno(errno);
  }
  if (result != FileError::None) {
    ::unlink(temp.c_str());
    return result;
  }
  lockHolder.Close();
  if (flush == Flush::ToDisk) SyncFolder(folder);
  RemoveLeftoverTemps(folder, prefix);
  return FileError::None;
}

void RemoveLeftoverTemporaries(const std::string& path) {
  std::string folder, name;
  SplitPath(path, folder, name);
  if (!name.empty()) RemoveLeftoverTemps(folder, TempPrefix(name));
}

FileError KeepFileAside(const std::string& path, std::string* keptPath) {
  if (keptPath != nullptr) keptPath->clear();
  const std::time_t now = std::time(nullptr);
  std::tm utc {};
  if (::gmtime_r(&now, &utc) == nullptr) return FileError::Other;
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc) == 0) return FileError::Other;

  const std::string base = path + ".damaged-" + stamp;
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
    // A hard link keeps the old bytes without copying and fails rather than
    // replace an existing name.
    if (::link(path.c_str(), candidate.c_str()) == 0) {
      if (keptPath != nullptr) *keptPath = candidate;
      return FileError::None;
    }
    if (errno == EEXIST) continue;
    if (errno == ENOENT) return FileError::None;  // nothing left to keep
    // File systems without hard links: copy under the same exclusive rule.
    if (CopyFileExclusive(path, candidate)) {
      if (keptPath != nullptr) *keptPath = candidate;
      return FileError::None;
    }
    if (errno == EEXIST) continue;
    // A folder in the file's place cannot be kept aside, and stays as it is.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return FileError::NotAFile;
    return FileErrorFromErrno(errno);
  }
  return FileError::Other;
}

FileError FileErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return FileError::Other;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::AccessDenied;
    case EISDIR:
      return FileError::NotAFile;
    case ENOENT:
    case ENOTDIR:
      return FileError::PathNotFound;
    case ENOSPC:
    case EDQUOT:
      return FileError::DiskFull;
    default:
      return FileError::Other;
  }
}

}  // namespace platform
