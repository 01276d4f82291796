// Version blocks embedded in program files, and queries on them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class VersionService {
 public:
  virtual ~VersionService() = default;
  // The raw version block of the program file at `path`; nullopt when the
  // file has none or cannot be read.
  virtual std::optional<std::vector<std::uint8_t>> ReadVersionBlock(
      const std::u16string& path) const = 0;
};

// A block is the classic version-information tree, little-endian: each node
// is {u16 length of the node, u16 value length (units for text, bytes for
// binary), u16 type (1 text, 0 binary), zero-terminated UTF-16 key, padding
// to 4 bytes, value, padding to 4 bytes, child nodes}. The root is
// "VS_VERSION_INFO" with the children "StringFileInfo" (one table per
// translation, keyed "llllcccc" in lower-case hexadecimal) and
// "VarFileInfo\Translation" (pairs of 16-bit language and code page).
struct VersionTranslation {
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
  friend bool operator==(const VersionTranslation&, const VersionTranslation&) = default;
};

struct VersionStringTable {
  VersionTranslation translation;
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // name, value
};

// The ELF section of a program file that holds its version block.
inline constexpr char kVersionSectionName[] = ".viveduza.version";

// An empty result means the texts do not fit the format's 16-bit lengths.
std::vector<std::uint8_t> BuildVersionBlock(const std::vector<VersionTranslation>& translations,
                                            const std::vector<VersionStringTable>& tables);

// The list under "\VarFileInfo\Translation"; empty when there is none.
std::vector<VersionTranslation> QueryVersionTranslations(std::span<const std::uint8_t> block);

// The text value at a path such as "\StringFileInfo\040904b0\FileVersion";
// keys match without regard to case. nullopt when the path is missing.
std::optional<std::u16string> QueryVersionString(std::span<const std::uint8_t> block,
                                                 std::u16string_view subBlock);

}  // namespace platform
