// File watches in the test's hands: the test says when a watched file
// changed, and the handler runs at once on the test's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_watch.h"

namespace platform::fake {

class FakeFileWatchService final : public FileWatchService {
 public:
  FakeFileWatchService();

  std::unique_ptr<FileWatch> WatchFile(const std::u16string& path,
                                       std::function<void()> changed) override;

  // Runs the handler of every live watch of `path` (the same text).
  void Changed(const std::u16string& path);
  // The paths of the live watches, in the order they were made.
  std::vector<std::u16string> Watched() const;

 private:
  struct Entry {
    std::uint64_t id = 0;
    std::u16string path;
    std::function<void()> changed;
  };
  struct Watches {
    std::uint64_t next = 0;
    std::vector<Entry> entries;
  };
  std::shared_ptr<Watches> m_watches;
};

}  // namespace platform::fake
