// A lock between processes across one read-modify-write of a per-user file:
// flock on "<file>.lock" beside it, so that two writers (the window, the
// command line, the keeper) never write back a document that misses the
// other's change. Readers take no lock: every writer replaces the file
// atomically, so a reader sees the old file or the new one, whole.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace platform {

inline constexpr char LockFileSuffix[] = ".lock";

// How long a writer waits for another process's lock, and when it says so.
struct LockWait {
  // Given up after this long; zero tries once without waiting.
  std::chrono::milliseconds bound{30000};
  // `onWaiting` is called once when the lock is still held elsewhere this
  // long after the first try, on the waiting thread, so that a window can
  // show (post) a message and the command line print one.
  std::chrono::milliseconds noticeAfter{1000};
  std::function<void()> onWaiting;
};

enum class LockOutcome {
  Held,
  TimedOut,    // another process held it for the whole bound
  CannotLock,  // the lock file cannot be used; Problem() says why
};

// Why a lock cannot be taken. Nothing is written without the lock, so each
// of these fails the write; the lock file is never followed, replaced or
// removed, since another process may hold it at this moment.
enum class LockProblem {
  None,
  InvalidPath,        // an empty path
  FolderNotWritable,  // there is no lock file and none can be made
  FolderMissing,      // a part of the path is missing or no folder
  NotAFile,           // a folder or another non-regular file has its name
  SymbolicLink,       // it is a symbolic link
  NotOwned,           // a file of another user
  NotAccessible,      // the user's own file, but it cannot be opened
  NotSupported,       // the file system keeps no locks
  Other,
};

class FileLock {
 public:
  // Takes the lock of `filePath`, waiting as `wait` says for a process that
  // holds it.
  explicit FileLock(const std::string& filePath, const LockWait& wait = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool IsHeld() const { return m_outcome == LockOutcome::Held; }
  LockOutcome Outcome() const { return m_outcome; }
  LockProblem Problem() const { return m_problem; }
  // The lock file's path, for messages.
  const std::string& LockPath() const { return m_lockPath; }

 private:
  void Take(const LockWait& wait);
  int Open();

  std::string m_lockPath;
  int m_fd = -1;
  LockOutcome m_outcome = LockOutcome::CannotLock;
  LockProblem m_problem = LockProblem::None;
};

}  // namespace platform
