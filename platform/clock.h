// Waiting, behind a seam so that tests do not sleep.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  virtual std::uint64_t NowMilliseconds() const = 0;  // monotonic
};

}  // namespace platform
