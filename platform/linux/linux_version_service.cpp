/*
 * Reads one named ELF section out of a program file. The file is opened once, its descriptor is
 * wrapped in a read callback for ReadElfSection, and it is closed after the section was read or
 * not found. An empty path, a failed open or an empty file gives no block.
 */
#include "platform/linux/linux_version_service.h"

#include <unistd.h>

#include <cerrno>

#include "platform/file_read.h"
#include "platform/linux/elf_section_reader.h"
#include "platform/text.h"

namespace platform {

std::optional<std::vector<std::uint8_t>> LinuxVersionService::ReadVersionBlock(
    const std::u16string& path) const {
  if (path.empty()) return std::nullopt;
  std::uint64_t size = 0;
  const int fd = OpenRegularFile(Utf16ToUtf8(path), &size);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> block;
  if (size > 0) {
    // All or nothing: short reads are continued, and reaching the end of the file before all bytes
    // are there counts as failure.
    const ElfReadAt readAt = [fd](std::uint64_t offset, void* buffer, std::size_t bytes) {
      auto* out = static_cast<std::uint8_t*>(buffer);
      std::size_t got = 0;
      while (got < bytes) {
        const ssize_t n = ::pread(fd, out + got, bytes - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
      }
      return true;
    };
    block = ReadElfSection(size, readAt, kVersionSectionName, kMaxBlockBytes);
  }
  ::close(fd);
  return block;
}

}  // namespace platform
