// The preview's conversions of one 1280x720 frame into the window's pixels:
// the program's own converters against libv4lconvert for the raw formats,
// and the MJPEG decode; then what the window adds to a decoded picture
// (drawing it into a window-sized surface at its own size and scaled) next
// to the floor, a plain copy of it.
//   build/bin/frame_convert_bench
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstring>
#include <memory>
#include <vector>

#include "camera/frame_converter.h"
#include "camera/jpeg_codec.h"
#include "camera/sim/sim_stream.h"
#include "camera/v4l2/libv4l_converter.h"

namespace {

constexpr std::int32_t kWidth = 1280;
constexpr std::int32_t kHeight = 720;

// Describes a frame without row padding. The row length is set before RawFrameBytes is called,
// since that call reads the struct. A YUYV row takes 1280 * 2 = 2560 bytes, and 720 rows take
// 1,843,200.
camera::VideoFormat Format(std::uint32_t pixelFormat) {
  camera::VideoFormat format;
  format.pixelFormat = pixelFormat;
  format.width = kWidth;
  format.height = kHeight;
  format.bytesPerLine = camera::TightBytesPerLine(pixelFormat, kWidth);
  format.imageBytes = static_cast<std::uint32_t>(camera::RawFrameBytes(format));
  return format;
}

// The arguments are fixed, so both converters of a format work on the same picture.
std::vector<std::uint8_t> Pattern(std::uint32_t pixelFormat) {
  std::vector<std::uint8_t> frame;
  camera::sim::RenderTestPattern(pixelFormat, kWidth, kHeight, 7, 0, false, frame);
  return frame;
}

// Times the conversion alone: the caller has built the converter and the frame before the loop
// starts. The image stays outside the loop so that its pixel storage can be reused between passes.
void Convert(benchmark::State& state, std::unique_ptr<camera::FrameConverter> converter,
             const std::vector<std::uint8_t>& frame) {
  platform::Image image;
  for (auto _ : state) {
    const bool ok = converter->Convert({frame.data(), frame.size(), 0}, image);
    // Makes the result and the pixel address count as used, so the compiler cannot discard the
    // work.
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  // One item is one frame, so items per second read as frames per second.
  state.SetItemsProcessed(state.iterations());
}

void BM_YuyvOwn(benchmark::State& state) {
  Convert(state, camera::MakeOwnFrameConverter(Format(camera::PixelFormatYuyv)),
          Pattern(camera::PixelFormatYuyv));
}
void BM_YuyvLibV4lConvert(benchmark::State& state) {
  Convert(state, camera::v4l2::MakeLibV4lConverterForComparison(Format(camera::PixelFormatYuyv)),
          Pattern(camera::PixelFormatYuyv));
}
void BM_Nv12Own(benchmark::State& state) {
  Convert(state, camera::MakeOwnFrameConverter(Format(camera::PixelFormatNv12)),
          Pattern(camera::PixelFormatNv12));
}
void BM_Nv12LibV4lConvert(benchmark::State& state) {
  Convert(state, camera::v4l2::MakeLibV4lConverterForComparison(Format(camera::PixelFormatNv12)),
          Pattern(camera::PixelFormatNv12));
}

// Prepares the decoder's input by converting the YUYV pattern to pixels and encoding them at
// quality 85. This is done before the timed loop begins.
std::vector<std::uint8_t> Jpeg() {
  camera::VideoFormat yuyv = Format(camera::PixelFormatYuyv);
  platform::Image picture;
  const std::vector<std::uint8_t> frame = Pattern(camera::PixelFormatYuyv);
  camera::MakeOwnFrameConverter(yuyv)->Convert({frame.data(), frame.size(), 0}, picture);
  std::vector<std::uint8_t> jpeg;
  camera::JpegEncoder().Encode(picture, 85, jpeg);
  return jpeg;
}

// Sets no row or image size, because compressed frames vary in length; the decoder gets the length
// of the JPEG data with the frame.
void BM_MjpegDecode(benchmark::State& state) {
  camera::VideoFormat format;
  format.pixelFormat = camera::PixelFormatMjpeg;
  format.width = kWidth;
  format.height = kHeight;
  Convert(state, camera::MakeOwnFrameConverter(format), Jpeg());
}

// A decoded picture drawn into a window surface of `windowWidth` the way the
// image control draws it; the floor copies the rows as they are.
void Draw(benchmark::State& state, std::int32_t windowWidth, bool floor) {
  // Multiplies before dividing to keep the shape in whole numbers: 640 * 720 / 1280 = 360, whereas
  // 640 / 1280 first would give 0.
  const std::int32_t windowHeight = windowWidth * kHeight / kWidth;
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight, 0xFF336699u);
  std::vector<std::uint32_t> window(static_cast<std::size_t>(windowWidth) *
                                    static_cast<std::size_t>(windowHeight));
  // Cairo draws straight into the vector's memory and does not own it, so the vector must keep its
  // size and outlive the surface.
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(window.data()), CAIRO_FORMAT_ARGB32, windowWidth,
      windowHeight, windowWidth * 4);
  // RGB24 ignores the top byte of each pixel, so the picture counts as opaque.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(picture.data()), CAIRO_FORMAT_RGB24, kWidth, kHeight,
      kWidth * 4);
  for (auto _ : state) {
    if (floor) {
      // The length comes from the window, so the window must not be larger than the picture. At
      // 1280x720 this copies 3,686,400 bytes.
      std::memcpy(window.data(), picture.data(), window.size() * 4);
    } else {
      cairo_t* cr = cairo_create(target);
      // The scale must come before the source is set, because cairo fixes the source's placement
      // by the transform in force at that moment. A 640 window gives a factor of 0.5 both ways.
      cairo_scale(cr, static_cast<double>(windowWidth) / kWidth,
                  static_cast<double>(windowHeight) / kHeight);
      cairo_set_source_surface(cr, source, 0, 0);
      // The filter belongs to the pattern that the previous call installed, so it cannot be set
      // earlier. At equal size each pixel maps to exactly one, and nearest loses nothing.
      cairo_pattern_set_filter(cairo_get_source(cr), windowWidth == kWidth ? CAIRO_FILTER_NEAREST
                                                                             : CAIRO_FILTER_BILINEAR);
      // Replaces the window's pixels instead of blending with those of the last pass.
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_paint(cr);
      cairo_destroy(cr);
      // Completes pending drawing before the pixel memory is used directly.
      cairo_surface_flush(target);
    }
    benchmark::DoNotOptimize(window.data());
  }
  // Both surfaces go before the vectors they point into, which are freed on return.
  cairo_surface_destroy(source);
  cairo_surface_destroy(target);
  state.SetItemsProcessed(state.iterations());
}

void BM_CopyToWindowFloor(benchmark::State& state) { Draw(state, kWidth, true); }
void BM_DrawAtOwnSize(benchmark::State& state) { Draw(state, kWidth, false); }
void BM_DrawScaledTo640(benchmark::State& state) { Draw(state, 640, false); }

}  // namespace

BENCHMARK(BM_YuyvOwn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YuyvLibV4lConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nv12Own)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nv12LibV4lConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MjpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyToWindowFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAtOwnSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawScaledTo640)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
