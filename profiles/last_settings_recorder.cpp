/*
 * Collects settings from any thread and writes them to the last settings file on a thread of its
 * own. Record merges them into the pending list and wakes Run, which waits until WriteSchedule
 * says a write is due and then calls WriteLocked; Flush calls it directly without waiting for the
 * interval. One mutex guards the pending list, the schedule, the flags and the counters, but is
 * released during the file work. `m_writing` keeps Run and Flush from writing at the same time.
 */
#include "profiles/last_settings_recorder.h"

#include <algorithm>
#include <chrono>

#include "platform/text.h"
#include "profiles/camera_profile.h"

namespace profiles {
namespace {

// The newest value replaces an older one for the same key, so a long drag of one control leaves a
// single pending entry.
void Merge(std::vector<LastSetting>& into, const LastSetting& setting) {
  const auto found =
      std::find_if(into.begin(), into.end(), [&](const LastSetting& s) { return s.key == setting.key; });
  if (found != into.end()) {
    *found = setting;
  } else {
    into.push_back(setting);
  }
}

}  // namespace

std::optional<std::uint64_t> WriteSchedule::Due() const {
  if (!m_pendingSince) return std::nullopt;
  if (!m_lastWrite) return *m_pendingSince;
  // With an interval of 1000 and a last write at 5000, a change at 5200 is due at 6000 and one at
  // 7000 is due at once.
  return std::max(*m_pendingSince, *m_lastWrite + m_interval);
}

LastSettingsRecorder::LastSettingsRecorder(const platform::Platform& services, std::uint32_t intervalMs)
    : m_services(services), m_schedule(intervalMs) {
  // Started in the body, when every other member is ready for Run to use.
  m_thread = std::thread([this] { Run(); });
}

LastSettingsRecorder::~LastSettingsRecorder() {
  {
    // The flag is set under the mutex so that Run cannot check it, miss the change and then sleep
    // through the notification.
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

std::uint64_t LastSettingsRecorder::Now() const {
  if (m_services.clock != nullptr) return m_services.clock->NowMilliseconds();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void LastSettingsRecorder::Record(std::u16string_view deviceId, const LastSetting& setting) {
  Record(deviceId, std::vector<LastSetting>{setting});
}

void LastSettingsRecorder::Record(std::u16string_view deviceId, const std::vector<LastSetting>& settings) {
  // A camera without an identifier would be refused by LastSettings::Set later, so it is not
  // queued at all.
  if (ToDevVidPid(deviceId).empty() || settings.empty()) return;
  {
    const std::lock_guard lock(m_mutex);
    auto camera = std::find_if(m_pending.begin(), m_pending.end(),
                               [&](const Pending& p) { return platform::EqualsNoCase(p.deviceId, deviceId); });
    if (camera == m_pending.end()) {
      m_pending.push_back(Pending{std::u16string(deviceId), {}});
      camera = m_pending.end() - 1;
    }
    for (const LastSetting& setting : settings) {
      if (!IsLastSettingKey(setting.key)) continue;
      Merge(camera->settings, setting);
      ++m_counters.recorded;
    }
    // The schedule keeps the time of the first pending change, so a steady stream of changes
    // cannot put the write off.
    m_schedule.Changed(Now());
  }
  m_wake.notify_all();
}

// Called with the mutex held and `m_writing` false, and returns with the mutex held again. Callers
// must look at the shared state afresh afterwards, since Record can run in between.
bool LastSettingsRecorder::WriteLocked(std::unique_lock<std::mutex>& lock) {
  std::vector<Pending> taken;
  // Record goes on filling the emptied list while the taken one is written without the mutex.
  taken.swap(m_pending);
  m_writing = true;
  lock.unlock();
  const bool written = UpdateLastSettings(m_services, [&](LastSettings& file) {
    for (const Pending& camera : taken) {
      for (const LastSetting& setting : camera.settings) file.Set(camera.deviceId, setting);
    }
  });
  lock.lock();
  m_writing = false;
  ++(written ? m_counters.writes : m_counters.failures);
  if (!written) {
    // Kept for the next try; what was recorded meanwhile is newer.
    for (Pending& camera : m_pending) {
      auto older = std::find_if(taken.begin(), taken.end(),
                                [&](const Pending& p) { return platform::EqualsNoCase(p.deviceId, camera.deviceId); });
      if (older == taken.end()) {
        taken.push_back(std::move(camera));
        continue;
      }
      for (const LastSetting& setting : camera.settings) Merge(older->settings, setting);
    }
    // `taken` now holds the older settings with the newer ones merged over them, and becomes the
    // pending list again.
    m_pending.swap(taken);
  }
  // Done after a failure too: it clears the due time, so Run sleeps until the next Record although
  // settings are still pending.
  m_schedule.Written(Now());
  // What came meanwhile is written in its turn; after a failure the next
  // change tries again, so a file that cannot be written costs no wake-ups.
  if (written && !m_pending.empty()) m_schedule.Changed(Now());
  m_written.notify_all();
  return written;
}

bool LastSettingsRecorder::Flush() {
  std::unique_lock lock(m_mutex);
  // A write already under way may hold settings recorded before this call, so its end is awaited.
  // If it failed, they are pending again and are tried once more here.
  m_written.wait(lock, [this] { return !m_writing; });
  if (m_pending.empty()) return true;
  return WriteLocked(lock);
}

LastSettingsRecorder::Counters LastSettingsRecorder::GetCounters() {
  const std::lock_guard lock(m_mutex);
  return m_counters;
}

// Every wait is followed by a new look at the whole state, so an early or needless wake-up does no
// harm.
void LastSettingsRecorder::Run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    // Flush is writing on another thread and has released the mutex.
    if (m_writing) {
      m_written.wait(lock);
      continue;
    }
    const std::optional<std::uint64_t> due = m_schedule.Due();
    if (!due || m_pending.empty()) {
      if (m_stop) return;
      // Nothing pending: no timeout, no wake-up.
      m_wake.wait(lock);
      continue;
    }
    const std::uint64_t now = Now();
    // When stopping, the rest of the interval is not waited for.
    if (!m_stop && now < *due) {
      m_wake.wait_for(lock, std::chrono::milliseconds(*due - now));
      continue;
    }
    // A file that cannot be written at the end is given up rather than retried forever.
    if (!WriteLocked(lock) && m_stop) return;
  }
}

}  // namespace profiles
