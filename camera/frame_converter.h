// Turns a camera's frames into the window's pixels: opaque 0xAARRGGBB
// words (platform::Image), the layout the window surface and cairo share,
// so that what a converter writes is copied to the window as it is.
#pragma once

#include <cstdint>
#include <memory>

#include "camera/video_format.h"
#include "camera/video_stream.h"
#include "platform/window.h"

namespace camera {

class FrameConverter {
 public:
  virtual ~FrameConverter() = default;
  // Writes the frame into `out` (made the format's size). False for a
  // frame that is damaged or short: `out` may then hold part of it and is
  // not to be shown.
  virtual bool Convert(const CapturedFrame& frame, platform::Image& out) = 0;
};

// Whether frames of `pixelFormat` can be converted (by the program's own
// converters or the general one).
bool CanConvert(std::uint32_t pixelFormat);

// The converter for `format`, or null when it cannot be shown or its size
// is out of bounds.
std::unique_ptr<FrameConverter> MakeFrameConverter(const VideoFormat& format);

// The program's own converters only (for comparing with the general one).
std::unique_ptr<FrameConverter> MakeOwnFrameConverter(const VideoFormat& format);

// Bytes one frame of a raw format takes at the format's size and row
// length, or 0 when the format is compressed or unknown.
std::uint64_t RawFrameBytes(const VideoFormat& format);

// The row length a raw format has without padding, or 0.
std::uint32_t TightBytesPerLine(std::uint32_t pixelFormat, std::int32_t width);

}  // namespace camera
