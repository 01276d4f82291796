// The camera library's stream on vivid, in this process: the format it
// agrees on, frames that arrive at the driver's rate, pixels that follow
// the driver's brightness, the camera free for another program the moment
// the stream is stopped, and another program's stream reported busy with
// its name until it lets go.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "camera/frame_converter.h"
#include "camera/v4l2/v4l2_stream.h"
#include "camera/video_stream.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"

#include <linux/videodev2.h>

namespace rig {
namespace {

class Sink final : public camera::FrameSink {
 public:
  void OnStreamState(const camera::StreamState& state) override {
    std::lock_guard lock(m_mutex);
    m_states.push_back(state);
    m_changed.notify_all();
  }
  void OnFrame(const camera::CapturedFrame& frame) override {
    std::lock_guard lock(m_mutex);
    ++m_frames;
    m_last.assign(frame.data, frame.data + frame.bytes);
    m_changed.notify_all();
  }

  // Up to `seconds` (a bound against a hang) until a state of `kind` came.
  bool WaitState(camera::StreamState::Kind kind, int seconds, camera::StreamState* found = nullptr) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const camera::StreamState& state : m_states) {
        if (state.kind == kind) {
          if (found != nullptr) *found = state;
          return true;
        }
      }
      return false;
    });
  }
  // Up to `seconds` until `count` more frames came; the last one.
  bool WaitFrames(std::size_t count, int seconds, std::vector<std::uint8_t>* last = nullptr) {
    std::unique_lock lock(m_mutex);
    const std::size_t wanted = m_frames + count;
    const bool came = m_changed.wait_for(lock, std::chrono::seconds(seconds),
                                         [&] { return m_frames >= wanted; });
    if (last != nullptr) *last = m_last;
    return came;
  }
  std::size_t Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<camera::StreamState> m_states;
  std::size_t m_frames = 0;
  std::vector<std::uint8_t> m_last;
};

// The mean luma of a YUYV frame.
double MeanLuma(const std::vector<std::uint8_t>& yuyv) {
  if (yuyv.size() < 2) return 0;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < yuyv.size(); i += 2) sum += yuyv[i];
  return static_cast<double>(sum) / static_cast<double>(yuyv.size() / 2);
}

std::string Node(const ListedCamera& camera) { return "/dev/" + camera.node; }

void Stream(const Options& /*options*/) {
  const std::vector<ListedCamera> cameras = ListCameras();
  if (!Check(!cameras.empty(), "a camera is listed")) return;
  const ListedCamera& listed = cameras.front();
  const std::string node = Node(listed);
  // As a user or another tool may have left it: 640x480 YUYV at 25 a second.
  const CommandResult setUp = RunCommand("v4l2-ctl -d " + node +
                                         " --set-fmt-video=width=640,height=480,pixelformat=YUYV"
                                         " --set-parm=25");
  Check(setUp.status == 0, "v4l2-ctl sets the format", setUp.output);
  BoundCamera camera;
  if (!Check(camera.Bind(listed), "the camera binds")) return;
  DriverNode driver(listed.node);

  auto sink = std::make_shared<Sink>();
  camera::RefPtr<camera::IVideoStream> stream = camera.Filter()->QueryVideoStream();
  if (!Check(stream != nullptr, "the filter gives a stream")) return;
  Check(stream->Start(sink, camera::CanConvert) == camera::StatusOk, "the stream starts");
  camera::StreamState streaming;
  if (!Check(sink->WaitState(camera::StreamState::Kind::Streaming, 20, &streaming),
             "the stream agrees on a format")) {
    return;
  }
  Check(streaming.format.pixelFormat == camera::PixelFormatYuyv && streaming.format.width == 640 &&
            streaming.format.height == 480,
        "it takes the camera's current format, 640x480 YUYV",
        camera::PixelFormatName(streaming.format.pixelFormat) + " " +
            std::to_string(streaming.format.width) + "x" + std::to_string(streaming.format.height));
  CheckEqual(static_cast<long long>(streaming.format.rate.PerSecond() + 0.5), 25,
             "at the camera's rate");
  std::vector<std::uint8_t> frame;
  const double start = SecondsSinceStart();
  const std::size_t before = sink->Frames();
  Check(sink->WaitFrames(20, 20, &frame), "frames arrive");
  const double seconds = SecondsSinceStart() - start;
  Note("20 frames in " + std::to_string(seconds) + " s (" +
       std::to_string(static_cast<double>(sink->Frames() - before) / seconds) + " a second)");
  CheckEqual(static_cast<long long>(frame.size()), 640 * 480 * 2, "a frame is a whole picture");

  // The driver's brightness reaches the pixels.
  std::int32_t brightness = 0;
  driver.Get(V4L2_CID_BRIGHTNESS, brightness);
  const double darker = MeanLuma(frame);
  driver.Set(V4L2_CID_BRIGHTNESS, 230);
  sink->WaitFrames(3, 10);
  sink->WaitFrames(1, 10, &frame);
  const double brighter = MeanLuma(frame);
  Check(brighter > darker + 20, "the picture is brighter with the camera's brightness up",
        std::to_string(darker) + " -> " + std::to_string(brighter));
  driver.Set(V4L2_CID_BRIGHTNESS, brightness);

  // Stopped, the camera is free for another program at once: no wait for
  // the capture thread.
  stream->Stop();
  const CommandResult other =
      RunCommand("v4l2-ctl -d " + node + " --stream-mmap --stream-count=3 2>&1");
  Check(other.status == 0, "another program streams right after the stream is stopped", other.output);
  camera::v4l2::JoinV4l2Stream(stream.Get());

  // Another program streaming: busy, and named.
  RunCommand("v4l2-ctl -d " + node + " --stream-mmap --stream-count=100000 >/dev/null 2>&1 & "
             "echo $! >/tmp/other-stream.pid");
  // It holds the camera once it has mapped its buffers.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const CommandResult maps =
        RunCommand("/bin/busybox grep -c video /proc/$(/bin/busybox cat /tmp/other-stream.pid)/maps");
    if (maps.status == 0 && maps.output != "0\n") break;
    PauseMilliseconds(50);
  }
  auto busySink = std::make_shared<Sink>();
  camera::RefPtr<camera::IVideoStream> second = camera.Filter()->QueryVideoStream();
  second->Start(busySink, camera::CanConvert);
  camera::StreamState busy;
  if (Check(busySink->WaitState(camera::StreamState::Kind::Busy, 20, &busy),
            "the stream finds the camera busy")) {
    Check(!busy.holders.empty() && busy.holders.front() == "v4l2-ctl",
          "the program holding it is named",
          busy.holders.empty() ? std::string("nobody") : busy.holders.front());
  }
  RunCommand("kill $(/bin/busybox cat /tmp/other-stream.pid)");
  const double letGo = SecondsSinceStart();
  Check(busySink->WaitState(camera::StreamState::Kind::Streaming, 20),
        "the camera is taken once the other program lets go");
  Note("taken " + std::to_string(SecondsSinceStart() - letGo) + " s after the other program ended");
  Check(busySink->WaitFrames(5, 20), "and its frames arrive");
  second->Stop();
  camera::v4l2::JoinV4l2Stream(second.Get());
}

RIG_SUITE("stream", Stream);

}  // namespace
}  // namespace rig
