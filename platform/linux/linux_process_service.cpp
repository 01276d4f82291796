/*
 * Finds the running program's path by reading a procfs link, and its process number with getpid. A
 * link that cannot be read gives an empty path.
 */
#include "platform/linux/linux_process_service.h"

#include <unistd.h>

#include <optional>

#include "platform/text.h"

namespace platform {
namespace {

std::optional<std::string> ReadLink(const std::string& path) {
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long target without an error, so a full buffer may hold a partial path. It
    // is then doubled, 256 to 512 and so on, until a byte is left over or 65536 was not enough.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    if (target.size() >= 65536) return std::nullopt;
    target.resize(target.size() * 2);
  }
}

}  // namespace

LinuxProcessService::LinuxProcessService() : LinuxProcessService("/proc") {}

LinuxProcessService::LinuxProcessService(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

std::u16string LinuxProcessService::ModuleFileName() const {
  const auto path = ReadLink(m_procRoot + "/self/exe");
  return path ? Utf8ToUtf16(*path) : std::u16string();
}

std::uint32_t LinuxProcessService::CurrentProcessId() const {
  return static_cast<std::uint32_t>(::getpid());
}

}  // namespace platform
