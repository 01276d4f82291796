// Being told when a file changes, without looking at it again and again.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// Watching goes on for as long as the object lives; no call of the
// handler starts once it is destroyed.
class FileWatch {
 public:
  virtual ~FileWatch() = default;
};

class FileWatchService {
 public:
  virtual ~FileWatchService() = default;

  // Calls `changed` on a thread of its own each time the file at `path` is
  // written and closed, replaced (a file renamed over it), created or
  // removed; a burst of changes may be told once. The file's folder, and
  // folders above it, may be missing, or made and removed meanwhile. Null
  // when the file cannot be watched.
  virtual std::unique_ptr<FileWatch> WatchFile(const std::u16string& path,
                                               std::function<void()> changed) = 0;
};

}  // namespace platform
