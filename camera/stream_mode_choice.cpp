/*
 * Picks one video mode from a camera's current one and its offered list. A usable current mode
 * wins at once; otherwise the offers are narrowed by validity and the caller's filter, then by the
 * preferred size, and a tuple comparison settles the rest. Nothing is kept between calls.
 */
#include "camera/stream_mode_choice.h"

#include <algorithm>
#include <tuple>

namespace camera {
namespace {

bool IsCompressed(std::uint32_t pixelFormat) {
  return pixelFormat == PixelFormatMjpeg || pixelFormat == PixelFormatJpeg;
}

std::int64_t Area(const VideoMode& mode) {
  // Both sides are widened first, so the product is formed in 64 bits.
  return std::int64_t{mode.width} * std::int64_t{mode.height};
}

bool Valid(const VideoMode& mode) {
  return mode.width > 0 && mode.height > 0 && mode.width <= kMaxFrameWidth &&
         mode.height <= kMaxFrameHeight;
}

}  // namespace

std::optional<VideoMode> ChooseStreamMode(const std::optional<VideoMode>& current,
                                          const std::vector<VideoMode>& offered,
                                          PixelFormatFilter canShow) {
  if (canShow == nullptr) return std::nullopt;
  if (current && Valid(*current) && canShow(current->pixelFormat)) return current;

  std::vector<VideoMode> showable;
  for (const VideoMode& mode : offered) {
    if (Valid(mode) && canShow(mode.pixelFormat)) showable.push_back(mode);
  }
  if (showable.empty()) return std::nullopt;

  std::vector<VideoMode> fitting;
  for (const VideoMode& mode : showable) {
    if (mode.width <= kPreferredMaxWidth && mode.height <= kPreferredMaxHeight) {
      fitting.push_back(mode);
    }
  }
  if (fitting.empty()) {
    // The negated rate makes the faster of two equal areas compare as less.
    return *std::min_element(showable.begin(), showable.end(),
                             [](const VideoMode& a, const VideoMode& b) {
                               return std::make_tuple(Area(a), -a.rate.PerSecond()) <
                                      std::make_tuple(Area(b), -b.rate.PerSecond());
                             });
  }
  // A camera whose best rate is below the smooth one is judged by its best.
  double best = 0;
  for (const VideoMode& mode : fitting) best = std::max(best, mode.rate.PerSecond());
  // With a best rate of 15 this is 15, so at least one fitting mode passes the rate test.
  const double smooth = std::min(kSmoothFramesPerSecond, best);
  const auto rank = [smooth](const VideoMode& mode) {
    const double rate = mode.rate.PerSecond();
    // Rates from 30 up tie in the third place, so raw at 30 beats compressed at 60 of the same
    // size.
    return std::make_tuple(rate >= smooth, Area(mode), std::min(rate, 30.0),
                           !IsCompressed(mode.pixelFormat), rate);
  };
  return *std::max_element(fitting.begin(), fitting.end(),
                           [&](const VideoMode& a, const VideoMode& b) { return rank(a) < rank(b); });
}

}  // namespace camera
