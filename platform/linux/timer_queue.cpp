/*
 * Keeps timers by window and id. The caller passes in the time in milliseconds, waits as long as
 * MillisecondsToNext says and then collects the expired keys with TakeDue.
 */
#include "platform/linux/timer_queue.h"

#include <algorithm>
#include <limits>

namespace platform::x11 {

void TimerQueue::Set(NativeWindow window, std::uintptr_t id, std::uint32_t milliseconds,
                     std::uint64_t now) {
  const std::uint32_t interval = std::max<std::uint32_t>(milliseconds, 1);
  // Setting an existing key replaces its interval and starts it afresh.
  m_timers[{window, id}] = {interval, now + interval};
}

bool TimerQueue::Kill(NativeWindow window, std::uintptr_t id) {
  return m_timers.erase({window, id}) > 0;
}

void TimerQueue::KillAllOf(NativeWindow window) {
  std::erase_if(m_timers, [window](const auto& entry) { return entry.first.first == window; });
}

std::vector<TimerQueue::Key> TimerQueue::TakeDue(std::uint64_t now) {
  std::vector<Key> due;
  for (auto& [key, timer] : m_timers) {
    if (timer.due <= now) {
      // Counted from now, so missed periods are not made up: interval 10, due at 100 and taken at
      // 135, is next due at 145.
      timer.due = now + timer.interval;
      due.push_back(key);
    }
  }
  return due;
}

int TimerQueue::MillisecondsToNext(std::uint64_t now) const {
  if (m_timers.empty()) {
    return -1;
  }
  std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
  for (const auto& entry : m_timers) {
    next = std::min(next, entry.second.due);
  }
  // An overdue timer gives 1, not 0.
  const std::uint64_t wait = next > now ? next - now : 1;
  // The cap of one day, 86,400,000, keeps the value within an int.
  return static_cast<int>(std::min<std::uint64_t>(wait, 24ull * 3600 * 1000));
}

}  // namespace platform::x11
