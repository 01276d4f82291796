/*
 * Produces the frames of a simulated camera on a capture thread. SimStreamRun waits while another
 * program holds the device, picks a format, then lets a timer pace frames, each either drawn by
 * RenderTestPattern or taken from the pictures SplitJpegPictures cut out of a file. Device state
 * is read afresh for each frame, so brightness and mirroring show from the next frame on, while
 * the format stays as chosen at the start. The source's change callback and the thread's wake
 * descriptor reach the run through descriptors it polls, and the sink is told of states and frames
 * only while no stop is requested.
 */
#include "camera/sim/sim_stream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "camera/capture_thread.h"
#include "camera/frame_converter.h"
#include "camera/jpeg_codec.h"
#include "camera/stream_mode_choice.h"
#include "platform/file_descriptor.h"
#include "platform/file_read.h"

namespace camera::sim {
namespace {

// One pixel with its own chroma. The packers thin the chroma out later: YUYV keeps one pair for
// two pixels of a row, NV12 one pair for a block of two by two.
struct Yuv {
  std::uint8_t y;
  std::uint8_t u;
  std::uint8_t v;
};

// 75 % colour bars in limited-range BT.601.
constexpr std::array<Yuv, 8> kBars{{
    {180, 128, 128},  // white
    {162, 44, 142},   // yellow
    {131, 156, 44},   // cyan
    {112, 72, 58},    // green
    {84, 184, 198},   // magenta
    {65, 100, 212},   // red
    {35, 212, 114},   // blue
    {16, 128, 128},   // black
}};
// Chroma 128 is neutral, so band and square are grey tones that differ in luma only.
constexpr Yuv kBand{40, 128, 128};
constexpr Yuv kSquare{235, 128, 128};

// While another program holds the camera, it is looked at again this often
// (and at once when the simulated world changes).
constexpr int kBusyRetryMilliseconds = 1000;

// The sum is formed in 32 bits before clamping, so it saturates instead of wrapping: 200 moved by
// 100 gives 255, 16 moved by -50 gives 0.
std::uint8_t Brighter(std::uint8_t y, std::int32_t offset) {
  return static_cast<std::uint8_t>(std::clamp(std::int32_t{y} + offset, 0, 255));
}

// The picture has few distinct rows, so they are computed once a frame and repeated down the
// height. `band` is a row that cuts through the moving square; the plain band rows come from
// RenderTestPattern.
struct PatternRows {
  std::vector<Yuv> bars;
  std::vector<Yuv> band;
};

// Depends on its arguments alone, so the same index gives the same picture. Width must be above 0.
// At 640x480 the square is 60 wide and has 580 to travel at 10 a frame, so one round trip takes
// 116 frames.
PatternRows MakeRows(std::int32_t width, std::int32_t height, std::uint64_t index,
                     std::int32_t lumaOffset, bool mirrored) {
  const auto w = static_cast<std::size_t>(width);
  PatternRows rows{std::vector<Yuv>(w), std::vector<Yuv>(w)};
  const std::int32_t side = std::max(2, height / 8);
  const std::int32_t travel = std::max(1, width - side);
  // There and back again, a 64th of the width a frame.
  const std::uint64_t step = static_cast<std::uint64_t>(std::max(1, width / 64));
  // `phase` runs over the way out and back, and its second half is folded back. With a travel of
  // 580 and a step of 10, frame 30 gives left = 300, and frame 100 gives phase 1000 and left =
  // 1160 - 1000 = 160.
  const auto phase = static_cast<std::int64_t>((index * step) % (2 * static_cast<std::uint64_t>(travel)));
  const std::int64_t left = phase < travel ? phase : 2 * travel - phase;
  for (std::size_t x = 0; x < w; ++x) {
    // The picture as the lens sees it; a mirrored camera reads it from the
    // other side.
    const std::size_t source = mirrored ? w - 1 - x : x;
    // Multiplying before dividing spreads the eight bars evenly and keeps the index below 8. At
    // width 640, source 80 gives bar 1 and source 639 gives bar 7, which is what x = 0 shows when
    // mirrored.
    Yuv bar = kBars[source * kBars.size() / w];
    const auto sx = static_cast<std::int64_t>(source);
    Yuv band = (sx >= left && sx < left + side) ? kSquare : kBand;
    bar.y = Brighter(bar.y, lumaOffset);
    band.y = Brighter(band.y, lumaOffset);
    rows.bars[x] = bar;
    rows.band[x] = band;
  }
  return rows;
}

void PackYuyvRow(const std::vector<Yuv>& row, std::uint8_t* out) {
  for (std::size_t x = 0; x + 1 < row.size(); x += 2, out += 4) {
    out[0] = row[x].y;
    out[1] = row[x].u;
    out[2] = row[x + 1].y;
    out[3] = row[x].v;
  }
}

// The state a JPEG picture was adjusted for.
struct Adjustment {
  std::int32_t lumaOffset = 0;
  bool mirrored = false;
  bool operator==(const Adjustment&) const = default;
};

// Holds the pictures of one file, and beside each the last adjusted copy with the adjustment it
// was made for, so that a steady brightness or mirror setting costs one decode and encode per
// picture. The three vectors run in parallel by index.
class MjpegFrames {
 public:
  bool Load(const std::string& path) {
    std::vector<char> bytes;
    if (platform::ReadWholeFile(path, kMaxFramesFileBytes, bytes) != platform::FileReadOutcome::Read) {
      return false;
    }
    m_pictures = SplitJpegPictures(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    m_adjusted.assign(m_pictures.size(), {});
    m_madeFor.assign(m_pictures.size(), std::nullopt);
    // A file without pictures counts as a failure. Picture takes its index modulo the number of
    // pictures and so may be called only after Load returned true.
    return !m_pictures.empty();
  }

  // Picture `index` (in turn) as the camera would send it now.
  const std::vector<std::uint8_t>& Picture(std::uint64_t index, const Adjustment& adjustment) {
    const std::size_t i = static_cast<std::size_t>(index % m_pictures.size());
    // With nothing to change, the file's own bytes go out, without the loss of encoding them
    // again.
    if (adjustment == Adjustment{}) return m_pictures[i];
    if (m_madeFor[i] != adjustment) {
      // Noted before the attempt, and a failure stores the source as the result, so a picture that
      // can't be decoded is not tried again until the adjustment changes.
      m_madeFor[i] = adjustment;
      if (!Adjust(m_pictures[i], adjustment, m_adjusted[i])) m_adjusted[i] = m_pictures[i];
    }
    return m_adjusted[i];
  }

 private:
  // A picture that cannot be decoded is sent as it is, as a camera sends a
  // broken frame.
  bool Adjust(const std::vector<std::uint8_t>& source, const Adjustment& adjustment,
              std::vector<std::uint8_t>& out) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The size is read from the picture itself, so a file whose pictures differ from the chosen
    // format's size still decodes.
    if (!m_decoder.ReadSize(source.data(), source.size(), width, height) ||
        !m_decoder.Decode(source.data(), source.size(), width, height, m_picture)) {
      return false;
    }
    const auto w = static_cast<std::size_t>(width);
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row) {
      std::uint32_t* pixels = m_picture.pixels.data() + row * w;
      if (adjustment.mirrored) std::reverse(pixels, pixels + w);
      if (adjustment.lumaOffset == 0) continue;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint32_t p = pixels[x];
        // Takes one 8-bit channel out of the pixel, moves and clamps it, and puts it back in
        // place. The same offset on all three channels shifts the brightness; clamping each one
        // keeps an overflow out of its neighbour.
        const auto channel = [&](int shift) {
          const auto c = static_cast<std::int32_t>((p >> shift) & 0xFF);
          return static_cast<std::uint32_t>(std::clamp(c + adjustment.lumaOffset, 0, 255)) << shift;
        };
        pixels[x] = 0xFF000000u | channel(16) | channel(8) | channel(0);
      }
    }
    return m_encoder.Encode(m_picture, 90, out);
  }

  std::vector<std::vector<std::uint8_t>> m_pictures;
  std::vector<std::vector<std::uint8_t>> m_adjusted;
  std::vector<std::optional<Adjustment>> m_madeFor;
  JpegDecoder m_decoder;
  JpegEncoder m_encoder;
  platform::Image m_picture;
};

void Drain(int fd) {
  std::uint64_t count = 0;
  // Reading an eventfd returns its count and resets it, so the next read fails and ends the loop.
  // That needs a non-blocking descriptor; on a blocking one the second read would hang.
  while (::read(fd, &count, sizeof count) > 0) {
  }
}

// One run of the capture thread: Main goes from starting through busy waits to streaming, and
// returns when a stop is requested or a final state was reported.
class SimStreamRun {
 public:
  SimStreamRun(std::shared_ptr<SimStreamSource> source, std::shared_ptr<FrameSink> sink,
               PixelFormatFilter canShow, CaptureThread::Run& run)
      : m_source(std::move(source)),
        m_sink(std::move(sink)),
        m_canShow(canShow),
        m_run(run),
        m_changed(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_changed.Get() >= 0) {
      // The callback may run on any thread, so it only signals the eventfd and touches nothing of
      // this object. Without an eventfd there is no watch, and the busy wait relies on its
      // timeout.
      m_watch = m_source->Watch([fd = m_changed.Get()] { platform::SignalEventFd(fd); });
      m_watching = true;
    }
  }
  ~SimStreamRun() {
    // Must come before m_changed closes its descriptor, because the callback holds the bare
    // number, which the system could hand to another file. Members are destroyed after this body,
    // which gives that order.
    if (m_watching) m_source->Unwatch(m_watch);
  }
  SimStreamRun(const SimStreamRun&) = delete;
  SimStreamRun& operator=(const SimStreamRun&) = delete;

  void Main() {
    Report(StreamState::Of(StreamState::Kind::Starting));
    // Empty until a busy state was reported. This differs from an empty list, so a holder without
    // a name is still reported once, and later looks report only when the holders change.
    std::optional<std::vector<std::string>> reportedHolders;
    for (;;) {
      if (m_run.StopRequested()) return;
      const SimPictureState state = m_source->Read();
      if (!state.present) return Report(StreamState::Of(StreamState::Kind::Gone));
      if (state.heldBy) {
        std::vector<std::string> holders;
        if (!state.heldBy->empty()) holders.push_back(*state.heldBy);
        if (reportedHolders != holders) {
          StreamState busy = StreamState::Of(StreamState::Kind::Busy);
          busy.holders = holders;
          Report(busy);
          reportedHolders = holders;
        }
        if (!WaitWhileBusy()) return;
        continue;
      }
      const std::optional<SimFormat> chosen = Choose(state.formats);
      if (!chosen) return Report(StreamState::Of(StreamState::Kind::Unsupported));
      Stream(*chosen);
      return;
    }
  }

 private:
  void Report(const StreamState& state) {
    if (!m_run.StopRequested()) m_sink->OnStreamState(state);
  }

  // The first format is the wanted mode, and ChooseStreamMode settles on one of those offered that
  // the viewer can show. The mode is then matched back to its SimFormat, since only that carries
  // the path of the pictures; the first match wins.
  std::optional<SimFormat> Choose(const std::vector<SimFormat>& formats) const {
    if (formats.empty()) return std::nullopt;
    const auto modeOf = [](const SimFormat& format) {
      return VideoMode{format.pixelFormat, format.width, format.height,
                       FrameRate{format.framesPerSecond, 1}};
    };
    std::vector<VideoMode> offered;
    for (const SimFormat& format : formats) offered.push_back(modeOf(format));
    const std::optional<VideoMode> mode = ChooseStreamMode(modeOf(formats.front()), offered, m_canShow);
    if (!mode) return std::nullopt;
    for (const SimFormat& format : formats) {
      if (modeOf(format) == *mode) return format;
    }
    return std::nullopt;
  }

  // Returns true to look at the device again and false to stop. Poll skips a negative descriptor,
  // so a missing eventfd leaves the stop signal and the timeout.
  bool WaitWhileBusy() {
    pollfd fds[2] = {{m_run.WakeDescriptor(), POLLIN, 0}, {m_changed.Get(), POLLIN, 0}};
    int ready = 0;
    do {
      ready = ::poll(fds, 2, kBusyRetryMilliseconds);
    } while (ready < 0 && errno == EINTR);
    // Left unread, the eventfd would stay readable and make each following poll return at once.
    // Main reads the device after this, so a change that arrives later signals anew.
    if (m_changed.Get() >= 0) Drain(m_changed.Get());
    return !m_run.StopRequested();
  }

  void Stream(const SimFormat& chosen) {
    MjpegFrames pictures;
    if (chosen.pixelFormat == PixelFormatMjpeg && !pictures.Load(chosen.framesPath)) {
      StreamState failed = StreamState::Of(StreamState::Kind::Failed);
      failed.status = StatusIoError;
      return Report(failed);
    }
    VideoFormat format;
    format.pixelFormat = chosen.pixelFormat;
    format.width = chosen.width;
    format.height = chosen.height;
    format.bytesPerLine = TightBytesPerLine(chosen.pixelFormat, chosen.width);
    format.rate = {chosen.framesPerSecond, 1};
    format.imageBytes = static_cast<std::uint32_t>(RawFrameBytes(format));
    if (chosen.pixelFormat == PixelFormatMjpeg) {
      // Compressed pictures have no fixed line length, and their size varies. The size given is
      // four bytes a pixel, 1,228,800 for 640x480, capped to fit 32 bits.
      format.bytesPerLine = 0;
      format.imageBytes = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(std::uint64_t{4} * static_cast<std::uint64_t>(chosen.width) *
                                      static_cast<std::uint64_t>(chosen.height),
                                  UINT32_MAX));
    }

    platform::FileDescriptor timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (timer.Get() < 0) {
      StreamState failed = StreamState::Of(StreamState::Kind::Failed);
      failed.status = StatusFail;
      return Report(failed);
    }
    // 30 frames a second gives 33,333,333 ns. A rate of 1 gives a whole second, which has to go
    // into tv_sec because tv_nsec must stay below one second.
    const long interval = 1'000'000'000L / static_cast<long>(chosen.framesPerSecond);
    itimerspec period{};
    period.it_interval.tv_sec = interval / 1'000'000'000L;
    period.it_interval.tv_nsec = interval % 1'000'000'000L;
    // The first tick comes after one interval; a zero it_value would leave the timer disarmed.
    period.it_value = period.it_interval;
    ::timerfd_settime(timer.Get(), 0, &period, nullptr);

    StreamState streaming = StreamState::Of(StreamState::Kind::Streaming);
    streaming.format = format;
    Report(streaming);

    std::vector<std::uint8_t> raw;
    std::uint64_t sequence = 0;
    for (;;) {
      // There is no timeout: either a tick or the wake descriptor ends the wait, and the stop
      // request is checked first.
      pollfd fds[2] = {{timer.Get(), POLLIN, 0}, {m_run.WakeDescriptor(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, -1);
      if (m_run.StopRequested()) return;
      if (ready < 0 || (fds[0].revents & POLLIN) == 0) continue;
      std::uint64_t expirations = 0;
      if (::read(timer.Get(), &expirations, sizeof expirations) <= 0 || expirations == 0) continue;
      // Ticks that passed while a frame was made are frames the camera dropped.
      sequence += expirations;
      const SimPictureState state = m_source->Read();
      if (!state.present) return Report(StreamState::Of(StreamState::Kind::Gone));
      const std::int32_t offset = BrightnessOffset(state);
      CapturedFrame frame;
      frame.sequence = sequence;
      if (chosen.pixelFormat == PixelFormatMjpeg) {
        const std::vector<std::uint8_t>& picture =
            pictures.Picture(sequence, Adjustment{offset, state.mirrored});
        // Points into the cache, as the other branch points into `raw`. Both buffers are reused
        // for later frames, so the sink can't rely on the pointer beyond its call.
        frame.data = picture.data();
        frame.bytes = picture.size();
        if (!m_run.StopRequested()) m_sink->OnFrame(frame);
        continue;
      }
      RenderTestPattern(chosen.pixelFormat, chosen.width, chosen.height, sequence, offset,
                        state.mirrored, raw);
      frame.data = raw.data();
      frame.bytes = raw.size();
      if (!m_run.StopRequested()) m_sink->OnFrame(frame);
    }
  }

  std::shared_ptr<SimStreamSource> m_source;
  std::shared_ptr<FrameSink> m_sink;
  PixelFormatFilter m_canShow;
  CaptureThread::Run& m_run;
  platform::FileDescriptor m_changed;
  std::size_t m_watch = 0;
  bool m_watching = false;
};

using SimStream = CaptureStream<SimStreamSource, SimStreamRun>;

// The index just past the end-of-image marker of the picture starting at
// `start`, or npos when the bytes end first.
std::size_t PictureEnd(const std::vector<std::uint8_t>& bytes, std::size_t start) {
  const std::size_t n = bytes.size();
  std::size_t i = start + 2;
  for (;;) {
    while (i < n && bytes[i] == 0xFF && i + 1 < n && bytes[i + 1] == 0xFF) ++i;
    // Any run of fill bytes is already skipped, so a marker must stand here; anything else means
    // the picture is damaged.
    if (i + 1 >= n || bytes[i] != 0xFF) return std::string::npos;
    const std::uint8_t marker = bytes[i + 1];
    i += 2;
    if (marker == 0xD9) return i;
    // Restart markers and 0x01 carry no length field, so the next marker follows directly.
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    if (i + 1 >= n) return std::string::npos;
    const std::size_t length = std::size_t{bytes[i]} << 8 | bytes[i + 1];
    // The length counts its own two bytes, so less than 2 is invalid. Jumping by it passes over a
    // thumbnail inside a segment, whose own end marker would otherwise close the picture too
    // early.
    if (length < 2 || i + length > n) return std::string::npos;
    i += length;
    // Only a start of scan is followed by data without a length. After that data the outer loop
    // goes on, since a picture may hold several scans before its end marker.
    if (marker != 0xDA) continue;
    // Entropy-coded data up to the next marker (a stuffed 0xFF00 and the
    // restart markers belong to the data).
    while (i + 1 < n) {
      if (bytes[i] != 0xFF) {
        ++i;
        continue;
      }
      const std::uint8_t next = bytes[i + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        i += 2;
        continue;
      }
      if (next == 0xFF) {
        ++i;
        continue;
      }
      break;
    }
    if (i + 1 >= n) return std::string::npos;
  }
}

std::size_t FindStart(const std::vector<std::uint8_t>& bytes, std::size_t from) {
  for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8) return i;
  }
  return std::string::npos;
}

}  // namespace

// For a range of -64 to 64 with default 0, brightness 32 gives 32 * 255 / 128 = 63, and the
// default gives 0. The 64-bit sums keep extreme control limits from overflowing, and an empty or
// reversed range gives 0 rather than a division by zero.
std::int32_t BrightnessOffset(const SimPictureState& state) {
  if (!state.hasBrightness || state.brightnessMaximum <= state.brightnessMinimum) return 0;
  const std::int64_t span = std::int64_t{state.brightnessMaximum} - state.brightnessMinimum;
  const std::int64_t moved = std::int64_t{state.brightness} - state.brightnessDefault;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(moved * 255 / span, -255, 255));
}

void RenderTestPattern(std::uint32_t pixelFormat, std::int32_t width, std::int32_t height,
                       std::uint64_t index, std::int32_t lumaOffset, bool mirrored,
                       std::vector<std::uint8_t>& out) {
  VideoFormat format;
  format.pixelFormat = pixelFormat;
  format.width = width;
  format.height = height;
  const std::uint64_t bytes = RawFrameBytes(format);
  // A format that can't be drawn leaves `out` empty, not with the previous frame's pixels.
  if (bytes == 0 || (pixelFormat != PixelFormatYuyv && pixelFormat != PixelFormatNv12)) {
    out.clear();
    return;
  }
  out.resize(static_cast<std::size_t>(bytes));
  const PatternRows rows = MakeRows(width, height, index, lumaOffset, mirrored);
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const std::size_t barsRows = h * 3 / 4;
  const std::size_t band = (h - barsRows);
  const std::size_t side = std::max<std::size_t>(2, h / 8);
  // At height 480 the bars take 360 rows and the band 120, so the 60-row square covers rows 390 to
  // 419. The comparison keeps the unsigned subtraction from wrapping in a very low picture: at
  // height 4 the band has 1 row and the side is 2, so the square starts at row 3.
  const std::size_t squareTop = barsRows + (band > side ? (band - side) / 2 : 0);
  // Rows of the band above and below the square are plain.
  std::vector<Yuv> plainBand(w, Yuv{Brighter(kBand.y, lumaOffset), kBand.u, kBand.v});
  const auto rowOf = [&](std::size_t y) -> const std::vector<Yuv>& {
    if (y < barsRows) return rows.bars;
    if (y >= squareTop && y < squareTop + side) return rows.band;
    return plainBand;
  };
  if (pixelFormat == PixelFormatYuyv) {
    const std::size_t line = w * 2;
    for (std::size_t y = 0; y < h; ++y) {
      std::uint8_t* target = out.data() + y * line;
      // rowOf returns one of three vectors, so equal addresses mean equal rows, and the line above
      // can be copied instead of packed again.
      if (y > 0 && &rowOf(y) == &rowOf(y - 1)) {
        std::memcpy(target, target - line, line);
      } else {
        PackYuyvRow(rowOf(y), target);
      }
    }
    return;
  }
  // NV12: the luma plane, then one row of interleaved chroma for two rows.
  for (std::size_t y = 0; y < h; ++y) {
    const std::vector<Yuv>& row = rowOf(y);
    std::uint8_t* target = out.data() + y * w;
    for (std::size_t x = 0; x < w; ++x) target[x] = row[x].y;
  }
  std::uint8_t* chroma = out.data() + w * h;
  for (std::size_t y = 0; y < h / 2; ++y) {
    // Each chroma row takes its colours from the upper of its two luma rows, and each pair from
    // its left pixel.
    const std::vector<Yuv>& row = rowOf(y * 2);
    std::uint8_t* target = chroma + y * w;
    for (std::size_t x = 0; x + 1 < w; x += 2) {
      target[x] = row[x].u;
      target[x + 1] = row[x].v;
    }
  }
}

// A complete picture ends after its end marker, and bytes before the next start are dropped. A
// broken one runs up to the next start found, or to the end of the file. The search always moves
// past the current start, so the loop ends.
std::vector<std::vector<std::uint8_t>> SplitJpegPictures(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::vector<std::uint8_t>> pictures;
  std::size_t start = FindStart(bytes, 0);
  while (start != std::string::npos && pictures.size() < kMaxFramesInFile) {
    const std::size_t end = PictureEnd(bytes, start);
    std::size_t next = std::string::npos;
    std::size_t stop = bytes.size();
    if (end != std::string::npos) {
      stop = end;
      next = FindStart(bytes, end);
    } else {
      next = FindStart(bytes, start + 2);
      if (next != std::string::npos) stop = next;
    }
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(start);
    pictures.emplace_back(first, bytes.begin() + static_cast<std::ptrdiff_t>(stop));
    start = next;
  }
  return pictures;
}

RefPtr<IVideoStream> MakeSimStream(std::shared_ptr<SimStreamSource> source) {
  if (source == nullptr) return nullptr;
  return MakeRef<SimStream>(std::move(source));
}

void JoinSimStream(IVideoStream* stream) {
  // The cast gives null for a null pointer or a stream of another type, and then nothing is waited
  // for.
  if (auto* own = dynamic_cast<SimStream*>(stream)) own->Join();
}

}  // namespace camera::sim
