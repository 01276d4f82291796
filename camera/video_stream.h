// A camera's picture as a stream of frames: started and stopped by its
// user, run by a capture thread of its own that hands each frame to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/capture_device.h"
#include "camera/video_format.h"

namespace camera {

// One frame as the camera delivered it; the bytes are valid only during
// the call that hands it over.
struct CapturedFrame {
  const std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
  std::uint64_t sequence = 0;  // the camera's count; gaps are frames it dropped
};

struct StreamState {
  enum class Kind {
    Starting,     // opening the camera and agreeing on a format
    Streaming,    // frames follow, in `format`
    Busy,         // another program streams the camera; retried when it frees
    Gone,         // the camera was unplugged; the stream has ended
    Unsupported,  // no format the camera offers can be shown; the stream has ended
    Failed,       // any other failure (`status`); the stream has ended
  };
  Kind kind = Kind::Starting;
  VideoFormat format;
  // Busy: the programs of this user that hold the camera, most likely first.
  std::vector<std::string> holders;
  Status status = StatusOk;

  static StreamState Of(Kind kind) {
    StreamState state;
    state.kind = kind;
    return state;
  }
};

// Receives a stream's state and frames, on the stream's capture thread.
// Calls never overlap; once Stop has returned no new call begins (one that
// had begun may still be running).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void OnStreamState(const StreamState& state) = 0;
  // A frame in the format of the last Streaming state. A sink that is slow
  // makes the stream drop frames, never queue them.
  virtual void OnFrame(const CapturedFrame& frame) = 0;
};

// Whether frames of `pixelFormat` can be shown; the stream offers only
// such formats to agree on.
using PixelFormatFilter = bool (*)(std::uint32_t pixelFormat);

class IVideoStream : public IUnknown {
 public:
  // Starts the capture thread, which opens the camera, agrees on a format
  // (the camera's current one when `canShow` accepts it, else the best
  // shown one up to 1280x720), and hands states and frames to `sink`. Never
  // waits for the camera. StatusFalse when already started.
  virtual Status Start(std::shared_ptr<FrameSink> sink, PixelFormatFilter canShow) = 0;
  // Ends the stream: the capture thread wakes at once, gives the camera
  // back and ends on its own. Never waits for the camera; a later Start
  // opens the camera once that thread has given it back.
  virtual void Stop() = 0;
};

}  // namespace camera
