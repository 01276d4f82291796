// Read-only private-profile (INI) settings files, found by bare file name.
#pragma once

#include <string>

namespace platform {

class SettingsFileService {
 public:
  virtual ~SettingsFileService() = default;

  // The integer value of `key` in `section` of the settings file `fileName`,
  // or `defaultValue` when the file, section or key is missing. Digits are
  // read as the classic private-profile integer read does.
  virtual int GetProfileInt(const std::u16string& section, const std::u16string& key,
                            int defaultValue, const std::u16string& fileName) const = 0;
};

}  // namespace platform
