// The user's folders and the file system operations the program needs.
#pragma once

#include <string>

namespace platform {

class FolderService {
 public:
  virtual ~FolderService() = default;

  // The per-user application-data folder (XDG config home), no final '/';
  // empty when it cannot be worked out.
  virtual std::u16string AppDataFolder() const = 0;
  virtual bool PathExists(const std::u16string& path) const = 0;
  // Creates one folder, private to the user; false when it fails.
  virtual bool CreateFolder(const std::u16string& path) = 0;
};

}  // namespace platform
