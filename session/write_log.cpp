/*
 * Brackets a camera write with announcer and recorder calls; the token from Before belongs to the
 * After of the same write.
 */
#include "session/write_log.h"

namespace session {

std::uint64_t WriteLog::Before(std::u16string_view deviceId, const profiles::LastSetting& setting) {
  return m_announcer != nullptr ? m_announcer->Begin(deviceId, setting) : 0;
}

void WriteLog::After(std::uint64_t token, std::u16string_view deviceId, const profiles::LastSetting& setting,
                     camera::Status status) {
  const bool succeeded = camera::Succeeded(status);
  // Failed writes are reported too, so that each Begin gets its End.
  if (m_announcer != nullptr) m_announcer->End(token, deviceId, setting, succeeded);
  if (succeeded && m_recorder != nullptr) m_recorder->Record(deviceId, setting);
}

void WriteLog::Keep(std::u16string_view deviceId, const std::vector<profiles::LastSetting>& settings) {
  if (m_recorder != nullptr) m_recorder->Record(deviceId, settings);
}

}  // namespace session
