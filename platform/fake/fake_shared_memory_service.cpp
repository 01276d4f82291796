/*
 * Imitates shared memory between program copies within one process. Instance blocks opened from
 * the service share one store, whose held flag tells the first opener from later ones, while a
 * mapping gets its own copy of a named record. The store is reference-counted, so a block can
 * outlive the service.
 */
#include "platform/fake/fake_shared_memory_service.h"

#include <algorithm>
#include <utility>

namespace platform::fake {
namespace {

class Block final : public SharedInstanceBlock {
 public:
  Block(std::shared_ptr<FakeSharedMemoryService::InstanceStore> store, std::size_t size, bool holds)
      : m_store(std::move(store)), m_size(size), m_holds(holds) {}
  ~Block() override {
    // Only the holder clears the flag; a later copy closing its block must not release the first
    // one's claim.
    if (m_holds) m_store->held = false;
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // Points into the shared vector, so opening a larger block can move the bytes and invalidate a
  // pointer taken earlier.
  std::uint8_t* Data() override { return m_store->bytes.data(); }
  std::size_t Size() const override { return m_size; }
  // Settled when the block is opened; it does not change when the holder goes away.
  bool HeldByAnotherCopy() const override { return !m_holds; }

 private:
  std::shared_ptr<FakeSharedMemoryService::InstanceStore> m_store;
  std::size_t m_size;
  bool m_holds;
};

// A snapshot of the record taken when it was opened, like the real service.
class Mapping final : public SharedMapping {
 public:
  Mapping(std::vector<std::uint8_t> bytes, bool mapFails)
      : m_bytes(std::move(bytes)), m_mapFails(mapFails) {}
  const std::uint8_t* Map(std::size_t bytes, std::size_t* mappedBytes) override {
    if (mappedBytes != nullptr) *mappedBytes = 0;
    if (m_mapFails || m_bytes.empty() || bytes == 0) return nullptr;
    // Asking for 100 bytes of a 64-byte record reports 64.
    if (mappedBytes != nullptr) *mappedBytes = std::min(bytes, m_bytes.size());
    return m_bytes.data();
  }

 private:
  std::vector<std::uint8_t> m_bytes;
  bool m_mapFails;
};

}  // namespace

std::unique_ptr<SharedInstanceBlock> FakeSharedMemoryService::OpenInstanceBlock(std::size_t bytes) {
  if (m_instanceBlockFails || bytes == 0) return nullptr;
  std::vector<std::uint8_t>& shared = InstanceBlock(bytes);
  const bool holds = !m_instanceBlock->held;
  // Only a new holder zeroes the bytes; a second opener must see what the first has written.
  if (holds) {
    m_instanceBlock->held = true;
    std::fill(shared.begin(), shared.end(), 0);
  }
  return std::make_unique<Block>(m_instanceBlock, bytes, holds);
}

std::unique_ptr<SharedMapping> FakeSharedMemoryService::OpenMapping(const std::u16string& name) {
  m_opened.push_back(name);
  const auto it = m_mappings.find(name);
  if (it == m_mappings.end()) return nullptr;
  return std::make_unique<Mapping>(it->second, m_mapFails);
}

std::vector<std::uint8_t>& FakeSharedMemoryService::InstanceBlock(std::size_t bytes) {
  // The store never shrinks here, so a smaller request leaves the blocks already open their full
  // size.
  if (m_instanceBlock->bytes.size() < bytes) m_instanceBlock->bytes.resize(bytes, 0);
  return m_instanceBlock->bytes;
}

}  // namespace platform::fake
