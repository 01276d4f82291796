// Small ELF images built in memory, for the section reader's tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::testing {

// An image together with the layout facts needed to patch it later. The two flags must agree with
// the bytes, because Put and the field helpers choose byte order and positions from them.
struct ElfImage {
  std::vector<std::uint8_t> bytes;
  std::uint64_t tableOffset = 0;
  std::size_t entrySize = 0;
  bool wide = true;
  bool bigEndian = false;

  // Overwrites in place and never grows the vector, so at + width must stay within bytes, and
  // width may be at most 8. The value 0x0102 with width 2 is stored as 01 02 when bigEndian is
  // set, since the first shift is 8, and as 02 01 otherwise.
  void Put(std::uint64_t at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
      bytes[at + i] = static_cast<std::uint8_t>((value >> shift) & 0xFF);
    }
  }
  // Field offsets within a section header.
  std::uint64_t Header(std::size_t index) const { return tableOffset + index * entrySize; }
  // Two 4-byte fields come first, then flags and address at the class's width: 8 + 2 * 8 = 24, or
  // 8 + 2 * 4 = 16. The size follows the offset directly.
  std::size_t OffsetField() const { return wide ? 24 : 16; }
  std::size_t SizeField() const { return wide ? 32 : 20; }
  std::size_t Width() const { return wide ? 8 : 4; }
};

// Section 0 is the null section, then the given sections (type PROGBITS),
// then the name table; the section headers come last.
inline ElfImage MakeElf(bool wide, bool bigEndian,
                        const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& sections) {
  ElfImage image;
  image.wide = wide;
  image.bigEndian = bigEndian;
  const std::size_t headerSize = wide ? 64 : 52;
  image.entrySize = wide ? 64 : 40;
  image.bytes.assign(headerSize, 0);
  image.bytes[0] = 0x7F;
  image.bytes[1] = 'E';
  image.bytes[2] = 'L';
  image.bytes[3] = 'F';
  image.bytes[4] = wide ? 2 : 1;
  image.bytes[5] = bigEndian ? 2 : 1;
  image.bytes[6] = 1;

  // The leading zero byte makes name offset 0 the empty name, which the null section uses.
  std::string names(1, '\0');
  struct Placed {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t size;
  };
  std::vector<Placed> placed{{0, 0, 0, 0}};
  for (const auto& [name, contents] : sections) {
    // Both offsets are taken before anything is appended. With .text holding two bytes first in a
    // wide image, it gets name 1 and offset 64, and the next section name 7 and offset 66.
    placed.push_back({static_cast<std::uint32_t>(names.size()), 1, image.bytes.size(), contents.size()});
    names += name;
    names.push_back('\0');
    image.bytes.insert(image.bytes.end(), contents.begin(), contents.end());
  }
  // The name table lists its own name too, so that name must be added before the table's size is
  // recorded.
  const std::uint32_t namesName = static_cast<std::uint32_t>(names.size());
  names += ".shstrtab";
  names.push_back('\0');
  placed.push_back({namesName, 3, image.bytes.size(), names.size()});
  image.bytes.insert(image.bytes.end(), names.begin(), names.end());
  while (image.bytes.size() % 8 != 0) image.bytes.push_back(0);

  // The padding above puts the table on a multiple of 8.
  image.tableOffset = image.bytes.size();
  image.bytes.resize(image.bytes.size() + placed.size() * image.entrySize, 0);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const std::uint64_t h = image.Header(i);
    image.Put(h, placed[i].name, 4);
    image.Put(h + 4, placed[i].type, 4);
    image.Put(h + image.OffsetField(), placed[i].offset, image.Width());
    image.Put(h + image.SizeField(), placed[i].size, image.Width());
  }
  if (wide) {
    image.Put(0x28, image.tableOffset, 8);
    image.Put(0x3A, image.entrySize, 2);
    image.Put(0x3C, placed.size(), 2);
    // The name table was placed last, so its index is the count less one.
    image.Put(0x3E, placed.size() - 1, 2);
  } else {
    image.Put(0x20, image.tableOffset, 4);
    image.Put(0x2E, image.entrySize, 2);
    image.Put(0x30, placed.size(), 2);
    image.Put(0x32, placed.size() - 1, 2);
  }
  return image;
}

}  // namespace platform::testing
