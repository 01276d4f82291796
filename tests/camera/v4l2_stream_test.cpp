/*
 * Runs a V4L2 stream against a scripted driver and checks the states and frames that reach a
 * recording sink, and the buffers and descriptors the driver counts. The fixture plugs in one
 * camera; Start opens it, wraps the descriptor in a device and starts a stream on that. The stream
 * works alongside the test, so a test waits for a state, a frame or the queued buffers before it
 * looks or delivers. A stream is stopped first and then joined, except after the camera has gone,
 * when it ends by itself.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera/frame_converter.h"
#include "camera/v4l2/fake_v4l2_driver.h"
#include "camera/v4l2/v4l2_device.h"
#include "camera/v4l2/v4l2_stream.h"
#include "stream_test_support.h"

namespace camera::v4l2 {
namespace {

using fake::FakeNode;
using fake::FakeStreamMode;
using fake::FakeV4l2Driver;
using test::RecordingSink;

constexpr std::uint32_t kUnknown = FourCc('Z', 'Z', 'Z', 'Z');

// Handed to the stream as its test of what can be shown, so a test makes a format unusable just by
// giving a mode the code kUnknown.
bool ShowsAllButUnknown(std::uint32_t pixelFormat) { return pixelFormat != kUnknown; }

class V4l2StreamTest : public ::testing::Test {
 protected:
  V4l2StreamTest() : driver(std::make_shared<FakeV4l2Driver>()) {
    FakeNode node;
    node.name = "video0";
    node.card = "Webcam";
    node.busInfo = "usb-0000:00:14.0-2";
    // The first mode is the one the camera starts in. The others give the choice of a best format
    // something to weigh: 720p is slow raw, at 10 frames a second, and fast as MJPEG, at 30.
    node.streaming.modes = {
        {PixelFormatYuyv, 640, 480, {{1, 30}, {1, 15}}},
        {PixelFormatYuyv, 1280, 720, {{1, 10}}},
        {PixelFormatMjpeg, 1280, 720, {{1, 30}}},
    };
    driver->AddNode(node);
  }

  // Ends the stream before the members go, also when an assertion left the test early. There is no
  // stream if Start was not called or failed before making one.
  ~V4l2StreamTest() override {
    if (stream) {
      stream->Stop();
      JoinV4l2Stream(stream.Get());
    }
  }

  // Kept out of the constructor so that a test can change the modes or make the camera busy first.
  void Start() {
    const int fd = driver->Open("/dev/video0", 0);
    ASSERT_GE(fd, 0);
    device = std::make_shared<V4l2Device>(driver, fd, "video0");
    stream = MakeV4l2Stream(device);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Start(sink, ShowsAllButUnknown), StatusOk);
  }

  void StopAndJoin() {
    stream->Stop();
    JoinV4l2Stream(stream.Get());
  }

  // A frame of the current format, every byte `value`.
  std::vector<std::uint8_t> Frame(std::uint8_t value) {
    const FakeStreamMode mode = driver->CurrentMode("video0");
    // Two bytes a pixel is right for YUYV: at 640 by 480 a frame has 614400 bytes.
    return std::vector<std::uint8_t>(std::size_t{mode.width} * mode.height * 2, value);
  }

  std::shared_ptr<FakeV4l2Driver> driver;
  std::shared_ptr<V4l2Device> device;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  RefPtr<IVideoStream> stream;
};

TEST_F(V4l2StreamTest, StreamsTheCurrentFormatAndGivesTheCameraBackOnStop) {
  // Counted before Start, which opens one descriptor for the controls; the stream opens another.
  // So the count is two higher while streaming and one higher after the stop.
  const std::size_t descriptorsBefore = driver->OpenDescriptors();
  Start();
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Streaming));
  const StreamState streaming = sink->LastState();
  EXPECT_EQ(streaming.format.pixelFormat, PixelFormatYuyv);
  EXPECT_EQ(streaming.format.width, 640);
  EXPECT_EQ(streaming.format.height, 480);
  EXPECT_EQ(streaming.format.bytesPerLine, 1280u);
  EXPECT_DOUBLE_EQ(streaming.format.rate.PerSecond(), 30.0);
  EXPECT_TRUE(driver->IsStreaming("video0"));
  EXPECT_EQ(driver->OpenDescriptors(), descriptorsBefore + 2) << "the controls' and its own";

  // A frame can be delivered only into a queued buffer, and the stream queues them in its own
  // time, so the test waits for all of them.
  ASSERT_TRUE(test::WaitUntil([&] { return driver->QueuedBuffers("video0") == kStreamBuffers; }));
  ASSERT_TRUE(driver->DeliverFrame("video0", Frame(7)));
  ASSERT_TRUE(sink->WaitForFrames(1));
  const auto frames = sink->Frames();
  EXPECT_EQ(frames[0].bytes, Frame(7));
  EXPECT_EQ(frames[0].sequence, 1u);

  StopAndJoin();
  EXPECT_FALSE(driver->IsStreaming("video0"));
  EXPECT_EQ(driver->RequestedBuffers("video0"), 0u);
  EXPECT_EQ(driver->MappedBuffers(), 0u);
  EXPECT_EQ(driver->OpenDescriptors(), descriptorsBefore + 1) << "the controls stay open";
  EXPECT_EQ(sink->States().size(), 2u) << "Starting, Streaming; a stop reports nothing";

  // Started again on the same object, it streams again.
  ASSERT_EQ(stream->Start(sink, ShowsAllButUnknown), StatusOk);
  // The sink still holds the first run's two states, so four means that the second Starting and
  // Streaming have arrived.
  ASSERT_TRUE(test::WaitUntil([&] { return sink->States().size() == 4; }));
  EXPECT_EQ(sink->LastState().kind, StreamState::Kind::Streaming);
}

TEST_F(V4l2StreamTest, ACurrentFormatThatCannotBeShownIsChangedToTheBestOne) {
  // Put in front, the unknown format becomes the camera's current one, and the stream has to
  // choose another. MJPEG wins with 720p at 30: raw 720p reaches only 10, and raw at 30 is only
  // 640 by 480.
  driver->Node("video0")->streaming.modes.insert(driver->Node("video0")->streaming.modes.begin(),
                                                 FakeStreamMode{kUnknown, 640, 480, {{1, 30}}});
  Start();
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Streaming));
  const StreamState streaming = sink->LastState();
  EXPECT_EQ(streaming.format.pixelFormat, PixelFormatMjpeg) << "raw 720p is too slow";
  EXPECT_EQ(streaming.format.width, 1280);
  EXPECT_DOUBLE_EQ(streaming.format.rate.PerSecond(), 30.0);
  EXPECT_EQ(driver->CurrentMode("video0").pixelFormat, PixelFormatMjpeg);
}

TEST_F(V4l2StreamTest, ASlowSinkGetsTheNewestFrameAndTheRestGoBackToTheDriver) {
  Start();
  ASSERT_TRUE(test::WaitUntil([&] { return driver->QueuedBuffers("video0") == kStreamBuffers; }));
  // Keeps the sink inside its first frame, and so one buffer in use. The loop below fills the
  // rest: with four buffers, frames 2, 3 and 4 would wait and the sink would see 1 and then 4.
  sink->Hold(true);
  ASSERT_TRUE(driver->DeliverFrame("video0", Frame(1)));
  ASSERT_TRUE(sink->WaitForFrames(1));
  // While the first is converted, the camera fills every other buffer.
  for (std::uint8_t value = 2; value <= kStreamBuffers; ++value) {
    ASSERT_TRUE(driver->DeliverFrame("video0", Frame(value)));
  }
  EXPECT_FALSE(driver->DeliverFrame("video0", Frame(99))) << "no buffer left: the driver drops it";
  sink->Hold(false);
  ASSERT_TRUE(sink->WaitForFrames(2));
  const auto frames = sink->Frames();
  EXPECT_EQ(frames[1].bytes[0], kStreamBuffers) << "the newest; the older ones were not queued";
  // The skipped buffers have to come back as well as the shown ones, or the camera would run out
  // of buffers to fill.
  ASSERT_TRUE(test::WaitUntil([&] { return driver->QueuedBuffers("video0") == kStreamBuffers; }));
}

TEST_F(V4l2StreamTest, AnotherProgramStreamingIsNamedAndTheCameraTakenWhenItLetsGo) {
  driver->SetBusy("video0", EBUSY, {"guvcview"});
  Start();
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Busy));
  EXPECT_EQ(sink->LastState().holders, std::vector<std::string>{"guvcview"});
  EXPECT_FALSE(driver->IsStreaming("video0"));
  // There is no second Start: the stream has to keep trying by itself while it reports Busy.
  driver->SetBusy("video0", 0);
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Streaming));
  EXPECT_TRUE(driver->IsStreaming("video0"));
}

TEST_F(V4l2StreamTest, EndsAsGoneWhenTheCameraIsUnpluggedOrReplaced) {
  Start();
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Streaming));
  driver->Unplug("video0");
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Gone));
  // Joined without a Stop, because Gone is an end the stream reaches on its own.
  JoinV4l2Stream(stream.Get());

  // Another camera on the same node name is not the one shown.
  FakeNode other;
  other.name = "video0";
  other.card = "Other camera";
  other.busInfo = "usb-0000:00:14.0-3";
  other.streaming.modes = {{PixelFormatYuyv, 640, 480, {{1, 30}}}};
  driver->AddNode(other);
  // A new sink, so that the Gone recorded above cannot satisfy the wait below. The stream is made
  // from the old device, whose camera had another card name and port.
  sink = std::make_shared<RecordingSink>();
  stream = MakeV4l2Stream(device);
  ASSERT_EQ(stream->Start(sink, ShowsAllButUnknown), StatusOk);
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Gone));
  EXPECT_FALSE(driver->IsStreaming("video0"));
}

TEST_F(V4l2StreamTest, NothingThatCanBeShownIsUnsupported) {
  driver->Node("video0")->streaming.modes = {{kUnknown, 640, 480, {{1, 30}}}};
  Start();
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Unsupported));
  // The format is settled before any buffers are asked for, so a camera that cannot be shown is
  // left without any.
  EXPECT_EQ(driver->RequestedBuffers("video0"), 0u);
}

TEST_F(V4l2StreamTest, DamagedBuffersAreGivenBackUnseen) {
  Start();
  ASSERT_TRUE(test::WaitUntil([&] { return driver->QueuedBuffers("video0") == kStreamBuffers; }));
  // The damaged frame goes first, so the first frame the sink records must be 2. The last wait
  // shows that the damaged buffer was queued again too.
  ASSERT_TRUE(driver->DeliverFrame("video0", Frame(1), /*error=*/true));
  ASSERT_TRUE(driver->DeliverFrame("video0", Frame(2)));
  ASSERT_TRUE(sink->WaitForFrames(1));
  EXPECT_EQ(sink->Frames()[0].bytes[0], 2);
  ASSERT_TRUE(test::WaitUntil([&] { return driver->QueuedBuffers("video0") == kStreamBuffers; }));
}

}  // namespace
}  // namespace camera::v4l2
