/*
 * Keeps the first copy's window id in the first word of a shared block. A missing block is an
 * ordinary state: it reads as not held and as window 0, and publishing to it does nothing.
 */
#include "app/single_instance.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace app {

InstanceBlock::InstanceBlock(std::unique_ptr<platform::SharedInstanceBlock> block)
    : m_block(std::move(block)) {
  // Drops a block with no memory or less than one word, so the memcpy calls below need just a null
  // check.
  if (m_block != nullptr && (m_block->Data() == nullptr || m_block->Size() < sizeof(std::uint32_t)))
    m_block.reset();
}

InstanceBlock InstanceBlock::Open(const platform::Platform& services) {
  if (services.sharedMemory == nullptr) return InstanceBlock(nullptr);
  return InstanceBlock(services.sharedMemory->OpenInstanceBlock(Bytes));
}

bool InstanceBlock::HeldByAnotherCopy() const {
  return m_block != nullptr && m_block->HeldByAnotherCopy();
}

platform::NativeWindow InstanceBlock::MainWindow() const {
  if (m_block == nullptr) return 0;
  std::uint32_t word = 0;
  std::memcpy(&word, m_block->Data(), sizeof word);
  return word;
}

void InstanceBlock::PublishMainWindow(platform::NativeWindow window) {
  // A later copy must not overwrite the first copy's window.
  if (m_block == nullptr || m_block->HeldByAnotherCopy()) return;
  // X11 window ids fit in 29 bits, so the one word the block keeps holds them.
  const auto word = static_cast<std::uint32_t>(window);
  std::memcpy(m_block->Data(), &word, sizeof word);
}

bool IsAnotherInstanceRunning(const InstanceBlock& block) { return block.HeldByAnotherCopy(); }

}  // namespace app
