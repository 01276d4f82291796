// The general converter: libv4lconvert for the raw and vendor formats the
// program has no converter of its own for (Bayer patterns, 16-bit RGB,
// 4:2:2 semi-planar, the compressed formats of old webcam chips). It runs
// detached from any device, so it never flips or adjusts the picture the
// way it does for cameras in its own tables.
#pragma once

#include <cstdint>
#include <memory>

#include "camera/frame_converter.h"

namespace camera::v4l2 {

bool LibV4lConverts(std::uint32_t pixelFormat);

// Null when the format is not one LibV4lConverts names or the library
// cannot be set up.
std::unique_ptr<FrameConverter> MakeLibV4lConverter(const VideoFormat& format);

// The general converter for a format the program also converts itself,
// for comparing the two.
std::unique_ptr<FrameConverter> MakeLibV4lConverterForComparison(const VideoFormat& format);

}  // namespace camera::v4l2
