// A clock that moves only when told to; Sleep returns at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace platform::fake {

class FakeClock final : public Clock {
 public:
  // Sleeping moves the clock on by the time asked for and is recorded.
  void Sleep(std::uint32_t milliseconds) override {
    m_sleeps.push_back(milliseconds);
    m_now += milliseconds;
  }
  std::uint64_t NowMilliseconds() const override { return m_now; }

  void Advance(std::uint64_t milliseconds) { m_now += milliseconds; }
  const std::vector<std::uint32_t>& Sleeps() const { return m_sleeps; }

 private:
  std::uint64_t m_now = 0;
  std::vector<std::uint32_t> m_sleeps;
};

}  // namespace platform::fake
