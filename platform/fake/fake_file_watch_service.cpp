/*
 * Holds the live watches in one shared list that the test triggers by hand. WatchFile adds an
 * entry and returns a handle whose destructor takes it out again; Changed calls the handlers
 * entered for a path.
 */
#include "platform/fake/fake_file_watch_service.h"

#include <algorithm>
#include <utility>

namespace platform::fake {
namespace {

class Watch final : public FileWatch {
 public:
  explicit Watch(std::function<void()> forget) : m_forget(std::move(forget)) {}
  ~Watch() override { m_forget(); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  std::function<void()> m_forget;
};

}  // namespace

FakeFileWatchService::FakeFileWatchService() : m_watches(std::make_shared<Watches>()) {}

std::unique_ptr<FileWatch> FakeFileWatchService::WatchFile(const std::u16string& path,
                                                           std::function<void()> changed) {
  if (!changed || path.empty()) return nullptr;
  const std::uint64_t id = ++m_watches->next;
  m_watches->entries.push_back({id, path, std::move(changed)});
  // The weak reference lets a handle outlive the service; its destructor then does nothing.
  // Erasing by id rather than path lets two watches of one file end separately.
  return std::make_unique<Watch>([watches = std::weak_ptr<Watches>(m_watches), id] {
    if (const std::shared_ptr<Watches> all = watches.lock()) {
      std::erase_if(all->entries, [id](const Entry& entry) { return entry.id == id; });
    }
  });
}

void FakeFileWatchService::Changed(const std::u16string& path) {
  // A handler may end a watch while it runs.
  const std::vector<Entry> entries = m_watches->entries;
  for (const Entry& entry : entries) {
    // The copied entry may have left the real list since the loop began, so a watch ended by an
    // earlier handler is skipped. One added by a handler waits for the next call.
    const bool live = std::any_of(m_watches->entries.begin(), m_watches->entries.end(),
                                  [&](const Entry& e) { return e.id == entry.id; });
    if (live && entry.path == path) entry.changed();
  }
}

std::vector<std::u16string> FakeFileWatchService::Watched() const {
  std::vector<std::u16string> paths;
  for (const Entry& entry : m_watches->entries) paths.push_back(entry.path);
  return paths;
}

}  // namespace platform::fake
