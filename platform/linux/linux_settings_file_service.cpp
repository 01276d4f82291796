#include "platform/linux/linux_settings_file_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/private_profile.h"
#include "platform/text.h"

namespace platform {
namespace {

// The whole text of a regular file of at most kMaxFileBytes; false otherwise.
// Non-blocking, so that a FIFO under the name cannot stall the program.
bool ReadSettingsFile(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) <= LinuxSettingsFileService::kMaxFileBytes;
  text->clear();
  char chunk[4096];
  while (ok) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    text->append(chunk, static_cast<std::size_t>(n));
    ok = text->size() <= LinuxSettingsFileService::kMaxFileBytes;  // it may grow meanwhile
  }
  ::close(fd);
  return ok;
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
  while (start <= dirs.size()) {
    const std::size_t colon = dirs.find(':', start);
    std::string folder = dirs.substr(start, colon == std::string::npos ? std::string::npos
                                                                       : colon - start);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.starts_with('/')) folders.push_back(folder);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return folders;
}

int LinuxSettingsFileService::GetProfileInt(const std::u16string& section,
                                            const std::u16string& key, int defaultValue,
                                            const std::u16string& fileName) const {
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
