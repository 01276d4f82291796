// One copy of the program per user: the block in which the first copy
// publishes its main window for later copies, and which only one copy can
// hold at a time.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/platform.h"

namespace app {

// The block every copy of the program file shares; only its first 32-bit word
// is used: the first copy's main window. The copy whose block holds it is the
// first copy, for as long as the block is open.
class InstanceBlock {
 public:
  static constexpr std::size_t Bytes = 260;

  explicit InstanceBlock(std::unique_ptr<platform::SharedInstanceBlock> block);

  static InstanceBlock Open(const platform::Platform& services);

  bool IsOpen() const { return m_block != nullptr; }
  // True when another copy held the block as this one opened it. A block
  // that could not be opened says no: without it the copy runs.
  bool HeldByAnotherCopy() const;
  platform::NativeWindow MainWindow() const;
  void PublishMainWindow(platform::NativeWindow window);

 private:
  std::unique_ptr<platform::SharedInstanceBlock> m_block;
};

// True when another copy of the program of the current user runs: one whose
// program file has the same bare name, letter case ignored, holds the block.
bool IsAnotherInstanceRunning(const InstanceBlock& block);

}  // namespace app
