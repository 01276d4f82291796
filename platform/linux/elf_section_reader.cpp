#include "platform/linux/elf_section_reader.h"

#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr std::size_t kMaxNameTableBytes = 1 << 20;
constexpr std::uint32_t kSectionNoBits = 8;
constexpr std::uint16_t kExtendedIndex = 0xFFFF;

class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size, bool bigEndian)
      : m_data(data), m_size(size), m_bigEndian(bigEndian) {}

  // Reads an unsigned field of `width` bytes; 0 beyond the buffer.
  std::uint64_t At(std::size_t offset, std::size_t width) const {
    if (offset > m_size || width > m_size - offset) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t index = m_bigEndian ? i : width - 1 - i;
      v = (v << 8) | m_data[offset + index];
    }
    return v;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  bool m_bigEndian;
};

struct Section {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadElfSection(std::uint64_t fileSize,
                                                        const ElfReadAt& readAt,
                                                        std::string_view name,
                                                        std::size_t maxBytes) {
  std::uint8_t header[64] = {};
  if (fileSize < 52 || !readAt(0, header, fileSize < 64 ? 52 : 64)) return std::nullopt;
  if (std::memcmp(header, "\x7F" "ELF", 4) != 0) return std::nullopt;
  const bool wide = header[4] == 2;
  if ((header[4] != 1 && !wide) || (header[5] != 1 && header[5] != 2)) return std::nullopt;
  const bool bigEndian = header[5] == 2;
  if (wide && fileSize < 64) return std::nullopt;
  const Fields h(header, sizeof header, bigEndian);

  const std::uint64_t tableOffset = wide ? h.At(0x28, 8) : h.At(0x20, 4);
  const std::size_t entrySize = h.At(wide ? 0x3A : 0x2E, 2);
  std::uint64_t count = h.At(wide ? 0x3C : 0x30, 2);
  std::uint64_t namesIndex = h.At(wide ? 0x3E : 0x32, 2);
  const std::size_t minEntry = wide ? 64 : 40;
  if (tableOffset == 0 || entrySize < minEntry) return std::nullopt;

  std::vector<std::uint8_t> entry(entrySize);
  auto readSection = [&](std::uint64_t index, Section* s) {
    if (index >= (fileSize - tableOffset) / entrySize) return false;
    if (!readAt(tableOffset + index * entrySize, entry.data(), entrySize)) return false;
    const Fields f(entry.data(), entry.size(), bigEndian);
    s->name = static_cast<std::uint32_t>(f.At(0, 4));
    s->type = static_cast<std::uint32_t>(f.At(4, 4));
    s->offset = wide ? f.At(24, 8) : f.At(16, 4);
    s->size = wide ? f.At(32, 8) : f.At(20, 4);
    s->link = static_cast<std::uint32_t>(wide ? f.At(40, 4) : f.At(24, 4));
    return true;
  };
  if (tableOffset >= fileSize) return std::nullopt;

  // Files with very many sections keep the real count and name-table index
  // in the first section header.
  if (count == 0 || namesIndex == kExtendedIndex) {
    Section first;
    if (!readSection(0, &first)) return std::nullopt;
    if (count == 0) count = first.size;
    if (namesIndex == kExtendedIndex) namesIndex = first.link;
  }
  if (count > (fileSize - tableOffset) / entrySize) return std::nullopt;

  Section names;
  if (namesIndex >= count || !readSection(namesIndex, &names)) return std::nullopt;
  if (names.type == kSectionNoBits || names.size > kMaxNameTableBytes ||
      !Within(names.offset, names.size, fileSize)) {
    return std::nullopt;
  }
  std::string nameTable(static_cast<std::size_t>(names.size), '\0');
  if (!nameTable.empty() && !readAt(names.offset, nameTable.data(), nameTable.size())) {
    return std::nullopt;
  }

  for (std::uint64_t i = 0; i < count; ++i) {
    Section s;
    if (!readSection(i, &s)) return std::nullopt;
    if (s.name >= nameTable.size()) continue;
    const char* start = nameTable.data() + s.name;
    const std::size_t length = strnlen(start, nameTable.size() - s.name);
    if (std::string_view(start, length) != name) continue;
    if (s.type == kSectionNoBits || s.size == 0 || s.size > maxBytes ||
        !Within(s.offset, s.size, fileSize)) {
      return std::nullopt;
    }
    std::vector<std::uint8_t> contents(static_cast<std::size_t>(s.size));
    if (!readAt(s.offset, contents.data(), contents.size())) return std::nullopt;
    return contents;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ReadElfSection(std::span<const std::uint8_t> file,
                                                        std::string_view name,
                                                        std::size_t maxBytes) {
  const ElfReadAt readAt = [file](std::uint64_t offset, void* buffer, std::size_t bytes) {
    if (!Within(offset, bytes, file.size())) return false;
    if (bytes > 0) std::memcpy(buffer, file.data() + offset, bytes);
    return true;
  };
  return ReadElfSection(file.size(), readAt, name, maxBytes);
}

}  // namespace platform
