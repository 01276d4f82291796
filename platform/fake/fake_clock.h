// A clock that moves only when told to; Sleep returns at once. A session's
// threads sleep and read it while the test's thread moves it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace platform::fake {

class FakeClock final : public Clock {
 public:
  // Sleeping moves the clock on by the time asked for and is recorded.
  void Sleep(std::uint32_t milliseconds) override {
    {
      const std::lock_guard lock(m_mutex);
      m_sleeps.push_back(milliseconds);
    }
    m_now += milliseconds;
  }
  std::uint64_t NowMilliseconds() const override { return m_now; }

  void Advance(std::uint64_t milliseconds) { m_now += milliseconds; }
  std::vector<std::uint32_t> Sleeps() const {
    const std::lock_guard lock(m_mutex);
    return m_sleeps;
  }

 private:
  std::atomic<std::uint64_t> m_now{0};
  mutable std::mutex m_mutex;
  std::vector<std::uint32_t> m_sleeps;
};

}  // namespace platform::fake
