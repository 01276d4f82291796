// Debug output that keeps every line for the test to read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"

namespace platform::fake {

class FakeDebugOutput final : public DebugOutput {
 public:
  void Write(std::u16string_view line) override { m_lines.emplace_back(line); }

  const std::vector<std::u16string>& Lines() const { return m_lines; }
  void Clear() { m_lines.clear(); }

 private:
  std::vector<std::u16string> m_lines;
};

}  // namespace platform::fake
