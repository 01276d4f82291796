/*
 * Checks that raw and JPEG camera frames become opaque 32-bit pixels of the right colour, and that
 * damaged frames and unusable formats are refused. For the raw formats, Pack lays out a six-colour
 * picture byte by byte, FormatOf describes the same layout, MakeFrameConverter picks a converter
 * from that description, and Near compares the pixels with the colours the picture was built from.
 * Pack and FormatOf must agree on format and row padding, or the converter reads the wrong bytes.
 * The JPEG tests encode a two-colour picture, alter its bytes and convert the result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/frame_converter.h"
#include "camera/jpeg_codec.h"
#include "camera/v4l2/libv4l_converter.h"

namespace camera {
namespace {

struct Rgb {
  int r;
  int g;
  int b;
};

// A sample and the colour expected from it. For red, 81, 90, 240: R is 1.164 * (81 - 16) + 1.596 *
// (240 - 128), about 254, while G and B come out near 0. Such rounding is why the comparisons
// allow a tolerance.
struct Yuv {
  std::uint8_t y;
  std::uint8_t u;
  std::uint8_t v;
  Rgb rgb;  // what limited-range BT.601 gives
};

// Six colours in 12x2 blocks of a 36x4 picture, so that every format's
// chroma sampling sees one colour per sample, and a row is converted both
// sixteen pixels at a time and one pair at a time.
const Yuv kColours[6] = {
    {81, 90, 240, {255, 0, 0}},     {145, 54, 34, {0, 255, 0}},   {41, 240, 110, {0, 0, 255}},
    {235, 128, 128, {255, 255, 255}}, {16, 128, 128, {0, 0, 0}}, {126, 128, 128, {128, 128, 128}},
};
constexpr std::int32_t kWidth = 36;
constexpr std::int32_t kHeight = 4;
// The same sizes as std::size_t, for index arithmetic without mixing signed and unsigned.
constexpr std::size_t kW = 36;
constexpr std::size_t kH = 4;

// x must be below 36 and y below 4. For example (30, 3) gives 1 * 3 + 2 = 5, the grey block.
const Yuv& ColourAt(std::size_t x, std::size_t y) { return kColours[(y / 2) * 3 + x / 12]; }

// The picture in `format`, rows `padding` bytes longer than they need be.
std::vector<std::uint8_t> Pack(std::uint32_t format, std::uint32_t padding) {
  const std::uint32_t line = TightBytesPerLine(format, kWidth) + padding;
  std::vector<std::uint8_t> out;
  // Grows the buffer to reach the offset, with zeros in between, so the planes can be written in
  // any order. The reference holds only until the next call, because the resize may move the
  // bytes.
  const auto at = [&](std::size_t offset) -> std::uint8_t& {
    if (out.size() <= offset) out.resize(offset + 1);
    return out[offset];
  };
  switch (format) {
    case PixelFormatYuyv:
    case PixelFormatYvyu:
    case PixelFormatUyvy:
    case PixelFormatVyuy: {
      // Places of Y0 U Y1 V in each format.
      std::size_t y0 = 0, u = 1, y1 = 2, v = 3;
      if (format == PixelFormatYvyu) u = 3, v = 1;
      if (format == PixelFormatUyvy) y0 = 1, u = 0, y1 = 3, v = 2;
      if (format == PixelFormatVyuy) y0 = 1, u = 2, y1 = 3, v = 0;
      for (std::size_t y = 0; y < kH; ++y) {
        // Two pixels share four bytes: each has its own luma, and the chroma is taken from the
        // first. The blocks are 12 pixels wide, so both pixels of a pair have the same colour.
        for (std::size_t x = 0; x < kW; x += 2) {
          const std::size_t base = y * line + x * 2;
          at(base + y0) = ColourAt(x, y).y;
          at(base + y1) = ColourAt(x + 1, y).y;
          at(base + u) = ColourAt(x, y).u;
          at(base + v) = ColourAt(x, y).v;
        }
      }
      break;
    }
    case PixelFormatNv12:
    case PixelFormatNv21:
    case PixelFormatYuv420:
    case PixelFormatYvu420: {
      for (std::size_t y = 0; y < kH; ++y) {
        for (std::size_t x = 0; x < kW; ++x) at(y * line + x) = ColourAt(x, y).y;
      }
      // Chroma begins after the padded luma rows. Interleaved chroma uses the full row length,
      // while separate planes use half of it. Without padding that is 36 * 4 = 144 for the first
      // plane, rows of 18, and 144 + 18 * 2 = 180 for the second; with 10 bytes of padding it is
      // 184, 23 and 230.
      const std::size_t chroma = std::size_t{line} * kH;
      const bool interleaved = format == PixelFormatNv12 || format == PixelFormatNv21;
      const bool uFirst = format == PixelFormatNv12 || format == PixelFormatYuv420;
      const std::size_t half = line / 2;
      for (std::size_t y = 0; y < kH / 2; ++y) {
        for (std::size_t x = 0; x < kW / 2; ++x) {
          // One chroma sample covers 2x2 pixels, which lie in one block because the blocks are two
          // rows high.
          const Yuv& c = ColourAt(x * 2, y * 2);
          if (interleaved) {
            at(chroma + y * line + x * 2) = uFirst ? c.u : c.v;
            at(chroma + y * line + x * 2 + 1) = uFirst ? c.v : c.u;
          } else {
            const std::size_t second = chroma + half * (kH / 2);
            at(chroma + y * half + x) = uFirst ? c.u : c.v;
            at(second + y * half + x) = uFirst ? c.v : c.u;
          }
        }
      }
      break;
    }
    case PixelFormatRgb24:
    case PixelFormatBgr24:
    case PixelFormatXbgr32: {
      const std::size_t bytes = format == PixelFormatXbgr32 ? 4 : 3;
      for (std::size_t y = 0; y < kH; ++y) {
        for (std::size_t x = 0; x < kW; ++x) {
          const Rgb& c = ColourAt(x, y).rgb;
          const std::size_t base = y * line + x * bytes;
          const bool rgb = format == PixelFormatRgb24;
          // Red comes first for RGB24 only; the other two formats store blue first.
          at(base) = static_cast<std::uint8_t>(rgb ? c.r : c.b);
          at(base + 1) = static_cast<std::uint8_t>(c.g);
          at(base + 2) = static_cast<std::uint8_t>(rgb ? c.b : c.r);
          if (bytes == 4) at(base + 3) = 0x12;  // not alpha: must not show
        }
      }
      break;
    }
    default:
      break;
  }
  VideoFormat whole;
  whole.pixelFormat = format;
  whole.width = kWidth;
  whole.height = kHeight;
  whole.bytesPerLine = line;
  // The writes end at the last sample, so padding after the last row may be missing until this
  // brings the buffer to the whole frame size.
  out.resize(static_cast<std::size_t>(RawFrameBytes(whole)));
  return out;
}

::testing::AssertionResult Near(std::uint32_t pixel, const Rgb& want, int tolerance) {
  // Pixels are 0xAARRGGBB. Alpha must be exactly 0xFF; the tolerance applies to each colour
  // channel by itself.
  const int r = static_cast<int>((pixel >> 16) & 0xFF);
  const int g = static_cast<int>((pixel >> 8) & 0xFF);
  const int b = static_cast<int>(pixel & 0xFF);
  if ((pixel >> 24) != 0xFF) return ::testing::AssertionFailure() << "not opaque: " << std::hex << pixel;
  if (std::abs(r - want.r) > tolerance || std::abs(g - want.g) > tolerance ||
      std::abs(b - want.b) > tolerance) {
    return ::testing::AssertionFailure() << "got " << r << "," << g << "," << b << " want "
                                         << want.r << "," << want.g << "," << want.b;
  }
  return ::testing::AssertionSuccess();
}

VideoFormat FormatOf(std::uint32_t pixelFormat, std::uint32_t padding) {
  VideoFormat format;
  format.pixelFormat = pixelFormat;
  format.width = kWidth;
  format.height = kHeight;
  format.bytesPerLine = TightBytesPerLine(pixelFormat, kWidth) + padding;
  // Set last, since RawFrameBytes works from the fields filled in above.
  format.imageBytes = static_cast<std::uint32_t>(RawFrameBytes(format));
  return format;
}

// The parameter is the pixel format, so each format runs and fails as a test of its own.
class OwnConverters : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(OwnConverters, GiveTheColoursOfEveryBlockWithTightAndPaddedRows) {
  // With padding, a converter that steps by the tight row length instead of bytesPerLine drifts
  // further with each row and shows wrong colours.
  for (const std::uint32_t padding : {0u, 10u}) {
    const VideoFormat format = FormatOf(GetParam(), padding);
    const std::vector<std::uint8_t> bytes = Pack(GetParam(), padding);
    auto converter = MakeFrameConverter(format);
    ASSERT_NE(converter, nullptr);
    platform::Image image;
    ASSERT_TRUE(converter->Convert({bytes.data(), bytes.size(), 1}, image));
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    for (std::size_t y = 0; y < kH; ++y) {
      for (std::size_t x = 0; x < kW; ++x) {
        EXPECT_TRUE(Near(image.pixels[y * kW + x], ColourAt(x, y).rgb, 3))
            << PixelFormatName(GetParam()) << " padding " << padding << " at " << x << "," << y;
      }
    }
    // One byte short of a whole frame is not shown.
    EXPECT_FALSE(converter->Convert({bytes.data(), bytes.size() - 1, 2}, image));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, OwnConverters,
                         ::testing::Values(PixelFormatYuyv, PixelFormatYvyu, PixelFormatUyvy,
                                           PixelFormatVyuy, PixelFormatNv12, PixelFormatNv21,
                                           PixelFormatYuv420, PixelFormatYvu420, PixelFormatRgb24,
                                           PixelFormatBgr24, PixelFormatXbgr32),
                         [](const ::testing::TestParamInfo<std::uint32_t>& param) {
                           // googletest accepts only letters, digits and underscores here, and the
                           // names must differ from each other.
                           return PixelFormatName(param.param);
                         });

// The matrix has to be honoured for the first case to pass: 63, 102, 240 gives a red of about 255
// with BT.709 but only about 233 with BT.601, far outside the tolerance of 3.
TEST(FrameConverter, Bt709AndFullRangeFollowTheFormat) {
  // Limited-range BT.709 red, and full-range BT.601 red.
  const struct {
    YuvMatrix matrix;
    YuvRange range;
    Yuv colour;
  } cases[] = {
      {YuvMatrix::Bt709, YuvRange::Limited, {63, 102, 240, {255, 0, 0}}},
      {YuvMatrix::Bt601, YuvRange::Full, {76, 85, 255, {255, 0, 0}}},
      {YuvMatrix::Bt601, YuvRange::Full, {255, 128, 128, {255, 255, 255}}},
  };
  for (const auto& c : cases) {
    // Eighteen pixels: sixteen at a time, then a pair.
    VideoFormat format = FormatOf(PixelFormatYuyv, 0);
    format.width = 18;
    format.height = 1;
    format.bytesPerLine = 36;
    format.matrix = c.matrix;
    format.range = c.range;
    std::vector<std::uint8_t> bytes;
    // Nine pairs of one colour make the 18 pixels, 36 bytes in all.
    for (int pair = 0; pair < 9; ++pair) {
      bytes.insert(bytes.end(), {c.colour.y, c.colour.u, c.colour.y, c.colour.v});
    }
    platform::Image image;
    ASSERT_TRUE(MakeFrameConverter(format)->Convert({bytes.data(), bytes.size(), 1}, image));
    EXPECT_TRUE(Near(image.pixels[0], c.colour.rgb, 3));
    // Pixel 0 comes from the group of sixteen and pixel 17 from the pair left over, so both ways
    // of converting are checked.
    EXPECT_TRUE(Near(image.pixels[17], c.colour.rgb, 3));
  }
}

TEST(FrameConverter, OddSizesStayInsideTheFrame) {
  // Each format at 5x3: the last column and row use the samples that
  // cover them (an address sanitizer run catches a read past the end).
  for (const std::uint32_t pixelFormat : {PixelFormatYuyv, PixelFormatNv12, PixelFormatYuv420,
                                          PixelFormatYvu420, PixelFormatGrey}) {
    VideoFormat format;
    format.pixelFormat = pixelFormat;
    format.width = 5;
    format.height = 3;
    // The vector has exactly the frame's size, so a read past the end leaves the allocation. Five
    // pixels need three chroma samples across, and in the 4:2:0 formats three rows need two chroma
    // rows; halving without rounding up would lose the last ones. The colours are not compared,
    // only the count of 5 * 3 pixels.
    const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(RawFrameBytes(format)), 128);
    ASSERT_FALSE(bytes.empty()) << PixelFormatName(pixelFormat);
    platform::Image image;
    ASSERT_TRUE(MakeFrameConverter(format)->Convert({bytes.data(), bytes.size(), 1}, image));
    EXPECT_EQ(image.pixels.size(), 15u);
  }
}

TEST(FrameConverter, RefusesWhatItCannotShow) {
  VideoFormat format = FormatOf(PixelFormatYuyv, 0);
  format.width = kMaxFrameWidth + 2;
  EXPECT_EQ(MakeFrameConverter(format), nullptr) << "too wide";
  // Starts again from a valid description, so that the short row is the one fault: 36 pixels of
  // YUYV need 72 bytes.
  format = FormatOf(PixelFormatYuyv, 0);
  format.bytesPerLine = 4;  // shorter than a row
  EXPECT_EQ(MakeFrameConverter(format), nullptr);
  EXPECT_FALSE(CanConvert(FourCc('Z', 'Z', 'Z', 'Z')));
  format.pixelFormat = FourCc('Z', 'Z', 'Z', 'Z');
  EXPECT_EQ(MakeFrameConverter(format), nullptr);
}

TEST(FrameConverter, TheGeneralConverterTakesTheFormatsThatAreNotOwn) {
  // An 8-bit Bayer picture of one colour demosaics to that colour.
  EXPECT_TRUE(CanConvert(FourCc('B', 'A', '8', '1')));
  // The general converter declines a format that has a converter of its own.
  EXPECT_FALSE(v4l2::LibV4lConverts(PixelFormatYuyv));
  VideoFormat format;
  format.pixelFormat = FourCc('R', 'G', 'B', 'P');  // 16-bit RGB 5-6-5
  format.width = 8;
  format.height = 4;
  format.bytesPerLine = 16;
  format.imageBytes = 64;
  std::vector<std::uint8_t> bytes(64);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Red fills the top five bits, giving 0xF800, stored low byte first as 00 F8. Five bits
    // widened by a plain shift give 248 and not 255, which the tolerance of 8 below allows for.
    const std::uint16_t red = 0x1F << 11;
    bytes[i] = static_cast<std::uint8_t>(red & 0xFF);
    bytes[i + 1] = static_cast<std::uint8_t>(red >> 8);
  }
  auto converter = MakeFrameConverter(format);
  ASSERT_NE(converter, nullptr);
  platform::Image image;
  ASSERT_TRUE(converter->Convert({bytes.data(), bytes.size(), 1}, image));
  EXPECT_TRUE(Near(image.pixels[5], {255, 0, 0}, 8));
  EXPECT_FALSE(converter->Convert({bytes.data(), 10, 2}, image)) << "a short frame";
}

// ---- JPEG frames ----

platform::Image Picture(std::int32_t width, std::int32_t height) {
  platform::Image image;
  image.width = width;
  image.height = height;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      // Left half red, right half blue.
      image.pixels.push_back(x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    }
  }
  return image;
}

std::vector<std::uint8_t> Jpeg(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> jpeg;
  JpegEncoder encoder;
  EXPECT_TRUE(encoder.Encode(Picture(width, height), 90, jpeg));
  return jpeg;
}

// A camera's MJPEG frame carries no Huffman tables: the decoder's standard
// ones apply.
std::vector<std::uint8_t> WithoutHuffmanTables(const std::vector<std::uint8_t>& jpeg) {
  const auto at = [&](std::size_t i) { return jpeg.begin() + static_cast<std::ptrdiff_t>(i); };
  // The first two bytes are the start-of-image marker, which has no length field and so is copied
  // before the walk over the segments.
  std::vector<std::uint8_t> out(jpeg.begin(), at(2));
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const std::uint8_t marker = jpeg[i + 1];
    // The length is stored high byte first and counts its own two bytes but not the marker, so a
    // segment takes 2 + length bytes: 00 43 means 67, and the next marker is 69 bytes on.
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    // 0xDA starts the scan. Compressed data follows it without a length of its own, so the walk
    // ends and the rest is copied as it stands.
    if (marker == 0xDA) break;
    // 0xC4 marks a Huffman table segment; it is stepped over but not copied.
    if (marker != 0xC4) out.insert(out.end(), at(i), at(i + 2 + length));
    i += 2 + length;
  }
  out.insert(out.end(), at(i), jpeg.end());
  return out;
}

class JpegFrames : public ::testing::Test {
 protected:
  // Row length and image size stay at their defaults, as compressed frames have no fixed row
  // layout.
  VideoFormat Format(std::int32_t width, std::int32_t height) {
    VideoFormat format;
    format.pixelFormat = PixelFormatMjpeg;
    format.width = width;
    format.height = height;
    return format;
  }
  // A format without a converter and a frame that is refused both come back as false.
  bool Convert(const std::vector<std::uint8_t>& bytes, std::int32_t width, std::int32_t height) {
    auto converter = MakeFrameConverter(Format(width, height));
    return converter != nullptr && converter->Convert({bytes.data(), bytes.size(), 1}, image);
  }
  platform::Image image;
};

TEST_F(JpegFrames, DecodeStraightIntoTheWindowsPixels) {
  for (const auto& bytes : {Jpeg(64, 32), WithoutHuffmanTables(Jpeg(64, 32))}) {
    ASSERT_TRUE(Convert(bytes, 64, 32));
    // Row 16, columns 8 and 56: the middle of each half, away from the edge at column 32 where
    // JPEG blurs the two colours into each other. The compression is lossy, hence the wider
    // tolerance of 12.
    EXPECT_TRUE(Near(image.pixels[16 * 64 + 8], {255, 0, 0}, 12));
    EXPECT_TRUE(Near(image.pixels[16 * 64 + 56], {0, 0, 255}, 12));
  }
}

TEST_F(JpegFrames, DamagedFramesAreRefusedNotHalfDrawn) {
  const std::vector<std::uint8_t> good = Jpeg(64, 32);
  std::vector<std::uint8_t> truncated(good.begin(),
                                      good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<std::uint8_t> corrupt = good;
  // Bytes in the middle of the entropy-coded data turned into a marker.
  corrupt[corrupt.size() - 40] = 0xFF;
  corrupt[corrupt.size() - 39] = 0xD3;
  // Drops the last two bytes, the end-of-image marker FF D9; the picture data before it is whole.
  std::vector<std::uint8_t> noEnd(good.begin(), good.end() - 2);
  // `width` is what the format announces. In "another size" the bytes are sound, but the picture
  // is 64 wide and the format says 32, so they must be refused all the same.
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::int32_t width;
  } cases[] = {
      {"cut in half", truncated, 64},
      {"corrupt data", corrupt, 64},
      {"no end marker", noEnd, 64},
      {"another size", good, 32},
      {"no picture", std::vector<std::uint8_t>(100, 0x55), 64},
      {"empty", {}, 64},
  };
  for (const auto& c : cases) EXPECT_FALSE(Convert(c.bytes, c.width, 32)) << c.what;
  // The unaltered bytes convert at the same size, so the refusals above come from the changes made
  // to them.
  EXPECT_TRUE(Convert(good, 64, 32)) << "the decoder is fine after every fault";
}

}  // namespace
}  // namespace camera
