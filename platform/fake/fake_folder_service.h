// The user's folders, in memory by default. A disk-backed fake checks and
// creates real folders (for tests that write real files below a temporary
// folder) and still records what it created. Safe to call from several
// threads, as the real service is: a session's file and writer threads make
// the product folder while its owner's thread reads it.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/folders.h"

namespace platform::fake {

class FakeFolderService final : public FolderService {
 public:
  // The application-data folder and every folder above it exist.
  FakeFolderService();

  std::u16string AppDataFolder() const override;
  bool PathExists(const std::u16string& path) const override;
  // Fails when the path exists, its parent does not, or the test said so.
  bool CreateFolder(const std::u16string& path) override;

  // Also marks the folder and those above it as existing (in memory).
  void SetAppDataFolder(std::u16string path);
  void AddExistingPath(const std::u16string& path);
  void FailCreating(const std::u16string& path);
  void SetCreateFails(bool fails);
  void SetDiskBacked(bool diskBacked);

  // Folders created, in order.
  std::vector<std::u16string> CreatedFolders() const;

 private:
  bool ExistsLocked(const std::u16string& path) const;

  mutable std::mutex m_mutex;
  std::u16string m_appData;
  std::set<std::u16string> m_existing;
  std::set<std::u16string> m_failing;
  std::vector<std::u16string> m_created;
  bool m_diskBacked = false;
  bool m_createFails = false;
};

}  // namespace platform::fake
