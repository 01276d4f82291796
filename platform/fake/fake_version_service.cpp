/*
 * Serves version blocks from a map keyed by the exact path string: a path without an entry gives
 * nullopt, and a found block is returned as a copy.
 */
#include "platform/fake/fake_version_service.h"

namespace platform::fake {

std::optional<std::vector<std::uint8_t>> FakeVersionService::ReadVersionBlock(
    const std::u16string& path) const {
  const auto it = m_blocks.find(path);
  if (it == m_blocks.end()) return std::nullopt;
  return it->second;
}

void FakeVersionService::SetVersionStrings(
    const std::u16string& path, std::vector<std::pair<std::u16string, std::u16string>> strings,
    VersionTranslation translation) {
  m_blocks[path] = BuildVersionBlock({translation}, {{translation, std::move(strings)}});
}

}  // namespace platform::fake
