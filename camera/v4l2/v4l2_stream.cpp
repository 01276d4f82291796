/*
 * Captures frames through memory-mapped V4L2 buffers on a capture thread and passes them, with
 * each change of state, to a FrameSink. StreamRun is one such run: Main opens its own descriptor,
 * then makes passes of Negotiate, SetUpBuffers and Stream, and releases the buffers after each
 * pass. The steps answer with an Outcome: a busy pass waits and is tried again, and other ends are
 * turned into a final state. A stop request reaches the run through its wake descriptor, and from
 * then on no state is reported.
 */
#include "camera/v4l2/v4l2_stream.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "camera/capture_thread.h"
#include "camera/stream_mode_choice.h"
#include "camera/v4l2/v4l2_backend.h"
#include "camera/v4l2/v4l2_device.h"

namespace camera::v4l2 {
namespace {

// Bounds on what a driver may list, so that a broken one cannot keep the
// thread enumerating.
constexpr std::uint32_t kMaxFormats = 64;
constexpr std::uint32_t kMaxSizes = 64;
// With discrete sizes throughout, these bounds allow at most 64 * 64 * 16 = 65536 interval entries
// to be read.
constexpr std::uint32_t kMaxIntervals = 16;
// Wake-ups with an error and no frame before the stream is given up.
constexpr int kMaxFruitlessWakes = 3;

// The kernel's text fields have a fixed size, so the search for the terminator is limited to N
// bytes and a field without one is taken whole.
template <std::size_t N>
std::string FixedText(const std::uint8_t (&field)[N]) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, N));
}

// An interval of 1/30 becomes 30 frames in 1 second, and 1001/30000 becomes 30000 frames in 1001
// seconds, with no rounding.
FrameRate RateOf(const v4l2_fract& interval) {
  // An interval is seconds per frame.
  return {interval.denominator, interval.numerator};
}

VideoFormat FormatOf(const v4l2_pix_format& pix) {
  VideoFormat format;
  format.pixelFormat = pix.pixelformat;
  // The limit of 2^30 keeps the conversion to a signed 32-bit number from turning negative,
  // whatever the driver reports.
  format.width = static_cast<std::int32_t>(std::min<std::uint32_t>(pix.width, 1u << 30));
  format.height = static_cast<std::int32_t>(std::min<std::uint32_t>(pix.height, 1u << 30));
  format.bytesPerLine = pix.bytesperline;
  format.imageBytes = pix.sizeimage;
  std::uint32_t encoding = pix.ycbcr_enc;
  std::uint32_t quantization = pix.quantization;
  // The encoding and quantization fields count only when priv holds the magic value. Otherwise
  // both are set to their default and derived from the colour space: V4L2_COLORSPACE_REC709 leads
  // to Bt709 with limited range, V4L2_COLORSPACE_JPEG to Bt601 with full range. The encoding is
  // settled first because the quantization default is mapped with it.
  if (pix.priv != V4L2_PIX_FMT_PRIV_MAGIC) encoding = quantization = 0;
  if (encoding == V4L2_YCBCR_ENC_DEFAULT) encoding = V4L2_MAP_YCBCR_ENC_DEFAULT(pix.colorspace);
  if (quantization == V4L2_QUANTIZATION_DEFAULT) {
    quantization = V4L2_MAP_QUANTIZATION_DEFAULT(false, pix.colorspace, encoding);
  }
  format.matrix = encoding == V4L2_YCBCR_ENC_709 ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
  format.range = quantization == V4L2_QUANTIZATION_FULL_RANGE ? YuvRange::Full : YuvRange::Limited;
  return format;
}

// Ok lets the next step run and Busy from a pass leads to a wait and a new pass. Stopped ends the
// run without a final state; Gone, Unsupported and Failed each have one.
enum class Outcome { Ok, Stopped, Busy, Gone, Unsupported, Failed };

Outcome OutcomeOf(int negativeErrno) {
  switch (-negativeErrno) {
    case 0:
      return Outcome::Ok;
    case EBUSY:
      return Outcome::Busy;
    case ENODEV:
    case ENXIO:
    case ENOENT:
      return Outcome::Gone;
    default:
      return Outcome::Failed;
  }
}

// One mapping of a driver buffer. The length is kept because unmapping needs it and because it
// limits how much of a frame may be read.
struct MappedBuffer {
  void* address = nullptr;
  std::size_t length = 0;
};

// One run of the capture thread: open, agree, stream, and give back.
class StreamRun {
 public:
  StreamRun(std::shared_ptr<V4l2Device> device, std::shared_ptr<FrameSink> sink,
            PixelFormatFilter canShow, CaptureThread::Run& run)
      : m_device(std::move(device)),
        m_io(m_device->SharedIo()),
        m_path("/dev/" + m_device->NodeName()),
        m_sink(std::move(sink)),
        m_canShow(canShow),
        m_run(run) {}

  // The buffers go first because giving them back takes ioctls on m_fd. If Open failed before a
  // descriptor was stored, the flags are still clear and no ioctl is made.
  ~StreamRun() {
    ReleaseBuffers();
    if (m_fd >= 0) m_io->Close(m_fd);
    if (m_closingWatch >= 0) ::close(m_closingWatch);
  }
  StreamRun(const StreamRun&) = delete;
  StreamRun& operator=(const StreamRun&) = delete;

  void Main() {
    Report(StreamState::Of(StreamState::Kind::Starting));
    Outcome outcome = Open();
    while (outcome == Outcome::Ok) {
      VideoFormat format;
      outcome = Negotiate(format);
      if (outcome == Outcome::Ok) outcome = SetUpBuffers();
      if (outcome == Outcome::Ok) {
        StreamState streaming = StreamState::Of(StreamState::Kind::Streaming);
        streaming.format = format;
        Report(streaming);
        // Once frames could flow, a later busy spell is news again, even with the same holders as
        // before.
        m_busyReported = false;
        outcome = Stream();
      }
      // Also runs after a set-up that failed halfway, and before the wait below, so that no
      // buffers are held while another program has the camera.
      ReleaseBuffers();
      if (outcome == Outcome::Busy) outcome = WaitWhileBusy();
    }
    switch (outcome) {
      case Outcome::Gone:
        Report(StreamState::Of(StreamState::Kind::Gone));
        break;
      case Outcome::Unsupported:
        Report(StreamState::Of(StreamState::Kind::Unsupported));
        break;
      case Outcome::Failed: {
        StreamState failed = StreamState::Of(StreamState::Kind::Failed);
        failed.status = m_failure != 0 ? StatusFromError(m_failure) : StatusFail;
        Report(failed);
        break;
      }
      default:
        break;
    }
  }

 private:
  void Report(const StreamState& state) {
    if (!m_run.StopRequested()) m_sink->OnStreamState(state);
  }

  int Ioctl(unsigned long request, void* argument) {
    return RetryIoctl(*m_io, m_fd, request, argument);
  }

  // Keeps the errno only for Failed, the one outcome whose final state carries a status.
  Outcome Fail(int negativeErrno) {
    const Outcome outcome = OutcomeOf(negativeErrno);
    if (outcome == Outcome::Failed) m_failure = negativeErrno;
    return outcome;
  }

  Outcome Open() {
    const int fd = RetryOpen(*m_io, m_path, CaptureNodeOpenFlags());
    if (fd < 0) return Fail(fd);
    // Stored before the checks below, so that the destructor closes it whichever of them ends the
    // run.
    m_fd = fd;
    // After an unplug the node's name may belong to another camera by now.
    v4l2_capability mine;
    v4l2_capability shown;
    std::memset(&mine, 0, sizeof mine);
    std::memset(&shown, 0, sizeof shown);
    if (const int error = Ioctl(VIDIOC_QUERYCAP, &mine); error < 0) return Fail(error);
    if (const int error = m_device->Ioctl(VIDIOC_QUERYCAP, &shown); error < 0) return Fail(error);
    if (FixedText(mine.card) != FixedText(shown.card) ||
        FixedText(mine.bus_info) != FixedText(shown.bus_info)) {
      return Outcome::Gone;
    }
    // Where the driver fills device_caps it describes this node alone, while capabilities covers
    // the whole device, whose other nodes may stream when this one cannot.
    const std::uint32_t caps =
        (mine.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? mine.device_caps : mine.capabilities;
    if ((caps & V4L2_CAP_STREAMING) == 0) return Outcome::Unsupported;
    return Outcome::Ok;
  }

  // Empty when the driver does not tell a rate or gives a zero numerator; Negotiate then starts
  // from a default FrameRate.
  std::optional<FrameRate> CurrentRate() {
    v4l2_streamparm parm;
    std::memset(&parm, 0, sizeof parm);
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_G_PARM, &parm) < 0 ||
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) == 0 ||
        parm.parm.capture.timeperframe.numerator == 0) {
      return std::nullopt;
    }
    return RateOf(parm.parm.capture.timeperframe);
  }

  void AddRates(std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height,
                std::vector<VideoMode>& modes) {
    const VideoMode base{pixelFormat, static_cast<std::int32_t>(width),
                         static_cast<std::int32_t>(height), {}};
    bool any = false;
    for (std::uint32_t index = 0; index < kMaxIntervals; ++index) {
      v4l2_frmivalenum interval;
      std::memset(&interval, 0, sizeof interval);
      interval.index = index;
      interval.pixel_format = pixelFormat;
      interval.width = width;
      interval.height = height;
      if (Ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0) break;
      VideoMode mode = base;
      if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
        if (interval.discrete.numerator == 0) continue;
        mode.rate = RateOf(interval.discrete);
        modes.push_back(mode);
        any = true;
        continue;
      }
      // A range: its fastest end.
      if (interval.stepwise.min.numerator != 0) {
        // The smallest interval is the highest rate: a range from 1/60 to 1/5 adds one mode of 60
        // frames per second. A range is described by a single entry, so the loop ends after it.
        mode.rate = RateOf(interval.stepwise.min);
        modes.push_back(mode);
        any = true;
      }
      break;
    }
    // A size without a usable interval is still offered, with a default rate, so that a driver
    // that lists no rates does not lose the size.
    if (!any) modes.push_back(base);
  }

  std::vector<VideoMode> OfferedModes() {
    std::vector<VideoMode> modes;
    for (std::uint32_t index = 0; index < kMaxFormats; ++index) {
      v4l2_fmtdesc description;
      std::memset(&description, 0, sizeof description);
      description.index = index;
      description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (Ioctl(VIDIOC_ENUM_FMT, &description) < 0) break;
      const std::uint32_t pixelFormat = description.pixelformat;
      // Formats that cannot be shown are dropped before their sizes and rates are asked for, which
      // saves the nested ioctls.
      if (!m_canShow(pixelFormat)) continue;
      for (std::uint32_t sizeIndex = 0; sizeIndex < kMaxSizes; ++sizeIndex) {
        v4l2_frmsizeenum size;
        std::memset(&size, 0, sizeof size);
        size.index = sizeIndex;
        size.pixel_format = pixelFormat;
        if (Ioctl(VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
          AddRates(pixelFormat, size.discrete.width, size.discrete.height, modes);
          continue;
        }
        // A range of sizes: the preferred size where it is in the range,
        // and the largest.
        const v4l2_frmsize_stepwise& range = size.stepwise;
        // The lower bounds are tested before the unsigned subtractions, which would wrap for a
        // smaller size. A step of 0 is taken as 1 to keep the remainder defined. With a minimum
        // width of 48 and a step of 16, 640 fits: 592 is 37 * 16.
        const auto fits = [&range](std::uint32_t w, std::uint32_t h) {
          const std::uint32_t stepW = std::max<std::uint32_t>(range.step_width, 1);
          const std::uint32_t stepH = std::max<std::uint32_t>(range.step_height, 1);
          return w >= range.min_width && w <= range.max_width && h >= range.min_height &&
                 h <= range.max_height && (w - range.min_width) % stepW == 0 &&
                 (h - range.min_height) % stepH == 0;
        };
        const auto preferredW = static_cast<std::uint32_t>(kPreferredMaxWidth);
        const auto preferredH = static_cast<std::uint32_t>(kPreferredMaxHeight);
        if (fits(preferredW, preferredH)) AddRates(pixelFormat, preferredW, preferredH, modes);
        if (fits(640, 480)) AddRates(pixelFormat, 640, 480, modes);
        AddRates(pixelFormat, range.max_width, range.max_height, modes);
        break;
      }
    }
    return modes;
  }

  // Starts from the format and rate the node has now, lets ChooseStreamMode pick among these and
  // the offered modes, and writes only what differs. The result describes what the driver
  // answered, not what was asked for.
  Outcome Negotiate(VideoFormat& format) {
    v4l2_format current;
    std::memset(&current, 0, sizeof current);
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int error = Ioctl(VIDIOC_G_FMT, &current); error < 0) return Fail(error);
    const std::optional<FrameRate> currentRate = CurrentRate();
    const VideoMode currentMode{current.fmt.pix.pixelformat,
                                static_cast<std::int32_t>(current.fmt.pix.width),
                                static_cast<std::int32_t>(current.fmt.pix.height),
                                currentRate.value_or(FrameRate{})};
    const std::optional<VideoMode> chosen =
        ChooseStreamMode(currentMode, OfferedModes(), m_canShow);
    if (!chosen) return Outcome::Unsupported;

    v4l2_format applied = current;
    if (chosen->pixelFormat != currentMode.pixelFormat || chosen->width != currentMode.width ||
        chosen->height != currentMode.height) {
      std::memset(&applied, 0, sizeof applied);
      applied.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      applied.fmt.pix.pixelformat = chosen->pixelFormat;
      applied.fmt.pix.width = static_cast<std::uint32_t>(chosen->width);
      applied.fmt.pix.height = static_cast<std::uint32_t>(chosen->height);
      applied.fmt.pix.field = V4L2_FIELD_NONE;
      // Marks the extended colour fields as valid; they are zero here, which asks for the
      // defaults.
      applied.fmt.pix.priv = V4L2_PIX_FMT_PRIV_MAGIC;
      if (const int error = Ioctl(VIDIOC_S_FMT, &applied); error < 0) return Fail(error);
      // VIDIOC_S_FMT may succeed with another pixel format than the one requested, so the answer
      // is tested again.
      if (!m_canShow(applied.fmt.pix.pixelformat)) return Outcome::Unsupported;
    }
    FrameRate rate = currentRate.value_or(FrameRate{});
    if (chosen->rate.frames != 0 && !(chosen->rate == rate)) {
      v4l2_streamparm parm;
      std::memset(&parm, 0, sizeof parm);
      parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      // The pair is swapped back into an interval: 30 frames in 1 second is written as 1/30.
      parm.parm.capture.timeperframe = {chosen->rate.seconds, chosen->rate.frames};
      // A camera that keeps its own rate still streams.
      if (Ioctl(VIDIOC_S_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator != 0) {
        rate = RateOf(parm.parm.capture.timeperframe);
      }
    }
    format = FormatOf(applied.fmt.pix);
    format.rate = rate;
    return Outcome::Ok;
  }

  // Requests, maps and queues the buffers, then starts streaming. A failure at any step returns at
  // once and leaves the undoing to ReleaseBuffers, which Main calls after every pass.
  Outcome SetUpBuffers() {
    v4l2_requestbuffers request;
    std::memset(&request, 0, sizeof request);
    request.count = kStreamBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int error = Ioctl(VIDIOC_REQBUFS, &request); error < 0) return Fail(error);
    // Set as soon as the driver holds buffers for this descriptor, so that a failure further down
    // still gives them back.
    m_requested = true;
    if (request.count == 0) return Fail(-ENOMEM);
    // The driver may grant more or fewer buffers than requested, so its count is used, up to four
    // times kStreamBuffers.
    for (std::uint32_t index = 0; index < request.count && index < kStreamBuffers * 4; ++index) {
      v4l2_buffer buffer;
      std::memset(&buffer, 0, sizeof buffer);
      buffer.index = index;
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (const int error = Ioctl(VIDIOC_QUERYBUF, &buffer); error < 0) return Fail(error);
      void* address = m_io->MapBuffer(m_fd, buffer.length, buffer.m.offset);
      if (address == nullptr) return Fail(-ENOMEM);
      // Added in index order, so position i is the driver's buffer i; Stream looks buffers up that
      // way.
      m_buffers.push_back({address, buffer.length});
    }
    for (std::uint32_t index = 0; index < m_buffers.size(); ++index) {
      if (const int error = Queue(index); error < 0) return Fail(error);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int error = Ioctl(VIDIOC_STREAMON, &type); error < 0) return Fail(error);
    m_streaming = true;
    return Outcome::Ok;
  }

  int Queue(std::uint32_t index) {
    v4l2_buffer buffer;
    std::memset(&buffer, 0, sizeof buffer);
    buffer.index = index;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    return Ioctl(VIDIOC_QBUF, &buffer);
  }

  // Undoes SetUpBuffers in reverse: stop, unmap, then free with a request whose count is 0.
  // Unmapping comes before freeing because a driver may refuse to free mapped buffers. Each part
  // clears its own mark, so the second call from the destructor does nothing more.
  void ReleaseBuffers() {
    if (m_streaming) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      Ioctl(VIDIOC_STREAMOFF, &type);
      m_streaming = false;
    }
    for (const MappedBuffer& buffer : m_buffers) m_io->UnmapBuffer(buffer.address, buffer.length);
    m_buffers.clear();
    if (m_requested) {
      v4l2_requestbuffers request;
      std::memset(&request, 0, sizeof request);
      request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      request.memory = V4L2_MEMORY_MMAP;
      Ioctl(VIDIOC_REQBUFS, &request);
      m_requested = false;
    }
  }

  // Frames until a stop, an unplug or a failure. Every filled buffer is
  // taken at once; only the newest is handed on, the others go straight
  // back to the driver.
  Outcome Stream() {
    int fruitless = 0;
    for (;;) {
      // No time limit: with no frames arriving, the wake descriptor is what lets a stop request
      // through.
      const int ready = m_io->WaitForStream(m_fd, m_run.WakeDescriptor(), -1);
      if (m_run.StopRequested()) return Outcome::Stopped;
      std::optional<v4l2_buffer> newest;
      for (;;) {
        v4l2_buffer buffer;
        std::memset(&buffer, 0, sizeof buffer);
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        const int error = Ioctl(VIDIOC_DQBUF, &buffer);
        if (error == -EAGAIN) break;
        // EIO alone does not tell an unplugged camera from a passing fault, so DeviceError asks
        // the device.
        if (error < 0) return Fail(error == -EIO ? DeviceError() : error);
        if (buffer.index >= m_buffers.size()) return Fail(-EIO);
        const bool usable = (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && buffer.bytesused != 0;
        if (!usable) {
          if (const int requeued = Queue(buffer.index); requeued < 0) return Fail(requeued);
          continue;
        }
        // If buffers 0, 1 and 2 are filled, 0 is requeued when 1 is taken and 1 when 2 is taken,
        // and 2 is handed on.
        if (newest) {
          if (const int requeued = Queue(newest->index); requeued < 0) return Fail(requeued);
        }
        newest = buffer;
      }
      if (!newest) {
        // An error with nothing to take: the device is gone or broken.
        if ((ready & V4l2Io::WaitForError) != 0 && ++fruitless >= kMaxFruitlessWakes) {
          return Fail(DeviceError());
        }
        continue;
      }
      fruitless = 0;
      const MappedBuffer& mapped = m_buffers[newest->index];
      CapturedFrame frame;
      frame.data = static_cast<const std::uint8_t*>(mapped.address);
      // The driver's byte count is limited to the mapping, so the sink cannot be told to read past
      // its end.
      frame.bytes = std::min<std::size_t>(newest->bytesused, mapped.length);
      frame.sequence = newest->sequence;
      if (m_run.StopRequested()) return Outcome::Stopped;
      // The frame points straight into the mapping, and the buffer is requeued right after this
      // call. A sink that needs the pixels later must copy them before it returns.
      m_sink->OnFrame(frame);
      if (const int requeued = Queue(newest->index); requeued < 0) return Fail(requeued);
    }
  }

  // The errno that tells an unplugged camera from a failing one.
  int DeviceError() {
    v4l2_capability caps;
    std::memset(&caps, 0, sizeof caps);
    const int error = Ioctl(VIDIOC_QUERYCAP, &caps);
    return error < 0 ? error : -EIO;
  }

  // Says who holds the camera, then waits until a program closes the node
  // or the retry time passes; Ok to try again.
  Outcome WaitWhileBusy() {
    StreamState busy = StreamState::Of(StreamState::Kind::Busy);
    busy.holders = m_io->ProgramsHolding(m_path);
    // Reports the first refusal and each change of holders, so that repeated retries do not send
    // the same state again.
    if (!m_busyReported || busy.holders != m_lastHolders) {
      Report(busy);
      m_busyReported = true;
      m_lastHolders = busy.holders;
    }
    if (m_closingWatch < 0) m_closingWatch = m_io->WatchNodeClosing(m_path);
    // poll skips a negative descriptor, so without a closing watch the wait ends by the retry time
    // or a stop.
    pollfd fds[2] = {{m_run.WakeDescriptor(), POLLIN, 0}, {m_closingWatch, POLLIN, 0}};
    int ready = 0;
    do {
      ready = ::poll(fds, 2, kBusyRetryMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (m_run.StopRequested()) return Outcome::Stopped;
    if (m_closingWatch >= 0 && (fds[1].revents & POLLIN) != 0) {
      // Drains the pending events; left unread, they would make the next poll return at once. The
      // loop ends when read returns nothing or an error, so the descriptor has to be non-blocking.
      char events[4096];
      while (::read(m_closingWatch, events, sizeof events) > 0) {
      }
    }
    return Outcome::Ok;
  }

  // Must come before m_io and m_path, which are initialised from this member after the
  // constructor's argument has been moved into it.
  std::shared_ptr<V4l2Device> m_device;
  std::shared_ptr<V4l2Io> m_io;
  std::string m_path;
  std::shared_ptr<FrameSink> m_sink;
  PixelFormatFilter m_canShow;
  CaptureThread::Run& m_run;
  int m_fd = -1;
  int m_failure = 0;
  bool m_requested = false;
  bool m_streaming = false;
  std::vector<MappedBuffer> m_buffers;
  // Opened at the first busy wait and kept across retries until the run ends.
  int m_closingWatch = -1;
  bool m_busyReported = false;
  std::vector<std::string> m_lastHolders;
};

using V4l2Stream = CaptureStream<V4l2Device, StreamRun>;

}  // namespace

RefPtr<IVideoStream> MakeV4l2Stream(std::shared_ptr<V4l2Device> device) {
  if (device == nullptr) return nullptr;
  return MakeRef<V4l2Stream>(std::move(device));
}

// A null stream or one of another backend fails the cast and is left alone.
void JoinV4l2Stream(IVideoStream* stream) {
  if (auto* own = dynamic_cast<V4l2Stream*>(stream)) own->Join();
}

}  // namespace camera::v4l2
