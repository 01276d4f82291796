// Which of a camera's modes a preview streams in.
#pragma once

#include <optional>
#include <vector>

#include "camera/video_format.h"
#include "camera/video_stream.h"

namespace camera {

// The largest a chosen mode may be, unless it is the camera's current one.
inline constexpr std::int32_t kPreferredMaxWidth = 1280;
inline constexpr std::int32_t kPreferredMaxHeight = 720;
// A mode at this rate or above is smooth; a raw mode below it loses to a
// compressed one of the same size that keeps it (a raw picture on USB 2.0
// at 1280x720 comes at about 10 frames a second, MJPEG at 30).
inline constexpr double kSmoothFramesPerSecond = 25.0;

// The camera's current mode when it can be shown; else the best mode
// `canShow` accepts of those offered up to 1280x720: smooth ones before
// others, then the largest, then the higher rate (up to 30), then raw
// before compressed; else the smallest mode that can be shown. None when
// nothing offered can be shown.
std::optional<VideoMode> ChooseStreamMode(const std::optional<VideoMode>& current,
                                          const std::vector<VideoMode>& offered,
                                          PixelFormatFilter canShow);

}  // namespace camera
