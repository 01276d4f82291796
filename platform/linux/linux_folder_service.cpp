/*
 * Asks the file system about folders with stat and mkdir, turning UTF-16 paths into UTF-8 for the
 * call; an empty path gives false without a call.
 */
#include "platform/linux/linux_folder_service.h"

#include <sys/stat.h>

#include "platform/text.h"

namespace platform {

LinuxFolderService::LinuxFolderService(EnvironmentLookup environment)
    : m_environment(std::move(environment)) {}

std::u16string LinuxFolderService::AppDataFolder() const {
  return Utf8ToUtf16(XdgConfigHome(m_environment));
}

bool LinuxFolderService::PathExists(const std::u16string& path) const {
  struct stat st {};
  return !path.empty() && ::stat(Utf16ToUtf8(path).c_str(), &st) == 0;
}

bool LinuxFolderService::CreateFolder(const std::u16string& path) {
  // mkdir makes one level and also fails when the path is already there.
  return !path.empty() && ::mkdir(Utf16ToUtf8(path).c_str(), 0700) == 0;
}

}  // namespace platform
