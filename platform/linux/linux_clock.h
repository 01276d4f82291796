// Waiting and monotonic time on the system clock.
#pragma once

#include "platform/clock.h"

namespace platform {

class LinuxClock final : public Clock {
 public:
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t NowMilliseconds() const override;
};

}  // namespace platform
