// Shared memory in the test's hands: the instance block as bytes another
// copy of the program may already have written, and named records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/shared_memory.h"

namespace platform::fake {

class FakeSharedMemoryService final : public SharedMemoryService {
 public:
  // The bytes every copy's instance block shows, and whether a copy holds
  // it now; they outlive the blocks.
  struct InstanceStore {
    std::vector<std::uint8_t> bytes;
    bool held = false;
  };

  FakeSharedMemoryService() : m_instanceBlock(std::make_shared<InstanceStore>()) {}

  // Every block opened shares the same bytes; the first one opened while no
  // block is held holds it until it is destroyed, and finds its bytes
  // zeroed. The test plays the other copies of the program.
  std::unique_ptr<SharedInstanceBlock> OpenInstanceBlock(std::size_t bytes) override;
  // Names match exactly as given to SetMapping.
  std::unique_ptr<SharedMapping> OpenMapping(const std::u16string& name) override;

  // Two fake processes of the same program share the block when one uses
  // the other's store.
  std::shared_ptr<InstanceStore> InstanceBlockStore() const { return m_instanceBlock; }
  void UseInstanceBlockStore(std::shared_ptr<InstanceStore> store) {
    m_instanceBlock = std::move(store);
  }
  // The instance block's bytes, grown with zeros to at least `bytes`.
  std::vector<std::uint8_t>& InstanceBlock(std::size_t bytes = 0);
  void SetInstanceBlockFails(bool fails) { m_instanceBlockFails = fails; }

  void SetMapping(const std::u16string& name, std::vector<std::uint8_t> bytes) {
    m_mappings[name] = std::move(bytes);
  }
  void RemoveMapping(const std::u16string& name) { m_mappings.erase(name); }
  // The object opens but no view of it can be made.
  void SetMapFails(bool fails) { m_mapFails = fails; }
  // Names asked for, in order, found or not.
  const std::vector<std::u16string>& OpenedMappings() const { return m_opened; }

 private:
  std::shared_ptr<InstanceStore> m_instanceBlock;
  bool m_instanceBlockFails = false;
  std::map<std::u16string, std::vector<std::uint8_t>> m_mappings;
  bool m_mapFails = false;
  std::vector<std::u16string> m_opened;
};

}  // namespace platform::fake
