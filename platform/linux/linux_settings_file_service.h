// Read-only settings files found by bare name in the XDG configuration
// folders: the user's folder first, then each system folder in turn.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/environment.h"
#include "platform/private_profile.h"
#include "platform/settings_file.h"

namespace platform {

class LinuxSettingsFileService final : public SettingsFileService {
 public:
  explicit LinuxSettingsFileService(EnvironmentLookup environment = ProcessEnvironment());

  // The first file found is the one read, even when it lacks the key. A
  // name with a folder in it gives the default; a file that cannot be read,
  // is not a regular file or has more than kMaxFileBytes counts as missing.
  int GetProfileInt(const std::u16string& section, const std::u16string& key, int defaultValue,
                    const std::u16string& fileName) const override;

  // The folders searched, in order: XDG_CONFIG_HOME (as for the
  // application-data folder), then XDG_CONFIG_DIRS (default /etc/xdg).
  std::vector<std::string> SearchFolders() const;

  static constexpr std::size_t kMaxFileBytes = kMaxProfileTextBytes;

 private:
  EnvironmentLookup m_environment;
};

}  // namespace platform
