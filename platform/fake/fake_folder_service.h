// The user's folders, in memory by default. A disk-backed fake checks and
// creates real folders (for tests that write real files below a temporary
// folder) and still records what it created.
#pragma once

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

  std::u16string AppDataFolder() const override { return m_appData; }
  bool PathExists(const std::u16string& path) const override;
  // Fails when the path exists, its parent does not, or the test said so.
  bool CreateFolder(const std::u16string& path) override;

  // Also marks the folder and those above it as existing (in memory).
  void SetAppDataFolder(std::u16string path);
  void AddExistingPath(const std::u16string& path) { m_existing.insert(path); }
  void FailCreating(const std::u16string& path) { m_failing.insert(path); }
  void SetCreateFails(bool fails) { m_createFails = fails; }
  void SetDiskBacked(bool diskBacked) { m_diskBacked = diskBacked; }

  // Folders created, in order.
  const std::vector<std::u16string>& CreatedFolders() const { return m_created; }

 private:
  std::u16string m_appData;
  std::set<std::u16string> m_existing;
  std::set<std::u16string> m_failing;
  std::vector<std::u16string> m_created;
  bool m_diskBacked = false;
  bool m_createFails = false;
};

}  // namespace platform::fake
