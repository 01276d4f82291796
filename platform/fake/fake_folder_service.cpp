/*
 * Answers folder questions from a set of known paths, or from the real file system when
 * disk-backed. The public calls take the mutex and leave existence checks to ExistsLocked, which
 * relies on it being held. Successful creations are logged in both modes.
 */
#include "platform/fake/fake_folder_service.h"

#include <sys/stat.h>

#include "platform/text.h"

namespace platform::fake {
namespace {

std::u16string Parent(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'/');
  // "/home" gives "/", a name without a slash gives an empty text, and "/" gives itself, so a loop
  // walking upwards must stop at "/".
  if (slash == std::u16string::npos || slash == 0) return slash == 0 ? u"/" : u"";
  return path.substr(0, slash);
}

}  // namespace

FakeFolderService::FakeFolderService() { SetAppDataFolder(u"/home/user/.config"); }

std::u16string FakeFolderService::AppDataFolder() const {
  const std::lock_guard lock(m_mutex);
  return m_appData;
}

void FakeFolderService::SetAppDataFolder(std::u16string path) {
  const std::lock_guard lock(m_mutex);
  m_appData = std::move(path);
  // Adds "/home/user/.config", "/home/user" and "/home" for the default path. Paths marked by an
  // earlier call stay marked.
  for (std::u16string p = m_appData; !p.empty() && p != u"/"; p = Parent(p)) m_existing.insert(p);
}

void FakeFolderService::AddExistingPath(const std::u16string& path) {
  const std::lock_guard lock(m_mutex);
  m_existing.insert(path);
}

void FakeFolderService::FailCreating(const std::u16string& path) {
  const std::lock_guard lock(m_mutex);
  m_failing.insert(path);
}

void FakeFolderService::SetCreateFails(bool fails) {
  const std::lock_guard lock(m_mutex);
  m_createFails = fails;
}

void FakeFolderService::SetDiskBacked(bool diskBacked) {
  const std::lock_guard lock(m_mutex);
  m_diskBacked = diskBacked;
}

std::vector<std::u16string> FakeFolderService::CreatedFolders() const {
  const std::lock_guard lock(m_mutex);
  return m_created;
}

bool FakeFolderService::PathExists(const std::u16string& path) const {
  const std::lock_guard lock(m_mutex);
  return ExistsLocked(path);
}

// Call with m_mutex held. CreateFolder uses this instead of PathExists because locking the mutex
// twice on one thread is not allowed.
bool FakeFolderService::ExistsLocked(const std::u16string& path) const {
  if (path.empty()) return false;
  if (m_diskBacked) {
    struct stat st {};
    return ::stat(Utf16ToUtf8(path).c_str(), &st) == 0;
  }
  return path == u"/" || m_existing.contains(path);
}

bool FakeFolderService::CreateFolder(const std::u16string& path) {
  const std::lock_guard lock(m_mutex);
  // Scripted failures come first, so they also apply when disk-backed and leave the disk
  // untouched.
  if (path.empty() || m_createFails || m_failing.contains(path)) return false;
  if (m_diskBacked) {
    if (::mkdir(Utf16ToUtf8(path).c_str(), 0700) != 0) return false;
  } else {
    const std::u16string parent = Parent(path);
    // A path without a slash has an empty parent and skips the parent check.
    if (ExistsLocked(path) || (!parent.empty() && !ExistsLocked(parent))) return false;
    m_existing.insert(path);
  }
  m_created.push_back(path);
  return true;
}

}  // namespace platform::fake
