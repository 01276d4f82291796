/*
 * Checks the notices sent before and after a camera control is written, each a single text packet.
 * Encoding and decoding are tried alone first, with good and malformed packets. Then
 * OwnWriteAnnouncer runs on a fake channel and clock: Begin returns an id, the matching End is
 * given that id, and the sent packets are decoded again for comparison.
 */
#include "profiles/own_writes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_notice_channel.h"

namespace profiles {
namespace {

// The id holds a space, the mark that also parts the fields of a packet, so the camera must come
// last and take all that remains.
constexpr char16_t kCam[] = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A 1";

TEST(OwnWritesTest, NoticesSurviveTheWire) {
  const OwnWriteNotice notices[] = {
      {OwnWriteNotice::Phase::Begin, 1, 123456, kCam, LastSetting{"brightness", false, -20}, false},
      {OwnWriteNotice::Phase::End, 18446744073709551615u, 0, kCam, LastSetting{"whitebalance", true, 0}, true},
      {OwnWriteNotice::Phase::End, 7, 9, u" [odd]=%\u00e9 ", LastSetting{"power_line_frequency", false, 2}, false},
  };
  for (const OwnWriteNotice& notice : notices) {
    const std::string packet = EncodeNotice(notice);
    const std::optional<OwnWriteNotice> read = DecodeNotice(packet);
    ASSERT_TRUE(read) << packet;
    EXPECT_EQ(*read, notice) << packet;
  }
}

TEST(OwnWritesTest, MalformedPacketsAreRefused) {
  const std::string good = "VVP1 B 1 2 zoom 3 cam";
  ASSERT_TRUE(DecodeNotice(good));
  // Each entry breaks one rule of the good packet. The length 21 is passed so that the NUL and the
  // letter after it belong to the string.
  const std::vector<std::string> bad = {
           "", "VVP1", "VVP2 B 1 2 zoom 3 cam", "VVP1 X 1 2 zoom 3 cam", "VVP1 B -1 2 zoom 3 cam",
           "VVP1 B 1 +2 zoom 3 cam", "VVP1 B 1 2 Zoom 3 cam", "VVP1 B 1 2 zoom 3x cam", "VVP1 B 1 2 zoom 3",
           "VVP1 B 1 2 zoom 2147483648 cam", "VVP1 E 1 2 zoom 3 maybe cam", "VVP1 B 1 2 zoom 3 cam\nVVP1 B 1 2 zoom 3 cam",
           std::string("VVP1 B 1 2 zoom 3 c\0m", 21), "VVP1 B 1 2 zoom 3 " + std::string(60, 'c'),
           good + std::string(MaxNoticeBytes, ' ')};
  for (const std::string& packet : bad) EXPECT_FALSE(DecodeNotice(packet)) << packet;
}

TEST(OwnWritesTest, TheAnnouncerPairsEachWritesNoticesAndStampsThem) {
  platform::fake::FakeNoticeChannel channel;
  platform::fake::FakeClock clock;
  OwnWriteAnnouncer announcer(&channel, &clock);
  clock.Advance(5000);
  const std::uint64_t first = announcer.Begin(kCam, LastSetting{"zoom", false, 3});
  clock.Advance(7);
  const std::uint64_t second = announcer.Begin(kCam, LastSetting{"gain", false, 1});
  announcer.End(first, kCam, LastSetting{"zoom", false, 3}, true);
  EXPECT_NE(first, second);
  // Three packets in the order sent: both Begins, then the End of the first write, which is why
  // the pair is at 0 and 2.
  const std::vector<std::string> sent = channel.Take();
  ASSERT_EQ(sent.size(), 3u);
  const auto begin = DecodeNotice(sent[0]);
  const auto end = DecodeNotice(sent[2]);
  ASSERT_TRUE(begin && end);
  EXPECT_EQ(begin->id, end->id);
  EXPECT_EQ(begin->atMs, 5000u);
  EXPECT_EQ(end->atMs, 5007u);
  EXPECT_TRUE(end->succeeded);

  // No channel, no camera id, or a key the keeper cannot know: nothing sent.
  OwnWriteAnnouncer silent(nullptr, &clock);
  // Without a channel Begin must still return an id that End accepts.
  silent.End(silent.Begin(kCam, LastSetting{"zoom", false, 3}), kCam, LastSetting{"zoom", false, 3}, true);
  announcer.Begin(u"", LastSetting{"zoom", false, 3});
  announcer.Begin(kCam, LastSetting{"Zoom Level", false, 3});
  EXPECT_TRUE(channel.Take().empty());
}

}  // namespace
}  // namespace profiles
