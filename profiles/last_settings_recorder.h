// Writes what this program sets on cameras into the last settings, off the
// caller's thread: a drag of many values writes the file at most once per
// interval (the first change at once, the latest one last), and nothing is
// written while nothing changes. The thread sleeps without a timeout while
// nothing is pending.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "profiles/last_settings.h"

namespace profiles {

// When the next write may be made: pure arithmetic on a monotonic clock.
class WriteSchedule {
 public:
  explicit WriteSchedule(std::uint64_t intervalMs) : m_interval(intervalMs) {}

  void Changed(std::uint64_t now) {
    if (!m_pendingSince) m_pendingSince = now;
  }
  // None while nothing is pending.
  std::optional<std::uint64_t> Due() const;
  void Written(std::uint64_t now) {
    m_lastWrite = now;
    m_pendingSince.reset();
  }

 private:
  std::uint64_t m_interval;
  std::optional<std::uint64_t> m_pendingSince;
  std::optional<std::uint64_t> m_lastWrite;
};

class LastSettingsRecorder {
 public:
  static constexpr std::uint32_t kDefaultIntervalMs = 1000;

  // The services (and its clock) must outlive the recorder.
  explicit LastSettingsRecorder(const platform::Platform& services,
                                std::uint32_t intervalMs = kDefaultIntervalMs);
  // Writes what is still pending, then stops the thread.
  ~LastSettingsRecorder();
  LastSettingsRecorder(const LastSettingsRecorder&) = delete;
  LastSettingsRecorder& operator=(const LastSettingsRecorder&) = delete;

  // From any thread; returns at once.
  void Record(std::u16string_view deviceId, const LastSetting& setting);
  void Record(std::u16string_view deviceId, const std::vector<LastSetting>& settings);
  // Writes what is pending now and waits for it; false when the file could
  // not be written (what was pending stays pending).
  bool Flush();

  struct Counters {
    std::uint64_t recorded = 0;  // settings recorded
    std::uint64_t writes = 0;    // updates of the file (unchanged bytes are not written)
    std::uint64_t failures = 0;
  };
  Counters GetCounters();

 private:
  struct Pending {
    std::u16string deviceId;
    std::vector<LastSetting> settings;
  };
  std::uint64_t Now() const;
  bool WriteLocked(std::unique_lock<std::mutex>& lock);
  void Run();

  const platform::Platform m_services;
  WriteSchedule m_schedule;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_written;
  std::vector<Pending> m_pending;
  bool m_writing = false;
  bool m_stop = false;
  Counters m_counters;
  std::thread m_thread;
};

}  // namespace profiles
