// A lock between processes across one read-modify-write of a per-user file:
// flock on "<file>.lock" beside it, so the window and the command line
// never write back a document that misses the other's change.
#pragma once

#include <string>

namespace profiles {

inline constexpr char LockFileSuffix[] = ".lock";

class FileLock {
 public:
  // Waits until no other process holds the lock of `filePath`. When the lock
  // file cannot be opened (a folder that cannot be written), nothing is held:
  // the write that follows fails on its own.
  explicit FileLock(const std::string& filePath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool IsHeld() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace profiles
