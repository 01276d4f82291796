// Version blocks embedded in program files, and queries on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

}  // namespace platform
