// This program's writes to a camera, told to the user's keeper as they are
// made: a notice just before each write and one when it is done. The
// keeper's own handle on the camera sees the write only as a change some
// other handle made; the notices, read before it decides what such a
// change was, tell it that the change was this program's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/notice_channel.h"
#include "profiles/last_settings.h"

namespace profiles {

inline constexpr std::size_t MaxNoticeBytes = 512;

struct OwnWriteNotice {
  enum class Phase { Begin, End };
  Phase phase = Phase::Begin;
  std::uint64_t id = 0;      // pairs a write's two notices, per sender
  std::uint64_t atMs = 0;    // CLOCK_MONOTONIC, the clock of the camera's events
  std::u16string deviceId;   // in the form profiles carry it
  LastSetting setting;
  bool succeeded = false;    // End only

  bool operator==(const OwnWriteNotice&) const = default;
};

// One line of text: "VVP1 B|E ID MS KEY VALUE|auto [ok|failed] DEVICEID".
std::string EncodeNotice(const OwnWriteNotice& notice);
// Packets come from other processes: anything malformed or oversized is none.
std::optional<OwnWriteNotice> DecodeNotice(std::string_view packet);

class OwnWriteAnnouncer {
 public:
  // Both may be null: nothing is announced then. They must outlive this.
  OwnWriteAnnouncer(platform::NoticeChannel* channel, const platform::Clock* clock)
      : m_channel(channel), m_clock(clock) {}

  // Just before the write; returns the id to pass to End.
  std::uint64_t Begin(std::u16string_view deviceId, const LastSetting& setting);
  void End(std::uint64_t id, std::u16string_view deviceId, const LastSetting& setting, bool succeeded);

 private:
  void Send(OwnWriteNotice notice);

  platform::NoticeChannel* m_channel;
  const platform::Clock* m_clock;
  std::mutex m_mutex;
  std::uint64_t m_nextId = 1;
};

}  // namespace profiles
