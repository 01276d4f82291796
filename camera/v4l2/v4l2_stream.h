// The picture of a V4L2 capture node: a descriptor of its own (so that
// closing the stream gives the camera back to other programs while the
// controls stay open), memory-mapped buffers, and a capture thread that
// sleeps in poll(2).
#pragma once

#include <memory>

#include "camera/video_stream.h"

namespace camera::v4l2 {

class V4l2Device;

// Buffers the driver is asked for: enough that the driver always has one to
// fill while the newest is converted and one waits to be given back.
inline constexpr std::uint32_t kStreamBuffers = 4;
// While another program streams the camera, it is tried again when a
// program closes the node, and at most this often otherwise.
inline constexpr int kBusyRetryMilliseconds = 1000;

// The stream of the node `device` has open; frames come from a new
// descriptor on the same node, checked to be the same device.
RefPtr<IVideoStream> MakeV4l2Stream(std::shared_ptr<V4l2Device> device);

// Waits for the capture thread of `stream` (made by MakeV4l2Stream) to end:
// for tests.
void JoinV4l2Stream(IVideoStream* stream);

}  // namespace camera::v4l2
