// Every write this program makes to a camera, as it is made: told to the
// user's keeper just before and just after (so the keeper knows the change
// it then sees as this program's own), and kept in the last settings once
// it succeeded.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "camera/capture_device.h"
#include "profiles/last_settings.h"
#include "profiles/last_settings_recorder.h"
#include "profiles/own_writes.h"

namespace session {

class WriteLog {
 public:
  // Either may be null. Both must outlive the log.
  WriteLog(profiles::OwnWriteAnnouncer* announcer, profiles::LastSettingsRecorder* recorder)
      : m_announcer(announcer), m_recorder(recorder) {}

  std::uint64_t Before(std::u16string_view deviceId, const profiles::LastSetting& setting);
  void After(std::uint64_t token, std::u16string_view deviceId, const profiles::LastSetting& setting,
             camera::Status status);
  // Settings that become the last ones without a write (a profile saved).
  void Keep(std::u16string_view deviceId, const std::vector<profiles::LastSetting>& settings);

 private:
  profiles::OwnWriteAnnouncer* m_announcer;
  profiles::LastSettingsRecorder* m_recorder;
};

// Runs `write` between the log's two calls; without a log, just runs it.
template <typename Write>
camera::Status LoggedWrite(WriteLog* log, std::u16string_view deviceId, const profiles::LastSetting& setting,
                           Write&& write) {
  if (log == nullptr || deviceId.empty()) return write();
  const std::uint64_t token = log->Before(deviceId, setting);
  const camera::Status status = write();
  log->After(token, deviceId, setting, status);
  return status;
}

}  // namespace session
