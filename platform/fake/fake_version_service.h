// Version blocks of program files, given by path.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/version_block.h"

namespace platform::fake {

class FakeVersionService final : public VersionService {
 public:
  std::optional<std::vector<std::uint8_t>> ReadVersionBlock(
      const std::u16string& path) const override;

  void SetVersionBlock(const std::u16string& path, std::vector<std::uint8_t> block) {
    m_blocks[path] = std::move(block);
  }
  // A block with one string table under `translation`, which is also the
  // only entry of the translation list.
  void SetVersionStrings(const std::u16string& path,
                         std::vector<std::pair<std::u16string, std::u16string>> strings,
                         VersionTranslation translation = {0x0409, 0x04B0});
  void RemoveVersionBlock(const std::u16string& path) { m_blocks.erase(path); }

 private:
  std::map<std::u16string, std::vector<std::uint8_t>> m_blocks;
};

}  // namespace platform::fake
