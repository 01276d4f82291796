// File watches on inotify: the file's folder is watched (a file written by
// another program is replaced by a rename into it), or, while that folder is
// missing, the nearest folder above it that exists, until the way down is
// made again. One thread per watch, asleep in poll(2) until the kernel tells.
#pragma once

#include "platform/file_watch.h"

namespace platform {

class LinuxFileWatchService final : public FileWatchService {
 public:
  std::unique_ptr<FileWatch> WatchFile(const std::u16string& path,
                                       std::function<void()> changed) override;
};

}  // namespace platform
