/*
 * Looks up one section by name in an ELF image and returns a copy of its bytes. ReadElfSection
 * checks the identification bytes, settles the class and byte order, and hands the header to
 * FindSection, which loads the section-name table and walks the section headers until a name
 * matches. Input comes through the readAt callback; the span overload wraps memory in such a
 * callback. A failed check or read gives nullopt, so a caller cannot tell a damaged file from an
 * absent section.
 */
#include "platform/linux/elf_section_reader.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Limits what a name table's stated size can make FindSection allocate (1 MiB).
constexpr std::size_t kMaxNameTableBytes = 1 << 20;

// Subtracts because offset + size could wrap: in a file of 100 bytes, offset 90 with size 20 fails
// as 20 > 10. The first test keeps the subtraction from wrapping.
bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// A field of a file in the other byte order than this machine's.
template <typename T>
T Swapped(T value, bool swap) {
  if (!swap) return value;
  if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(value));
  if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(value));
  if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(value));
  return value;
}

// The header fields FindSection needs, in this machine's byte order and wide enough for both ELF
// classes.
struct Section {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

// Header and SectionHeader must belong to the same ELF class. The name table is read whole, the
// section headers one at a time.
template <typename Header, typename SectionHeader>
std::optional<std::vector<std::uint8_t>> FindSection(const Header& header, bool swap,
                                                     std::uint64_t fileSize,
                                                     const ElfReadAt& readAt,
                                                     std::string_view name,
                                                     std::size_t maxBytes) {
  const std::uint64_t tableOffset = Swapped(header.e_shoff, swap);
  const std::size_t entrySize = Swapped(header.e_shentsize, swap);
  std::uint64_t count = Swapped(header.e_shnum, swap);
  std::uint64_t namesIndex = Swapped(header.e_shstrndx, swap);
  // An entry shorter than the structure would make the memcpy below run past the entry buffer; the
  // test also rules out dividing by zero.
  if (tableOffset == 0 || entrySize < sizeof(SectionHeader)) return std::nullopt;
  // Keeps fileSize - tableOffset from wrapping in the bounds that follow.
  if (tableOffset >= fileSize) return std::nullopt;

  // Entries may be larger than the structure; the structure is their start.
  std::vector<std::uint8_t> entry(entrySize);
  auto readSection = [&](std::uint64_t index, Section* s) {
    // The division counts the whole entries that fit, so the multiplication below cannot overflow.
    // With 1000 bytes, a table at 800 and entries of 64, indexes 0 to 2 pass.
    if (index >= (fileSize - tableOffset) / entrySize) return false;
    if (!readAt(tableOffset + index * entrySize, entry.data(), entrySize)) return false;
    SectionHeader raw;
    std::memcpy(&raw, entry.data(), sizeof raw);
    s->name = Swapped(raw.sh_name, swap);
    s->type = Swapped(raw.sh_type, swap);
    s->offset = Swapped(raw.sh_offset, swap);
    s->size = Swapped(raw.sh_size, swap);
    s->link = Swapped(raw.sh_link, swap);
    return true;
  };

  // Files with very many sections keep the real count and name-table index
  // in the first section header.
  if (count == 0 || namesIndex == SHN_XINDEX) {
    Section first;
    // readSection bounds the index by the file size and not by count, so it works before count is
    // known.
    if (!readSection(0, &first)) return std::nullopt;
    if (count == 0) count = first.size;
    if (namesIndex == SHN_XINDEX) namesIndex = first.link;
  }
  if (count > (fileSize - tableOffset) / entrySize) return std::nullopt;

  Section names;
  if (namesIndex >= count || !readSection(namesIndex, &names)) return std::nullopt;
  // A SHT_NOBITS section takes no room in the file, so there are no bytes of it to read.
  if (names.type == SHT_NOBITS || names.size > kMaxNameTableBytes ||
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
    // A name offset outside the table skips just this section, while an unreadable header ends the
    // whole search.
    if (s.name >= nameTable.size()) continue;
    const char* start = nameTable.data() + s.name;
    // Bounded by the rest of the table, since the last name may lack its terminating zero.
    const std::size_t length = strnlen(start, nameTable.size() - s.name);
    if (std::string_view(start, length) != name) continue;
    // The first section with the name decides: if its contents are unusable, later ones of the
    // same name are not tried.
    if (s.type == SHT_NOBITS || s.size == 0 || s.size > maxBytes ||
        !Within(s.offset, s.size, fileSize)) {
      return std::nullopt;
    }
    std::vector<std::uint8_t> contents(static_cast<std::size_t>(s.size));
    if (!readAt(s.offset, contents.data(), contents.size())) return std::nullopt;
    return contents;
  }
  return std::nullopt;
}

template <typename Header>
std::optional<Header> ReadHeader(std::uint64_t fileSize, const ElfReadAt& readAt) {
  Header header;
  if (fileSize < sizeof header || !readAt(0, &header, sizeof header)) return std::nullopt;
  return header;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadElfSection(std::uint64_t fileSize,
                                                        const ElfReadAt& readAt,
                                                        std::string_view name,
                                                        std::size_t maxBytes) {
  unsigned char ident[EI_NIDENT] = {};
  // The 32-bit header is the smaller one (52 bytes against 64); ReadHeader measures again for the
  // class found.
  if (fileSize < sizeof(Elf32_Ehdr) || !readAt(0, ident, sizeof ident)) return std::nullopt;
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
  const unsigned char fileClass = ident[EI_CLASS];
  const unsigned char data = ident[EI_DATA];
  if ((fileClass != ELFCLASS32 && fileClass != ELFCLASS64) ||
      (data != ELFDATA2LSB && data != ELFDATA2MSB)) {
    return std::nullopt;
  }
  // True when file and machine differ: a big-endian file on a little-endian machine gives true !=
  // false.
  const bool swap = (data == ELFDATA2MSB) != (std::endian::native == std::endian::big);
  if (fileClass == ELFCLASS64) {
    const std::optional<Elf64_Ehdr> header = ReadHeader<Elf64_Ehdr>(fileSize, readAt);
    if (!header) return std::nullopt;
    return FindSection<Elf64_Ehdr, Elf64_Shdr>(*header, swap, fileSize, readAt, name, maxBytes);
  }
  const std::optional<Elf32_Ehdr> header = ReadHeader<Elf32_Ehdr>(fileSize, readAt);
  if (!header) return std::nullopt;
  return FindSection<Elf32_Ehdr, Elf32_Shdr>(*header, swap, fileSize, readAt, name, maxBytes);
}

std::optional<std::vector<std::uint8_t>> ReadElfSection(std::span<const std::uint8_t> file,
                                                        std::string_view name,
                                                        std::size_t maxBytes) {
  // Captures the span and not the bytes, so the memory must stay valid until the call returns.
  const ElfReadAt readAt = [file](std::uint64_t offset, void* buffer, std::size_t bytes) {
    if (!Within(offset, bytes, file.size())) return false;
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (bytes > 0) std::memcpy(buffer, file.data() + offset, bytes);
    return true;
  };
  return ReadElfSection(file.size(), readAt, name, maxBytes);
}

}  // namespace platform
