// Settings files held as text by bare file name, read by the same
// private-profile rules as the real service.
#pragma once

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "platform/settings_file.h"

namespace platform::fake {

class FakeSettingsFileService final : public SettingsFileService {
 public:
  struct Read {
    std::u16string fileName;
    std::u16string section;
    std::u16string key;
  };

  int GetProfileInt(const std::u16string& section, const std::u16string& key, int defaultValue,
                    const std::u16string& fileName) const override;

  // INI text in UTF-8, as it would stand in the file.
  void SetFile(const std::u16string& fileName, std::string text) {
    m_files[fileName] = std::move(text);
  }
  void RemoveFile(const std::u16string& fileName) { m_files.erase(fileName); }
  // Every read, in order, found or not.
  const std::vector<Read>& Reads() const { return m_reads; }

 private:
  std::map<std::u16string, std::string> m_files;
  mutable std::vector<Read> m_reads;
};

}  // namespace platform::fake
