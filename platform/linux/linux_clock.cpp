/*
 * Suspends the calling thread and reads a monotonic clock, both in milliseconds.
 */
#include "platform/linux/linux_clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

void LinuxClock::Sleep(std::uint32_t milliseconds) {
  // 1500 becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a whole second or
  // more.
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal cuts the wait short; sleep the rest.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

std::uint64_t LinuxClock::NowMilliseconds() const {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace platform
