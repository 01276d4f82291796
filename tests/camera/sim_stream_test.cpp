/*
 * Runs simulated cameras end to end and checks the pictures they send. The free tests cover the
 * building blocks: the drawn test pattern, the splitting of a file into JPEG pictures, and the
 * format lines of a description. The fixture parses a description, starts a backend on it, binds
 * the first camera and starts its stream into a recording sink. Its tests then change controls or
 * presence on the backend side and wait on the sink for a state or for further frames, because the
 * effects arrive asynchronously.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/frame_converter.h"
#include "camera/jpeg_codec.h"
#include "camera/sim/sim_backend.h"
#include "camera/sim/sim_stream.h"
#include "stream_test_support.h"
#include "tests/support/first_camera.h"
#include "tests/support/scratch_folder.h"

namespace camera::sim {
namespace {

using test::RecordingSink;
using test::WaitUntil;

// Handed to the stream's Start as its predicate; it agrees to whatever value it is asked about, so
// it turns nothing down.
bool ShowsAll(std::uint32_t) { return true; }

// Luma of pixel (x, y) of a YUYV frame.
std::uint8_t YuyvLuma(const std::vector<std::uint8_t>& frame, std::size_t width, std::size_t x,
                      std::size_t y) {
  // YUYV takes two bytes per pixel with luma in the even ones, and rows are packed without
  // padding. For pixel (62, 5) at width 64 that is 5 * 128 + 124 = byte 764.
  return frame[y * width * 2 + x * 2];
}

TEST(SimPattern, BarsFollowBrightnessAndMirror) {
  constexpr std::size_t w = 64;
  constexpr std::size_t h = 48;
  // The offset is added to luma and the sum is clamped to a byte: 50 turns 180 and 16 into 230 and
  // 66, while -100 gives 80 and, instead of -84, 0.
  const struct {
    const char* what;
    std::int32_t offset;
    bool mirrored;
    std::uint8_t left;
    std::uint8_t right;
  } cases[] = {
      {"white on the left, black on the right", 0, false, 180, 16},
      {"mirrored: black on the left", 0, true, 16, 180},
      {"brighter", 50, false, 230, 66},
      {"darker, clamped", -100, false, 80, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> yuyv;
    RenderTestPattern(PixelFormatYuyv, 64, 48, 0, c.offset, c.mirrored, yuyv);
    ASSERT_EQ(yuyv.size(), w * h * 2);
    EXPECT_EQ(YuyvLuma(yuyv, w, 1, 5), c.left) << c.what;
    EXPECT_EQ(YuyvLuma(yuyv, w, w - 2, 5), c.right) << c.what;
    std::vector<std::uint8_t> nv12;
    RenderTestPattern(PixelFormatNv12, 64, 48, 0, c.offset, c.mirrored, nv12);
    ASSERT_EQ(nv12.size(), w * h * 3 / 2);
    // NV12 begins with a full plane of luma at one byte per pixel, hence the index without the
    // factor of two; the chroma that follows adds half as much again.
    EXPECT_EQ(nv12[5 * w + 1], c.left) << c.what << " (NV12)";
    EXPECT_EQ(nv12[5 * w + w - 2], c.right) << c.what << " (NV12)";
  }
}

TEST(SimPattern, TheSquareMovesFromFrameToFrame) {
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
  RenderTestPattern(PixelFormatYuyv, 64, 48, 0, 0, false, first);
  RenderTestPattern(PixelFormatYuyv, 64, 48, 1, 0, false, second);
  // The bars fill the upper 36 of the 48 rows, which is 4608 bytes of YUYV. Any difference between
  // the two frames must therefore lie in the lowest 12 rows.
  const std::size_t bars = 64 * 2 * 36;
  EXPECT_TRUE(std::equal(first.begin(), first.begin() + bars, second.begin())) << "bars stay";
  EXPECT_NE(first, second) << "the band's square moved";
}

// A single flat colour makes pictures easy to tell apart, and their decoded pixels can be checked
// anywhere in the image.
std::vector<std::uint8_t> Jpeg(std::uint32_t colour) {
  platform::Image image;
  image.width = 32;
  image.height = 16;
  image.pixels.assign(32 * 16, colour);
  std::vector<std::uint8_t> out;
  JpegEncoder encoder;
  EXPECT_TRUE(encoder.Encode(image, 90, out));
  return out;
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(SplitJpegPictures, FindsEachPictureOfAFile) {
  const std::vector<std::uint8_t> red = Jpeg(0xFFFF0000u);
  const std::vector<std::uint8_t> blue = Jpeg(0xFF0000FFu);
  const std::vector<std::uint8_t> cut(red.begin(),
                                      red.begin() + static_cast<std::ptrdiff_t>(red.size() / 2));
  // An application segment holding bytes that look like an end marker.
  std::vector<std::uint8_t> tagged = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xD9, 0xFF, 0xD9};
  // The segment length 6 counts its own two bytes and the four that look like end markers. The
  // rest of the red picture follows without its start marker, so the whole is one picture; a plain
  // search for FF D9 would cut it after eight bytes.
  tagged.insert(tagged.end(), red.begin() + 2, red.end());
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
    std::vector<std::vector<std::uint8_t>> pictures;
  } cases[] = {
      {"two pictures", Join({red, blue}), {red, blue}},
      {"bytes before and between", Join({{1, 2, 3}, red, {0, 0}, blue}), {red, blue}},
      {"a cut picture ends where the next starts", Join({cut, blue}), {cut, blue}},
      {"a cut picture at the end", Join({red, cut}), {red, cut}},
      {"an end marker inside a segment", tagged, {tagged}},
      {"no picture", {1, 2, 3}, {}},
  };
  // Whole pictures are compared, so a stray byte kept from between two of them fails as surely as
  // a wrong count.
  for (const auto& c : cases) EXPECT_EQ(SplitJpegPictures(c.file), c.pictures) << c.what;
}

// The simulated camera as the program opens it.
class SimStreamTest : public ::testing::Test {
 protected:
  // Each step needs the result of the one before it. Success means only that the stream accepted
  // its start: problems such as a busy camera or an unreadable frames file are reported later, as
  // a state in the sink.
  void Open(const std::string& text) {
    SimDescription description;
    std::string error;
    ASSERT_TRUE(ParseSimDescription(text, description, &error)) << error;
    backend = std::make_unique<SimCameraBackend>(description, nullptr, "");
    ASSERT_TRUE(Succeeded(backend->Start()));
    filter = test_support::BindFirstCamera(*backend);
    ASSERT_TRUE(filter);
    stream = filter->QueryVideoStream();
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Start(sink, ShowsAll), StatusOk);
  }

  ~SimStreamTest() override {
    // The stream is stopped and joined before its backend is stopped. The null checks cover a test
    // in which Open gave up partway.
    if (stream) {
      stream->Stop();
      JoinSimStream(stream.Get());
    }
    if (backend) backend->Stop();
  }

  // Counts from the frames already recorded: with 7 in the sink and a count of 2 it waits for the
  // ninth. After a control change tests ask for 2, as the next frame may have been drawn before
  // the change.
  std::vector<std::uint8_t> FrameAfter(std::size_t count) {
    const std::size_t wanted = sink->Frames().size() + count;
    EXPECT_TRUE(sink->WaitForFrames(wanted));
    return sink->Frames().back().bytes;
  }

  // Ends with a newline and has no format line, so that each test can append its own lines to this
  // device. The raw string keeps the backslashes of the display name as they are.
  static constexpr const char* kCamera = R"(device
friendly Test Camera
display @device:pnp:\\?\usb#vid_1234&pid_5678&mi_00#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual
pin output flip
)";

  // Members are destroyed in reverse order, so the backend, declared first, outlives the filter
  // and the stream obtained from it.
  std::unique_ptr<SimCameraBackend> backend;
  RefPtr<IBaseFilter> filter;
  RefPtr<IVideoStream> stream;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(SimStreamTest, StreamsItsFirstFormatWithPixelsThatFollowTheControls) {
  Open(std::string(kCamera) + "format yuyv 64x48 120\nformat nv12 64x48 120\n");
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Streaming));
  const StreamState streaming = sink->LastState();
  EXPECT_EQ(streaming.format.pixelFormat, PixelFormatYuyv);
  EXPECT_EQ(streaming.format.width, 64);
  EXPECT_EQ(streaming.format.bytesPerLine, 128u);
  EXPECT_DOUBLE_EQ(streaming.format.rate.PerSecond(), 120.0);
  std::vector<std::uint8_t> frame = FrameAfter(1);
  EXPECT_EQ(YuyvLuma(frame, 64, 1, 5), 180);

  ASSERT_EQ(filter->QueryVideoProcAmp()->Set(VideoProcAmp_Brightness, 64, VideoProcAmp_Flags_Manual),
            StatusOk);
  frame = FrameAfter(2);
  // Brightness 64 is the top of the control's range, not a luma offset of 64: 180 + 64 would be
  // 244, short of the clamp. The next check shows the dark bar rising by more than 100.
  EXPECT_EQ(YuyvLuma(frame, 64, 1, 5), 255) << "white raised past the top is clamped";
  EXPECT_GT(YuyvLuma(frame, 64, 62, 5), 16 + 100);

  RefPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(pins), StatusOk);
  RefPtr<IPin> pin;
  ASSERT_EQ(pins->Next(pin), StatusOk);
  ASSERT_EQ(filter->QueryVideoControl()->SetMode(pin.Get(), VideoControlFlag_FlipHorizontal),
            StatusOk);
  frame = FrameAfter(2);
  // Brightness is still raised here, so only the order of the two sides is compared and not the 16
  // and 180 of the plain pattern.
  EXPECT_LT(YuyvLuma(frame, 64, 1, 5), YuyvLuma(frame, 64, 62, 5)) << "mirrored: dark on the left";
}

TEST_F(SimStreamTest, AnotherProgramHoldingItIsNamedUntilItLetsGo) {
  const std::string held = std::string(kCamera) + "format yuyv 64x48 60\nheld-by guvcview\n";
  Open(held);
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Busy));
  EXPECT_EQ(sink->LastState().holders, std::vector<std::string>{"guvcview"});
  SimDescription free;
  // The same camera without its held-by line. Applying it is enough for the waiting stream to move
  // from Busy to Streaming; the test does not start it again.
  ASSERT_TRUE(ParseSimDescription(std::string(kCamera) + "format yuyv 64x48 60\n", free, nullptr));
  backend->ApplyPresence(free);
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Streaming));
  EXPECT_FALSE(backend->State().devices[0].heldBy);
}

TEST_F(SimStreamTest, EndsAsGoneWhenUnplugged) {
  Open(std::string(kCamera) + "format nv12 64x48 120\n");
  // Waiting for a frame first makes sure that the unplugging hits a stream that is already
  // running.
  ASSERT_TRUE(sink->WaitForFrames(1));
  backend->Unplug(0);
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Gone));
}

TEST_F(SimStreamTest, ACameraWithoutFormatsHasNothingToShow) {
  Open(kCamera);
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Unsupported));
}

TEST_F(SimStreamTest, MjpegFramesComeFromTheFileInTurnAndFollowBrightness) {
  test_support::ScratchFolder scratch;
  // Each picture has one channel at 0xC0 and the others at 0, which leaves room for brightness to
  // raise all of them before they reach 255.
  const std::vector<std::uint8_t> red = Jpeg(0xFFC00000u);
  const std::vector<std::uint8_t> blue = Jpeg(0xFF0000C0u);
  const std::vector<std::uint8_t> file = Join({red, blue});
  scratch.Write("frames.mjpeg", std::string(file.begin(), file.end()));
  Open(std::string(kCamera) + "format mjpeg 32x16 120 frames " + scratch.File("frames.mjpeg") + "\n");
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Streaming));
  EXPECT_EQ(sink->LastState().format.pixelFormat, PixelFormatMjpeg);
  ASSERT_TRUE(sink->WaitForFrames(2));
  const auto frames = sink->Frames();
  EXPECT_NE(frames[0].bytes, frames[1].bytes);
  // With brightness at its default of 0 the file's bytes pass through untouched; encoding them
  // again would break this equality.
  for (const auto& frame : frames) {
    EXPECT_TRUE(frame.bytes == red || frame.bytes == blue) << "sent as they are";
  }

  ASSERT_EQ(filter->QueryVideoProcAmp()->Set(VideoProcAmp_Brightness, 32, VideoProcAmp_Flags_Manual),
            StatusOk);
  const std::vector<std::uint8_t> brighter = FrameAfter(2);
  JpegDecoder decoder;
  platform::Image image;
  ASSERT_TRUE(decoder.Decode(brighter.data(), brighter.size(), 32, 16, image));
  const std::uint32_t p = image.pixels[8 * 32 + 16];
  // The last frame may be either picture, so the larger of red and blue is the lit channel and the
  // smaller the dark one. JPEG is lossy, hence lower bounds instead of exact values.
  const int strongest = static_cast<int>(std::max((p >> 16) & 0xFF, p & 0xFF));
  const int weakest = static_cast<int>(std::min((p >> 16) & 0xFF, p & 0xFF));
  EXPECT_GT(strongest, 0xC0 + 40);
  EXPECT_GT(weakest, 40) << "every channel is raised";
}

TEST_F(SimStreamTest, AFramesFileThatCannotBeReadFails) {
  // The path is not checked when the description is parsed, since Open asserts that this succeeds;
  // the failure shows up once the stream wants the frames.
  Open(std::string(kCamera) + "format mjpeg 32x16 30 frames /nonexistent/frames.mjpeg\n");
  ASSERT_TRUE(sink->WaitForState(StreamState::Kind::Failed));
}

TEST(SimDescriptionFormats, ParseWriteAndRefuse) {
  SimDescription description;
  std::string error;
  ASSERT_TRUE(ParseSimDescription(
      "device\nformat yuyv 640x480 30\nformat mjpeg 1280x720 30 frames my frames.mjpeg\n"
      "held-by guvcview\ndevice\nheld-by\n",
      description, &error))
      << error;
  ASSERT_EQ(description.devices[0].formats.size(), 2u);
  // The path takes the rest of the line, spaces included, so frames has to come last in a format
  // line.
  EXPECT_EQ(description.devices[0].formats[1].framesPath, "my frames.mjpeg");
  EXPECT_EQ(description.devices[0].heldBy, "guvcview");
  EXPECT_EQ(description.devices[1].heldBy, "");
  SimDescription again;
  ASSERT_TRUE(ParseSimDescription(FormatSimDescription(description), again, &error)) << error;
  EXPECT_EQ(FormatSimDescription(again), FormatSimDescription(description));

  // The lines fail in turn on an odd width, a zero rate, an unknown format, mjpeg without frames
  // and yuyv with them. The last two have the form of accepted lines and fail on their dimensions.
  for (const char* bad : {"format yuyv 641x480 30", "format yuyv 640x480 0", "format rgb 64x48 30",
                          "format mjpeg 64x48 30", "format yuyv 64x48 30 frames x",
                          "format yuyv 8x8 30", "format nv12 7680x4320 30"}) {
    EXPECT_FALSE(ParseSimDescription(std::string("device\n") + bad + "\n", description, &error))
        << bad;
  }
}

}  // namespace
}  // namespace camera::sim
