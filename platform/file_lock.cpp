#include "platform/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <thread>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A lock released by another process is seen at once where inotify tells
// of the release, and within this long where it cannot (a lock file on a
// network file system closed by another machine).
constexpr milliseconds kLongestPause{250};

// Only root may use a lock file of another user (it may be working in a
// user's folder); anyone else could be kept from writing by its owner.
bool MayUse(const struct stat& info) {
  const uid_t user = ::geteuid();
  return user == 0 || info.st_uid == user;
}

// Wakes a waiter the moment another process lets the lock go. A holder
// releases it by closing the lock file, and inotify tells of the close: a
// waiter that only looked again after a pause would keep missing the short
// gap in which a busy writer lets go and takes the lock again, and wait
// for that writer's whole run of changes.
class ReleaseWatch {
 public:
  explicit ReleaseWatch(const std::string& lockPath) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    constexpr std::uint32_t kEvents = IN_CLOSE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, lockPath.c_str(), kEvents) < 0) {
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~ReleaseWatch() {
    if (m_fd >= 0) ::close(m_fd);
  }
  ReleaseWatch(const ReleaseWatch&) = delete;
  ReleaseWatch& operator=(const ReleaseWatch&) = delete;

  // Returns when the lock file was closed or changed somewhere, or after
  // `longest`.
  void Wait(milliseconds longest) {
    if (m_fd < 0) {
      std::this_thread::sleep_for(longest);
      return;
    }
    pollfd watched{m_fd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&watched, 1, static_cast<int>(longest.count()));
    } while (ready < 0 && errno == EINTR);
    alignas(inotify_event) char events[4096];
    while (::read(m_fd, events, sizeof events) > 0) {
    }
  }

 private:
  int m_fd;
};

LockProblem ProblemOfExisting(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return LockProblem::SymbolicLink;
  if (!S_ISREG(info.st_mode)) return LockProblem::NotAFile;
  if (!MayUse(info)) return LockProblem::NotOwned;
  return LockProblem::NotAccessible;
}

}  // namespace

FileLock::FileLock(const std::string& filePath, const LockWait& wait) {
  if (filePath.empty()) {
    m_problem = LockProblem::InvalidPath;
    return;
  }
  // The lock file stays: removing it would let a process that opened the
  // old one and one that creates a new one hold "the" lock at once.
  m_lockPath = filePath + LockFileSuffix;
  Take(wait);
}

FileLock::~FileLock() {
  if (m_fd >= 0) ::close(m_fd);
}

// The descriptor of the lock file, or -1 with m_problem set. The file is
// opened for reading only, which is all flock needs, never through a
// symbolic link and never waiting on a FIFO put in its place.
int FileLock::Open() {
  int fd;
  do {
    fd = ::open(m_lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    const bool exists = ::lstat(m_lockPath.c_str(), &info) == 0;
    switch (error) {
      case ELOOP:
        m_problem = LockProblem::SymbolicLink;
        break;
      case EISDIR:
        m_problem = LockProblem::NotAFile;
        break;
      case ENOENT:
      case ENOTDIR:
        m_problem = LockProblem::FolderMissing;
        break;
      case EACCES:
      case EPERM:
      case EROFS:
        m_problem = exists ? ProblemOfExisting(info) : LockProblem::FolderNotWritable;
        break;
      default:
        m_problem = exists && !S_ISREG(info.st_mode) ? ProblemOfExisting(info) : LockProblem::Other;
        break;
    }
    return -1;
  }
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode) || !MayUse(info)) {
    m_problem = known ? ProblemOfExisting(info) : LockProblem::Other;
    ::close(fd);
    return -1;
  }
  return fd;
}

void FileLock::Take(const LockWait& wait) {
  const Clock::time_point start = Clock::now();
  milliseconds pause{1};
  bool told = false;
  std::optional<ReleaseWatch> release;
  for (;;) {
    if (m_fd < 0) {
      m_fd = Open();
      if (m_fd < 0) {
        m_outcome = LockOutcome::CannotLock;
        return;
      }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
      // A lock file that someone removed or replaced while its old self
      // was held would give two holders; the lock counts only on the file
      // that still bears the name.
      struct stat held {};
      struct stat named {};
      if (::fstat(m_fd, &held) == 0 && ::lstat(m_lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        m_outcome = LockOutcome::Held;
        m_problem = LockProblem::None;
        return;
      }
      ::close(m_fd);
      m_fd = -1;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EWOULDBLOCK) {
      m_problem = (errno == ENOLCK || errno == EOPNOTSUPP) ? LockProblem::NotSupported : LockProblem::Other;
      ::close(m_fd);
      m_fd = -1;
      m_outcome = LockOutcome::CannotLock;
      return;
    }
    if (!release && m_fd >= 0 && wait.bound.count() > 0) {
      // Watched before the next try, so that a release between the two is
      // not missed.
      release.emplace(m_lockPath);
      continue;
    }
    const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (waited >= wait.bound) {
      if (m_fd >= 0) ::close(m_fd);
      m_fd = -1;
      m_outcome = LockOutcome::TimedOut;
      return;
    }
    if (!told && waited >= wait.noticeAfter) {
      told = true;
      if (wait.onWaiting) wait.onWaiting();
    }
    milliseconds next = std::min(pause, wait.bound - waited);
    if (!told) next = std::min(next, wait.noticeAfter - waited);
    if (!release) release.emplace(m_lockPath);
    release->Wait(std::max(next, milliseconds{1}));
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace platform
