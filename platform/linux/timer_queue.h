// The timers of a message loop: each window's timers by id, which of them are
// due at a given time and how long the loop may sleep until the next one.
// Time is passed in (milliseconds on a monotonic clock), so the queue runs
// without a display or a clock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace platform::x11 {

class TimerQueue {
 public:
  using Key = std::pair<NativeWindow, std::uintptr_t>;  // window, timer id

  // Starts or restarts a timer, first due one interval after `now`; an
  // interval of 0 counts as 1 ms.
  void Set(NativeWindow window, std::uintptr_t id, std::uint32_t milliseconds, std::uint64_t now);
  bool Kill(NativeWindow window, std::uintptr_t id);
  void KillAllOf(NativeWindow window);

  // The timers due at `now`, in window and id order, each due again one
  // interval after `now`: ticks a late loop missed merge into one.
  std::vector<Key> TakeDue(std::uint64_t now);

  // How long the loop may sleep: -1 without timers, otherwise the time to the
  // next due one, at least 1 ms (an overdue one) and at most a day.
  int MillisecondsToNext(std::uint64_t now) const;

 private:
  struct Timer {
    std::uint32_t interval = 1;
    std::uint64_t due = 0;
  };
  std::map<Key, Timer> m_timers;
};

}  // namespace platform::x11
