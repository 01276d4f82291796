// Picture formats of a camera's stream: pixel formats by their four-letter
// codes (the same codes V4L2 uses), sizes, frame rates and colour encodings.
#pragma once

#include <cstdint>
#include <string>

namespace camera {

constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// The pixel formats the program converts itself; others may still be
// shown through the general converter.
inline constexpr std::uint32_t PixelFormatMjpeg = FourCc('M', 'J', 'P', 'G');
inline constexpr std::uint32_t PixelFormatJpeg = FourCc('J', 'P', 'E', 'G');
inline constexpr std::uint32_t PixelFormatYuyv = FourCc('Y', 'U', 'Y', 'V');
inline constexpr std::uint32_t PixelFormatYvyu = FourCc('Y', 'V', 'Y', 'U');
inline constexpr std::uint32_t PixelFormatUyvy = FourCc('U', 'Y', 'V', 'Y');
inline constexpr std::uint32_t PixelFormatVyuy = FourCc('V', 'Y', 'U', 'Y');
inline constexpr std::uint32_t PixelFormatNv12 = FourCc('N', 'V', '1', '2');
inline constexpr std::uint32_t PixelFormatNv21 = FourCc('N', 'V', '2', '1');
inline constexpr std::uint32_t PixelFormatYuv420 = FourCc('Y', 'U', '1', '2');
inline constexpr std::uint32_t PixelFormatYvu420 = FourCc('Y', 'V', '1', '2');
inline constexpr std::uint32_t PixelFormatGrey = FourCc('G', 'R', 'E', 'Y');
inline constexpr std::uint32_t PixelFormatRgb24 = FourCc('R', 'G', 'B', '3');
inline constexpr std::uint32_t PixelFormatBgr24 = FourCc('B', 'G', 'R', '3');
// Four bytes a pixel in the order blue, green, red, unused or alpha: the
// window's own layout.
inline constexpr std::uint32_t PixelFormatXbgr32 = FourCc('X', 'R', '2', '4');
inline constexpr std::uint32_t PixelFormatAbgr32 = FourCc('A', 'R', '2', '4');
inline constexpr std::uint32_t PixelFormatBgr32 = FourCc('B', 'G', 'R', '4');

// "YUYV"; unprintable bytes as '?'.
std::string PixelFormatName(std::uint32_t pixelFormat);

enum class YuvMatrix : std::uint8_t { Bt601, Bt709 };
enum class YuvRange : std::uint8_t { Limited, Full };

// Frames a second as a fraction; 0/0 when the camera does not say.
struct FrameRate {
  std::uint32_t frames = 0;
  std::uint32_t seconds = 0;

  double PerSecond() const { return seconds == 0 ? 0.0 : static_cast<double>(frames) / seconds; }
  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

// One combination of pixel format, size and rate a camera offers.
struct VideoMode {
  std::uint32_t pixelFormat = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  FrameRate rate;

  friend bool operator==(const VideoMode&, const VideoMode&) = default;
};

// The format frames arrive in.
struct VideoFormat {
  std::uint32_t pixelFormat = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Bytes from one row of the first plane to the next; 0 for compressed
  // formats.
  std::uint32_t bytesPerLine = 0;
  // The most bytes one frame takes.
  std::uint32_t imageBytes = 0;
  YuvMatrix matrix = YuvMatrix::Bt601;
  YuvRange range = YuvRange::Limited;
  FrameRate rate;
};

// Sizes beyond this are refused before anything is allocated for them.
inline constexpr std::int32_t kMaxFrameWidth = 8192;
inline constexpr std::int32_t kMaxFrameHeight = 8192;

}  // namespace camera
