// Version blocks read once per program file and kept for the process: the
// program reads its own block for every profile operation (the folder's
// name comes from it), and the version of a running program does not
// change when its file is replaced under it.
#pragma once

#include <map>
#include <mutex>

#include "platform/version_block.h"

namespace platform {

class CachedVersionService final : public VersionService {
 public:
  // `source` reads the blocks and must outlive this service.
  explicit CachedVersionService(const VersionService& source) : m_source(source) {}

  // Safe from any thread: profile operations run on more than one.
  std::optional<std::vector<std::uint8_t>> ReadVersionBlock(const std::u16string& path) const override;

 private:
  const VersionService& m_source;
  mutable std::mutex m_mutex;
  mutable std::map<std::u16string, std::optional<std::vector<std::uint8_t>>> m_blocks;
};

}  // namespace platform
