// Debug output that keeps every line for the test to read; lines may come
// from a session's threads while the test's thread reads them.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_output.h"

namespace platform::fake {

class FakeDebugOutput final : public DebugOutput {
 public:
  void Write(std::u16string_view line) override {
    const std::lock_guard lock(m_mutex);
    m_lines.emplace_back(line);
  }

  std::vector<std::u16string> Lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
  }
  void Clear() {
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::u16string> m_lines;
};

}  // namespace platform::fake
