// Version blocks read from the ELF section of any program file.
#pragma once

#include "platform/version_block.h"

namespace platform {

class LinuxVersionService final : public VersionService {
 public:
  std::optional<std::vector<std::uint8_t>> ReadVersionBlock(
      const std::u16string& path) const override;

  // A block's lengths are 16-bit, so no valid block is larger.
  static constexpr std::size_t kMaxBlockBytes = 0x10000;
};

}  // namespace platform
