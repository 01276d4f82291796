/*
 * Drives the timer queue with made-up clock values in milliseconds, so no test has to wait. Set
 * takes window, id, interval and the present time; TakeDue hands out the keys due at a given time
 * and schedules them again; MillisecondsToNext tells a loop how long it may sleep, with -1 when no
 * timer is set.
 */
#include "platform/linux/timer_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::x11 {
namespace {

using Key = TimerQueue::Key;

TEST(TimerQueue, TimersComeDueOneIntervalApartInWindowAndIdOrder) {
  TimerQueue timers;
  // The timers are set out of order, so the lists below come out right only if sorted by window
  // and then id.
  timers.Set(2, 7, 30, 1000);
  timers.Set(1, 9, 10, 1000);
  timers.Set(1, 3, 10, 1000);
  EXPECT_TRUE(timers.TakeDue(1009).empty());
  EXPECT_EQ(timers.TakeDue(1010), (std::vector<Key>{{1, 3}, {1, 9}}));
  EXPECT_TRUE(timers.TakeDue(1010).empty());  // taken once, due again at 1020
  EXPECT_EQ(timers.TakeDue(1030), (std::vector<Key>{{1, 3}, {1, 9}, {2, 7}}));
}

TEST(TimerQueue, ALateLoopGetsOneTickAndTheNextIntervalFromThen) {
  TimerQueue timers;
  timers.Set(1, 1, 10, 0);
  EXPECT_EQ(timers.TakeDue(95), (std::vector<Key>{{1, 1}}));  // nine ticks missed: one
  // The timer was taken at 95, so it is due at 95 + 10 = 105 and not at 100, where its old rhythm
  // would have put it.
  EXPECT_TRUE(timers.TakeDue(104).empty());
  EXPECT_EQ(timers.TakeDue(105), (std::vector<Key>{{1, 1}}));
}

TEST(TimerQueue, SettingAgainRestartsAndAZeroIntervalIsOneMillisecond) {
  TimerQueue timers;
  timers.Set(1, 1, 10, 0);
  timers.Set(1, 1, 50, 8);
  // The second Set replaced the due time 10 with 8 + 50 = 58.
  EXPECT_TRUE(timers.TakeDue(20).empty());
  EXPECT_EQ(timers.TakeDue(58), (std::vector<Key>{{1, 1}}));
  timers.Set(1, 2, 0, 100);
  EXPECT_EQ(timers.MillisecondsToNext(100), 1);
  EXPECT_EQ(timers.TakeDue(101), (std::vector<Key>{{1, 2}}));
}

TEST(TimerQueue, KilledTimersAreGoneOneByOneOrWithTheirWindow) {
  TimerQueue timers;
  timers.Set(1, 1, 10, 0);
  timers.Set(1, 2, 10, 0);
  timers.Set(2, 1, 10, 0);
  EXPECT_TRUE(timers.Kill(1, 2));
  EXPECT_FALSE(timers.Kill(1, 2));
  EXPECT_FALSE(timers.Kill(3, 1));
  EXPECT_EQ(timers.TakeDue(10), (std::vector<Key>{{1, 1}, {2, 1}}));
  timers.KillAllOf(1);
  EXPECT_EQ(timers.TakeDue(20), (std::vector<Key>{{2, 1}}));
  timers.KillAllOf(2);
  EXPECT_TRUE(timers.TakeDue(1000).empty());
  EXPECT_EQ(timers.MillisecondsToNext(1000), -1);
}

TEST(TimerQueue, SleepLastsUntilTheNextTimerAtLeastOneMillisecondAtMostADay) {
  TimerQueue timers;
  EXPECT_EQ(timers.MillisecondsToNext(0), -1);
  timers.Set(1, 1, 40, 0);
  timers.Set(1, 2, 25, 0);
  EXPECT_EQ(timers.MillisecondsToNext(0), 25);
  EXPECT_EQ(timers.MillisecondsToNext(20), 5);
  EXPECT_EQ(timers.MillisecondsToNext(25), 1);  // due now
  EXPECT_EQ(timers.MillisecondsToNext(500), 1);  // overdue
  TimerQueue slow;
  slow.Set(1, 1, 0xFFFFFFFFu, 0);
  // The interval is almost 50 days and does not fit a signed 32-bit int, so the answer is capped.
  EXPECT_EQ(slow.MillisecondsToNext(0), 24 * 3600 * 1000);
}

}  // namespace
}  // namespace platform::x11
