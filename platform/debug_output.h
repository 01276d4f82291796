// Diagnostic lines for developers; never shown to the user.
#pragma once

#include <string_view>

namespace platform {

class DebugOutput {
 public:
  virtual ~DebugOutput() = default;
  virtual void Write(std::u16string_view line) = 0;
};

}  // namespace platform
