// One copy of the program per user: the running-copy test and the block in
// which the first copy publishes its main window for later copies.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/platform.h"

namespace app {

// True when another process of the current user runs a program file with the
// same bare name as ours (letter case ignored).
bool IsAnotherInstanceRunning(const platform::Platform& services);

// The block every copy of the program file shares; only its first 32-bit word
// is used: the first copy's main window.
class InstanceBlock {
 public:
  static constexpr std::size_t Bytes = 260;

  explicit InstanceBlock(std::unique_ptr<platform::SharedBlock> block);

  static InstanceBlock Open(const platform::Platform& services);

  bool IsOpen() const { return m_block != nullptr; }
  platform::NativeWindow MainWindow() const;
  void PublishMainWindow(platform::NativeWindow window);

 private:
  std::unique_ptr<platform::SharedBlock> m_block;
};

}  // namespace app
