/*
 * Checks ChooseStreamMode against a table in which each case gives the mode the camera is in, the
 * modes it offers and the mode that must come back, or none when nothing can be shown. One loop
 * runs the cases with the same ShowsKnown predicate, so a case makes a mode unshowable only by
 * giving it the kOther format. To pin down a further rule, add a row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "camera/stream_mode_choice.h"

namespace camera {
namespace {

constexpr std::uint32_t kRaw = PixelFormatYuyv;
constexpr std::uint32_t kJpeg = PixelFormatMjpeg;
constexpr std::uint32_t kOther = FourCc('Z', 'Z', 'Z', 'Z');

// Refuses just the one made-up format; raw and MJPEG both pass, so the choice between those two is
// left to ChooseStreamMode.
bool ShowsKnown(std::uint32_t pixelFormat) { return pixelFormat != kOther; }

// The rate is the pair {fps, 1}, so 30 becomes {30, 1}; the table holds whole rates only.
VideoMode Mode(std::uint32_t format, std::int32_t w, std::int32_t h, std::uint32_t fps) {
  return {format, w, h, {fps, 1}};
}

TEST(StreamModeChoice, TableOfCameras) {
  const struct {
    const char* camera;
    std::optional<VideoMode> current;
    std::vector<VideoMode> offered;
    std::optional<VideoMode> chosen;
  } cases[] = {
      {"the current mode when it can be shown, however large",
       Mode(kRaw, 1920, 1080, 5),
       {Mode(kRaw, 640, 480, 30), Mode(kRaw, 1920, 1080, 5)},
       Mode(kRaw, 1920, 1080, 5)},
      {"a USB 2.0 webcam: raw 720p is slow, MJPEG keeps the rate",
       Mode(kOther, 640, 480, 30),
       {Mode(kRaw, 640, 480, 30), Mode(kRaw, 1280, 720, 10), Mode(kJpeg, 1280, 720, 30),
        Mode(kJpeg, 1920, 1080, 30)},
       Mode(kJpeg, 1280, 720, 30)},
      {"raw before compressed at the same size and rate",
       std::nullopt,
       {Mode(kJpeg, 1280, 720, 30), Mode(kRaw, 1280, 720, 30)},
       Mode(kRaw, 1280, 720, 30)},
      {"without MJPEG a smooth smaller picture beats a slow large one",
       std::nullopt,
       {Mode(kRaw, 1280, 720, 10), Mode(kRaw, 640, 480, 30)},
       Mode(kRaw, 640, 480, 30)},
      {"a camera that is never smooth: the largest at its best rate",
       std::nullopt,
       {Mode(kRaw, 640, 480, 15), Mode(kRaw, 1280, 720, 15), Mode(kRaw, 320, 240, 15)},
       Mode(kRaw, 1280, 720, 15)},
      {"the higher rate of one size",
       std::nullopt,
       {Mode(kRaw, 640, 480, 15), Mode(kRaw, 640, 480, 30)},
       Mode(kRaw, 640, 480, 30)},
      {"only modes above 1280x720: the smallest",
       std::nullopt,
       {Mode(kRaw, 3840, 2160, 30), Mode(kRaw, 1920, 1080, 30)},
       Mode(kRaw, 1920, 1080, 30)},
      {"formats that cannot be shown are passed over",
       std::nullopt,
       {Mode(kOther, 1280, 720, 30), Mode(kRaw, 320, 240, 30)},
       Mode(kRaw, 320, 240, 30)},
      {"nothing that can be shown", Mode(kOther, 640, 480, 30), {Mode(kOther, 640, 480, 30)},
       std::nullopt},
      {"a mode without a size is no mode", std::nullopt, {Mode(kRaw, 0, 480, 30)}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A non-fatal check, so one wrong row doesn't hide the rows after it; the row's text names the
    // failing case.
    EXPECT_EQ(ChooseStreamMode(c.current, c.offered, ShowsKnown), c.chosen) << c.camera;
  }
}

}  // namespace
}  // namespace camera
