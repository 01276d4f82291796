// The user's folders after the XDG base directory rules.
#pragma once

#include "platform/folders.h"
#include "platform/linux/environment.h"

namespace platform {

class LinuxFolderService final : public FolderService {
 public:
  explicit LinuxFolderService(EnvironmentLookup environment = ProcessEnvironment());

  std::u16string AppDataFolder() const override;
  bool PathExists(const std::u16string& path) const override;
  // Mode 0700: the folders hold the user's own files.
  bool CreateFolder(const std::u16string& path) override;

 private:
  EnvironmentLookup m_environment;
};

}  // namespace platform
