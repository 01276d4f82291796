/*
 * Checks how camera frames reach the interface thread through a mailbox that holds one waiting
 * picture. The fixture starts a tiny grey stream and clears what that leaves behind, so that a
 * test counts its notices from zero. Frames go in through Deliver and a callback counts the
 * notices; the test then plays the interface thread, where Acknowledge lets the next notice
 * through and TakeFrame or TakeState fetches what waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "camera/frame_mailbox.h"

namespace camera {
namespace {

class FrameMailboxTest : public ::testing::Test {
 protected:
  FrameMailboxTest() : mailbox([this] { ++notices; }) {
    StreamState streaming = StreamState::Of(StreamState::Kind::Streaming);
    streaming.format.pixelFormat = PixelFormatGrey;
    streaming.format.width = 2;
    streaming.format.height = 1;
    streaming.format.bytesPerLine = 2;
    mailbox.OnStreamState(streaming);
    // A notice still outstanding would hold back the one that a test's first Deliver should raise,
    // so the stream's own state is acknowledged and taken here.
    mailbox.Acknowledge();
    mailbox.TakeState();
    notices = 0;
  }

  void Deliver(std::uint8_t grey) {
    const std::uint8_t bytes[2] = {grey, grey};
    mailbox.OnFrame({bytes, 2, 0});
  }
  static std::uint32_t Grey(std::uint8_t value) {
    // Opaque, with the same grey in all three colours: 10 is 0x0A and gives 0xFF0A0A0A.
    return 0xFF000000u | std::uint32_t{value} * 0x010101u;
  }

  // Declared before the mailbox, whose callback counts in it, so it is built first and destroyed
  // last.
  std::atomic<int> notices{0};
  FrameMailbox mailbox;
};

TEST_F(FrameMailboxTest, OnlyTheNewestWaitsAndOneNoticeIsOutstanding) {
  Deliver(10);
  Deliver(20);
  Deliver(30);
  EXPECT_EQ(notices, 1) << "one notice until the interface thread takes it";
  mailbox.Acknowledge();
  std::shared_ptr<const platform::Image> shown;
  ASSERT_TRUE(mailbox.TakeFrame(shown));
  EXPECT_EQ(shown->pixels[0], Grey(30)) << "the newest, not the oldest";
  EXPECT_FALSE(mailbox.TakeFrame(shown)) << "nothing new";
  EXPECT_EQ(shown->pixels[0], Grey(30));
  Deliver(40);
  EXPECT_EQ(notices, 2);
  const FrameMailbox::Counters counters = mailbox.GetCounters();
  EXPECT_EQ(counters.received, 4u);
  EXPECT_EQ(counters.converted, 4u);
  // 10 and 20 were replaced before anyone took them; 40 still waits and so is not counted as
  // dropped.
  EXPECT_EQ(counters.dropped, 2u);
  EXPECT_EQ(counters.taken, 1u);
}

TEST_F(FrameMailboxTest, APictureShownIsNeverWrittenOver) {
  Deliver(10);
  std::shared_ptr<const platform::Image> shown;
  ASSERT_TRUE(mailbox.TakeFrame(shown));
  // The window still shows it (another holder) while frames keep coming.
  const std::shared_ptr<const platform::Image> window = shown;
  for (std::uint8_t grey = 20; grey < 100; grey += 10) Deliver(grey);
  EXPECT_EQ(window->pixels[0], Grey(10));
  ASSERT_TRUE(mailbox.TakeFrame(shown));
  EXPECT_EQ(shown->pixels[0], Grey(90));
  EXPECT_EQ(window->pixels[0], Grey(10)) << "given back, but still held by the window";
}

TEST_F(FrameMailboxTest, DamagedFramesAndClosedMailboxes) {
  // One byte, where a row of this stream needs two.
  const std::uint8_t shortFrame[1] = {5};
  mailbox.OnFrame({shortFrame, 1, 0});
  EXPECT_EQ(notices, 0) << "a damaged frame is not handed on";
  EXPECT_EQ(mailbox.GetCounters().damaged, 1u);
  std::shared_ptr<const platform::Image> shown;
  EXPECT_FALSE(mailbox.TakeFrame(shown));

  mailbox.OnStreamState(StreamState::Of(StreamState::Kind::Gone));
  EXPECT_EQ(notices, 1);
  mailbox.Acknowledge();
  const std::optional<StreamState> state = mailbox.TakeState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->kind, StreamState::Kind::Gone);
  EXPECT_FALSE(mailbox.TakeState());
  Deliver(10);
  EXPECT_EQ(notices, 1) << "no converter once the stream has ended";

  mailbox.Close();
  mailbox.OnStreamState(StreamState::Of(StreamState::Kind::Starting));
  EXPECT_EQ(notices, 1) << "nothing after Close";
}

TEST_F(FrameMailboxTest, AFormatWithoutConverterIsUnsupported) {
  StreamState streaming = StreamState::Of(StreamState::Kind::Streaming);
  streaming.format.pixelFormat = FourCc('Z', 'Z', 'Z', 'Z');
  streaming.format.width = 2;
  streaming.format.height = 2;
  mailbox.OnStreamState(streaming);
  const std::optional<StreamState> state = mailbox.TakeState();
  ASSERT_TRUE(state);
  // The mailbox itself turns Streaming into Unsupported when it finds no converter for the pixel
  // format.
  EXPECT_EQ(state->kind, StreamState::Kind::Unsupported);
}

}  // namespace
}  // namespace camera
