// The running program file and process.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class ProcessService {
 public:
  virtual ~ProcessService() = default;

  // Full path of the running program file; empty when unknown.
  virtual std::u16string ModuleFileName() const = 0;
  virtual std::uint32_t CurrentProcessId() const = 0;
};

}  // namespace platform
