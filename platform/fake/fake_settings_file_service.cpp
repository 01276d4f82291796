/*
 * Answers integer settings from INI text in memory: the read is logged, the text looked up by file
 * name, and the parsing left to GetProfileIntFromText. An unknown file yields the caller's
 * default.
 */
#include "platform/fake/fake_settings_file_service.h"

#include "platform/private_profile.h"

namespace platform::fake {

int FakeSettingsFileService::GetProfileInt(const std::u16string& section, const std::u16string& key,
                                           int defaultValue, const std::u16string& fileName) const {
  m_reads.push_back({fileName, section, key});
  const auto file = m_files.find(fileName);
  if (file == m_files.end()) return defaultValue;
  return GetProfileIntFromText(file->second, section, key, defaultValue);
}

}  // namespace platform::fake
