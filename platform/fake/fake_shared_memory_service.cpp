#include "platform/fake/fake_shared_memory_service.h"

#include <algorithm>
#include <utility>

namespace platform::fake {
namespace {

class Block final : public SharedBlock {
 public:
  Block(std::shared_ptr<std::vector<std::uint8_t>> bytes, std::size_t size)
      : m_bytes(std::move(bytes)), m_size(size) {}
  std::uint8_t* Data() override { return m_bytes->data(); }
  std::size_t Size() const override { return m_size; }

 private:
  std::shared_ptr<std::vector<std::uint8_t>> m_bytes;
  std::size_t m_size;
};

// A snapshot of the record taken when it was opened, like the real service.
class Mapping final : public SharedMapping {
 public:
  Mapping(std::vector<std::uint8_t> bytes, bool mapFails)
      : m_bytes(std::move(bytes)), m_mapFails(mapFails) {}
  const std::uint8_t* Map(std::size_t bytes, std::size_t* mappedBytes) override {
    if (mappedBytes != nullptr) *mappedBytes = 0;
    if (m_mapFails || m_bytes.empty() || bytes == 0) return nullptr;
    if (mappedBytes != nullptr) *mappedBytes = std::min(bytes, m_bytes.size());
    return m_bytes.data();
  }

 private:
  std::vector<std::uint8_t> m_bytes;
  bool m_mapFails;
};

}  // namespace

std::unique_ptr<SharedBlock> FakeSharedMemoryService::OpenInstanceBlock(std::size_t bytes) {
  if (m_instanceBlockFails || bytes == 0) return nullptr;
  InstanceBlock(bytes);
  return std::make_unique<Block>(m_instanceBlock, bytes);
}

std::unique_ptr<SharedMapping> FakeSharedMemoryService::OpenMapping(const std::u16string& name) {
  m_opened.push_back(name);
  const auto it = m_mappings.find(name);
  if (it == m_mappings.end()) return nullptr;
  return std::make_unique<Mapping>(it->second, m_mapFails);
}

std::vector<std::uint8_t>& FakeSharedMemoryService::InstanceBlock(std::size_t bytes) {
  if (m_instanceBlock->size() < bytes) m_instanceBlock->resize(bytes, 0);
  return *m_instanceBlock;
}

}  // namespace platform::fake
