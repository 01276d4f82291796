#include "platform/linux/linux_process_service.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/text.h"

namespace platform {
namespace {

std::optional<std::string> ReadLink(const std::string& path) {
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    if (target.size() >= 65536) return std::nullopt;
    target.resize(target.size() * 2);
  }
}

bool IsProcessId(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

LinuxProcessService::LinuxProcessService() : LinuxProcessService("/proc", ::getuid()) {}

LinuxProcessService::LinuxProcessService(std::string procRoot, uid_t user)
    : m_procRoot(std::move(procRoot)), m_user(user) {}

std::u16string LinuxProcessService::ModuleFileName() const {
  const auto path = ReadLink(m_procRoot + "/self/exe");
  return path ? Utf8ToUtf16(*path) : std::u16string();
}

std::uint32_t LinuxProcessService::CurrentProcessId() const {
  return static_cast<std::uint32_t>(::getpid());
}

std::vector<ProcessEntry> LinuxProcessService::SnapshotProcesses() const {
  std::vector<ProcessEntry> entries;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(m_procRoot.c_str()), &::closedir);
  if (!dir) return entries;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view name = item->d_name;
    if (!IsProcessId(name) || name.size() > 10) continue;
    const std::string folder = m_procRoot + "/" + std::string(name);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || st.st_uid != m_user) continue;
    auto exe = ReadLink(folder + "/exe");
    if (!exe || exe->empty()) continue;
    constexpr std::string_view kDeleted = " (deleted)";
    if (exe->ends_with(kDeleted)) exe->resize(exe->size() - kDeleted.size());
    const std::string bare = std::filesystem::path(*exe).filename().string();
    const unsigned long pid = std::stoul(std::string(name));
    if (pid > 0xFFFFFFFFul) continue;
    entries.push_back({static_cast<std::uint32_t>(pid), Utf8ToUtf16(bare)});
  }
  return entries;
}

}  // namespace platform
