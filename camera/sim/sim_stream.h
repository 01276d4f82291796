// The picture of a simulated camera: a moving test pattern in YUYV or NV12,
// or the JPEG pictures of a file in turn, at the format's rate, whose
// pixels follow the camera's brightness and mirror as a real camera's do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/sim/sim_description.h"
#include "camera/video_format.h"
#include "camera/video_stream.h"
#include "platform/window.h"

namespace camera::sim {

// What a stream reads of its device, taken under the device's lock.
struct SimPictureState {
  bool present = false;
  std::vector<SimFormat> formats;
  std::optional<std::string> heldBy;
  bool hasBrightness = false;
  std::int32_t brightness = 0;
  std::int32_t brightnessMinimum = 0;
  std::int32_t brightnessMaximum = 0;
  std::int32_t brightnessDefault = 0;
  bool mirrored = false;  // an output pin has its flip bit set
};

class SimStreamSource {
 public:
  virtual ~SimStreamSource() = default;
  virtual SimPictureState Read() = 0;
  // `changed` runs on any thread when the device may have come, gone or
  // been let go of, until Unwatch.
  virtual std::size_t Watch(std::function<void()> changed) = 0;
  virtual void Unwatch(std::size_t id) = 0;
};

RefPtr<IVideoStream> MakeSimStream(std::shared_ptr<SimStreamSource> source);

// Waits for the capture thread of `stream` (made by MakeSimStream) to end:
// for tests.
void JoinSimStream(IVideoStream* stream);

// ---- The pictures, also for tests ----

// How far the brightness moves every pixel's luma: the whole range of the
// control spans the whole range of the pixels.
std::int32_t BrightnessOffset(const SimPictureState& state);

// Frame `index` of the test pattern: eight colour bars (white, yellow,
// cyan, green, magenta, red, blue, black from the left) over three
// quarters of the height, and below them a dark band with a white square
// that moves a little each frame. `out` gets RawFrameBytes of the format.
void RenderTestPattern(std::uint32_t pixelFormat, std::int32_t width, std::int32_t height,
                       std::uint64_t index, std::int32_t lumaOffset, bool mirrored,
                       std::vector<std::uint8_t>& out);

// The JPEG pictures of a file of pictures one after another: each from its
// start-of-image marker to the end-of-image marker that closes it (or to
// the next picture's start, when it is cut short).
std::vector<std::vector<std::uint8_t>> SplitJpegPictures(const std::vector<std::uint8_t>& bytes);

inline constexpr std::size_t kMaxFramesFileBytes = 64u << 20;
inline constexpr std::size_t kMaxFramesInFile = 10000;

}  // namespace camera::sim
