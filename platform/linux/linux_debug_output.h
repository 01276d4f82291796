// Debug lines on standard error, one write per line so that lines of
// several writers do not interleave.
#pragma once

#include "platform/debug_output.h"

namespace platform {

class LinuxDebugOutput final : public DebugOutput {
 public:
  void Write(std::u16string_view line) override;
};

}  // namespace platform
