/*
 * Turns notices about this program's own camera writes into one-line packets and back, and sends
 * them. OwnWriteAnnouncer numbers each write in Begin, and the caller hands that number to End, so
 * a receiver can pair the two notices. Send adds the time and encodes the notice; DecodeNotice
 * takes the words off in the same order and refuses the packet at the first one that does not fit.
 */
#include "profiles/own_writes.h"

#include <charconv>
#include <vector>

#include "profiles/camera_profile.h"
#include "profiles/ini_text.h"

namespace profiles {
namespace {

constexpr std::string_view kMagic = "VVP1";

// The number must fill the whole word, so "12x" is refused, and so is "-1" for the unsigned id and
// time.
template <typename Number>
bool ParseNumber(std::string_view text, Number& number) {
  if (text.empty() || text.front() == '+') return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The next word up to a blank; the rest stays in `text`.
std::string_view Word(std::string_view& text) {
  // At the end of the text this gives an empty word. A packet that is cut short therefore fails at
  // the next check in DecodeNotice, with no separate length test.
  const std::size_t blank = text.find(' ');
  const std::string_view word = text.substr(0, blank);
  text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  return word;
}

}  // namespace

// The beginning of write 7 at 1500 ms, setting brightness to 12, gives "VVP1 B 7 1500 brightness
// 12" and then the encoded identifier. The order of the words must match DecodeNotice.
std::string EncodeNotice(const OwnWriteNotice& notice) {
  std::string out(kMagic);
  out += notice.phase == OwnWriteNotice::Phase::Begin ? " B " : " E ";
  out += std::to_string(notice.id) + " " + std::to_string(notice.atMs) + " " + notice.setting.key + " ";
  out += notice.setting.automatic ? std::string("auto") : std::to_string(notice.setting.value);
  if (notice.phase == OwnWriteNotice::Phase::End) out += notice.succeeded ? " ok" : " failed";
  out += " " + EncodeIniText(ToDevVidPid(notice.deviceId));
  return out;
}

std::optional<OwnWriteNotice> DecodeNotice(std::string_view packet) {
  // The length is given because the set contains a zero character, at which a plain literal would
  // end.
  if (packet.size() > MaxNoticeBytes || packet.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  OwnWriteNotice notice;
  if (Word(packet) != kMagic) return std::nullopt;
  const std::string_view phase = Word(packet);
  if (phase == "B") {
    notice.phase = OwnWriteNotice::Phase::Begin;
  } else if (phase == "E") {
    notice.phase = OwnWriteNotice::Phase::End;
  } else {
    return std::nullopt;
  }
  if (!ParseNumber(Word(packet), notice.id) || !ParseNumber(Word(packet), notice.atMs)) return std::nullopt;
  notice.setting.key = std::string(Word(packet));
  if (!IsLastSettingKey(notice.setting.key)) return std::nullopt;
  const std::string_view value = Word(packet);
  if (value == "auto") {
    notice.setting.automatic = true;
  } else if (!ParseNumber(value, notice.setting.value)) {
    return std::nullopt;
  }
  // Only an End notice carries an outcome; in a Begin notice the identifier follows the value
  // directly.
  if (notice.phase == OwnWriteNotice::Phase::End) {
    const std::string_view outcome = Word(packet);
    if (outcome != "ok" && outcome != "failed") return std::nullopt;
    notice.succeeded = outcome == "ok";
  }
  // All that is left is the identifier, so it comes last and is not split at blanks.
  notice.deviceId = DecodeIniText(packet);
  if (notice.deviceId.empty() || notice.deviceId.size() >= DevVidPidUnits) return std::nullopt;
  return notice;
}

// The id is used up even if Send then drops the notice, so the caller can always pass it to End.
// The mutex covers only the counter, not the sending.
std::uint64_t OwnWriteAnnouncer::Begin(std::u16string_view deviceId, const LastSetting& setting) {
  std::uint64_t id;
  {
    const std::lock_guard lock(m_mutex);
    id = m_nextId++;
  }
  // The time 0 is a placeholder that Send replaces.
  Send(OwnWriteNotice{OwnWriteNotice::Phase::Begin, id, 0, std::u16string(deviceId), setting, false});
  return id;
}

void OwnWriteAnnouncer::End(std::uint64_t id, std::u16string_view deviceId, const LastSetting& setting,
                            bool succeeded) {
  Send(OwnWriteNotice{OwnWriteNotice::Phase::End, id, 0, std::u16string(deviceId), setting, succeeded});
}

void OwnWriteAnnouncer::Send(OwnWriteNotice notice) {
  // Without a channel, a clock, an identifier or a valid key, nothing is sent and the caller is
  // not told. A blank in a key would shift all the words after it.
  if (m_channel == nullptr || m_clock == nullptr || ToDevVidPid(notice.deviceId).empty() ||
      !IsLastSettingKey(notice.setting.key)) {
    return;
  }
  // Read as late as possible before the write and as early as possible
  // after it, so the camera's report falls between the two.
  notice.atMs = m_clock->NowMilliseconds();
  m_channel->Send(EncodeNotice(notice));
}

}  // namespace profiles
