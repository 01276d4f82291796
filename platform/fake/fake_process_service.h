// The running program as the test describes it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/process.h"

namespace platform::fake {

class FakeProcessService final : public ProcessService {
 public:
  std::u16string ModuleFileName() const override { return m_moduleFileName; }
  std::uint32_t CurrentProcessId() const override { return m_pid; }

  // An empty path stands for a program path that cannot be had.
  void SetModuleFileName(std::u16string path) { m_moduleFileName = std::move(path); }
  void SetCurrentProcessId(std::uint32_t pid) { m_pid = pid; }

 private:
  std::u16string m_moduleFileName = u"/usr/bin/viveduza-property";
  std::uint32_t m_pid = 4242;
};

}  // namespace platform::fake
