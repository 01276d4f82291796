#include "platform/cached_version_service.h"

namespace platform {

std::optional<std::vector<std::uint8_t>> CachedVersionService::ReadVersionBlock(const std::u16string& path) const {
  const std::lock_guard lock(m_mutex);
  const auto known = m_blocks.find(path);
  if (known != m_blocks.end()) return known->second;
  // A file without a block is remembered too: it will not grow one.
  return m_blocks.emplace(path, m_source.ReadVersionBlock(path)).first->second;
}

}  // namespace platform
