/*
 * Looks up integer settings in files read anew on each call. GetProfileInt checks the bare name,
 * walks the folders from SearchFolders and gives the text of the first readable file to
 * GetProfileIntFromText. A user's file therefore hides a system file of the same name as a whole,
 * not key by key.
 */
#include "platform/linux/linux_settings_file_service.h"

#include "platform/file_read.h"
#include "platform/private_profile.h"
#include "platform/text.h"

namespace platform {
namespace {

// The whole text of a regular file of at most kMaxFileBytes; false otherwise.
bool ReadSettingsFile(const std::string& path, std::string* text) {
  std::vector<char> bytes;
  if (ReadWholeFile(path, LinuxSettingsFileService::kMaxFileBytes, bytes) != FileReadOutcome::Read) return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

LinuxSettingsFileService::LinuxSettingsFileService(EnvironmentLookup environment)
    : m_environment(std::move(environment)) {}

std::vector<std::string> LinuxSettingsFileService::SearchFolders() const {
  std::vector<std::string> folders;
  if (std::string home = XdgConfigHome(m_environment); !home.empty()) folders.push_back(home);
  std::string dirs = m_environment("XDG_CONFIG_DIRS").value_or("");
  if (dirs.empty()) dirs = "/etc/xdg";
  std::size_t start = 0;
  // After a trailing colon start equals the size; that last empty piece is still visited and then
  // dropped below.
  while (start <= dirs.size()) {
    const std::size_t colon = dirs.find(':', start);
    std::string folder = dirs.substr(start, colon == std::string::npos ? std::string::npos
                                                                       : colon - start);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The XDG rules ask for absolute paths, so relative and empty entries are skipped:
    // "/etc/xdg/:conf:/opt" gives "/etc/xdg" and "/opt".
    if (folder.starts_with('/')) folders.push_back(folder);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return folders;
}

int LinuxSettingsFileService::GetProfileInt(const std::u16string& section,
                                            const std::u16string& key, int defaultValue,
                                            const std::u16string& fileName) const {
  // The name is joined to a folder, so a slash or ".." could lead out of it, and a NUL would end
  // the path early in a system call.
  if (fileName.empty() || fileName == u"." || fileName == u".." ||
      fileName.find(u'/') != std::u16string::npos || fileName.find(u'\0') != std::u16string::npos) {
    return defaultValue;
  }
  const std::string bare = Utf16ToUtf8(fileName);
  for (const std::string& folder : SearchFolders()) {
    std::string text;
    if (ReadSettingsFile(folder + "/" + bare, &text)) {
      return GetProfileIntFromText(text, section, key, defaultValue);
    }
  }
  return defaultValue;
}

}  // namespace platform
