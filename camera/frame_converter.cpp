#include "camera/frame_converter.h"

#include <algorithm>
#include <array>

#include "camera/jpeg_codec.h"
#include "camera/v4l2/libv4l_converter.h"

namespace camera {
namespace {

// Fixed-point YCbCr to RGB: 16 fraction bits, exact enough for 8-bit
// results and small enough for 32-bit sums.
struct YuvMatrixCoefficients {
  std::int32_t luma;        // scale of Y - lumaOffset
  std::int32_t lumaOffset;  // 16 in limited range, 0 in full range
  std::int32_t redFromV;
  std::int32_t greenFromU;
  std::int32_t greenFromV;
  std::int32_t blueFromU;
};

constexpr std::int32_t Fixed(double value) {
  return static_cast<std::int32_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
}

constexpr YuvMatrixCoefficients kBt601Limited{Fixed(255.0 / 219.0), 16, Fixed(1.402 * 255 / 224),
                                              Fixed(0.344136 * 255 / 224),
                                              Fixed(0.714136 * 255 / 224), Fixed(1.772 * 255 / 224)};
constexpr YuvMatrixCoefficients kBt601Full{Fixed(1.0), 0, Fixed(1.402), Fixed(0.344136),
                                           Fixed(0.714136), Fixed(1.772)};
constexpr YuvMatrixCoefficients kBt709Limited{Fixed(255.0 / 219.0), 16, Fixed(1.5748 * 255 / 224),
                                              Fixed(0.187324 * 255 / 224),
                                              Fixed(0.468124 * 255 / 224), Fixed(1.8556 * 255 / 224)};
constexpr YuvMatrixCoefficients kBt709Full{Fixed(1.0), 0, Fixed(1.5748), Fixed(0.187324),
                                           Fixed(0.468124), Fixed(1.8556)};

const YuvMatrixCoefficients& CoefficientsFor(YuvMatrix matrix, YuvRange range) {
  if (matrix == YuvMatrix::Bt709) return range == YuvRange::Full ? kBt709Full : kBt709Limited;
  return range == YuvRange::Full ? kBt601Full : kBt601Limited;
}

constexpr std::uint32_t kOpaque = 0xFF000000u;

inline std::uint32_t Clamp8(std::int32_t value) {
  return static_cast<std::uint32_t>(std::clamp(value, 0, 255));
}

inline std::uint32_t Pack(std::int32_t r, std::int32_t g, std::int32_t b) {
  return kOpaque | Clamp8(r) << 16 | Clamp8(g) << 8 | Clamp8(b);
}

// The chroma part of a pixel, shared by the pixels of one chroma sample.
struct Chroma {
  std::int32_t red;
  std::int32_t green;
  std::int32_t blue;
};

class YuvMath {
 public:
  explicit YuvMath(const YuvMatrixCoefficients& c) : m_c(c) {}

  Chroma ChromaOf(std::uint8_t u, std::uint8_t v) const {
    const std::int32_t du = std::int32_t{u} - 128;
    const std::int32_t dv = std::int32_t{v} - 128;
    return {m_c.redFromV * dv, -m_c.greenFromU * du - m_c.greenFromV * dv, m_c.blueFromU * du};
  }

  std::uint32_t Pixel(std::uint8_t y, const Chroma& chroma) const {
    const std::int32_t luma = (std::int32_t{y} - m_c.lumaOffset) * m_c.luma + (1 << 15);
    return Pack((luma + chroma.red) >> 16, (luma + chroma.green) >> 16, (luma + chroma.blue) >> 16);
  }

 private:
  YuvMatrixCoefficients m_c;
};

std::uint32_t BytesPerLineOf(const VideoFormat& format) {
  const std::uint32_t tight = TightBytesPerLine(format.pixelFormat, format.width);
  return format.bytesPerLine != 0 ? format.bytesPerLine : tight;
}

bool PrepareOutput(const VideoFormat& format, platform::Image& out) {
  const auto count =
      static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height);
  if (out.pixels.size() != count) out.pixels.resize(count);
  out.width = format.width;
  out.height = format.height;
  return true;
}

// Converters of uncompressed frames: the frame must hold a whole picture.
class RawConverter : public FrameConverter {
 public:
  explicit RawConverter(const VideoFormat& format)
      : m_format(format), m_bytesPerLine(BytesPerLineOf(format)), m_needed(RawFrameBytes(format)) {}

  bool Convert(const CapturedFrame& frame, platform::Image& out) final {
    if (frame.data == nullptr || m_needed == 0 || frame.bytes < m_needed) return false;
    PrepareOutput(m_format, out);
    ConvertRows(frame.data, out.pixels.data());
    return true;
  }

 protected:
  virtual void ConvertRows(const std::uint8_t* data, std::uint32_t* out) const = 0;

  VideoFormat m_format;
  std::size_t m_bytesPerLine;
  std::uint64_t m_needed;
};

// Two pixels in four bytes: the places of Y0, U, Y1 and V.
template <int Y0, int U, int Y1, int V>
class PackedYuv422Converter final : public RawConverter {
 public:
  explicit PackedYuv422Converter(const VideoFormat& format)
      : RawConverter(format), m_math(CoefficientsFor(format.matrix, format.range)) {}

 private:
  void ConvertRows(const std::uint8_t* data, std::uint32_t* out) const override {
    const auto width = static_cast<std::size_t>(m_format.width);
    const std::size_t pairs = width / 2;
    for (std::int32_t row = 0; row < m_format.height; ++row) {
      const std::uint8_t* s = data + static_cast<std::size_t>(row) * m_bytesPerLine;
      std::uint32_t* d = out + static_cast<std::size_t>(row) * width;
      for (std::size_t i = 0; i < pairs; ++i, s += 4, d += 2) {
        const Chroma chroma = m_math.ChromaOf(s[U], s[V]);
        d[0] = m_math.Pixel(s[Y0], chroma);
        d[1] = m_math.Pixel(s[Y1], chroma);
      }
      if ((width & 1) != 0) d[0] = m_math.Pixel(s[Y0], m_math.ChromaOf(s[U], s[V]));
    }
  }

  YuvMath m_math;
};

// 4:2:0: a luma plane, then the chroma either interleaved in one plane
// (NV12, NV21) or in two planes of half the row length (YU12, YV12).
template <bool Interleaved, bool UFirst>
class Yuv420Converter final : public RawConverter {
 public:
  explicit Yuv420Converter(const VideoFormat& format)
      : RawConverter(format), m_math(CoefficientsFor(format.matrix, format.range)) {}

 private:
  void ConvertRows(const std::uint8_t* data, std::uint32_t* out) const override {
    const auto width = static_cast<std::size_t>(m_format.width);
    const auto height = static_cast<std::size_t>(m_format.height);
    const std::uint8_t* chromaPlane = data + m_bytesPerLine * height;
    const std::size_t chromaLine = Interleaved ? m_bytesPerLine : m_bytesPerLine / 2;
    const std::size_t chromaRows = (height + 1) / 2;
    const std::uint8_t* secondPlane = chromaPlane + chromaLine * chromaRows;
    for (std::size_t row = 0; row < height; ++row) {
      const std::uint8_t* y = data + row * m_bytesPerLine;
      const std::uint8_t* c = chromaPlane + (row / 2) * chromaLine;
      const std::uint8_t* c2 = secondPlane + (row / 2) * chromaLine;
      std::uint32_t* d = out + row * width;
      for (std::size_t x = 0; x + 1 < width; x += 2) {
        std::uint8_t u = 0;
        std::uint8_t v = 0;
        if constexpr (Interleaved) {
          u = UFirst ? c[x] : c[x + 1];
          v = UFirst ? c[x + 1] : c[x];
        } else {
          u = UFirst ? c[x / 2] : c2[x / 2];
          v = UFirst ? c2[x / 2] : c[x / 2];
        }
        const Chroma chroma = m_math.ChromaOf(u, v);
        d[x] = m_math.Pixel(y[x], chroma);
        d[x + 1] = m_math.Pixel(y[x + 1], chroma);
      }
      if ((width & 1) != 0) {
        const std::size_t x = width - 1;
        std::uint8_t u = 0;
        std::uint8_t v = 0;
        if constexpr (Interleaved) {
          u = UFirst ? c[x] : c[x + 1];
          v = UFirst ? c[x + 1] : c[x];
        } else {
          u = UFirst ? c[x / 2] : c2[x / 2];
          v = UFirst ? c2[x / 2] : c[x / 2];
        }
        d[x] = m_math.Pixel(y[x], m_math.ChromaOf(u, v));
      }
    }
  }

  YuvMath m_math;
};

class GreyConverter final : public RawConverter {
 public:
  using RawConverter::RawConverter;

 private:
  void ConvertRows(const std::uint8_t* data, std::uint32_t* out) const override {
    const auto width = static_cast<std::size_t>(m_format.width);
    for (std::int32_t row = 0; row < m_format.height; ++row) {
      const std::uint8_t* s = data + static_cast<std::size_t>(row) * m_bytesPerLine;
      std::uint32_t* d = out + static_cast<std::size_t>(row) * width;
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t g = s[x];
        d[x] = kOpaque | g << 16 | g << 8 | g;
      }
    }
  }
};

// Three or four bytes a pixel; the places of red, green and blue.
template <int Bytes, int R, int G, int B>
class RgbConverter final : public RawConverter {
 public:
  using RawConverter::RawConverter;

 private:
  void ConvertRows(const std::uint8_t* data, std::uint32_t* out) const override {
    const auto width = static_cast<std::size_t>(m_format.width);
    for (std::int32_t row = 0; row < m_format.height; ++row) {
      const std::uint8_t* s = data + static_cast<std::size_t>(row) * m_bytesPerLine;
      std::uint32_t* d = out + static_cast<std::size_t>(row) * width;
      for (std::size_t x = 0; x < width; ++x, s += Bytes) {
        d[x] = kOpaque | std::uint32_t{s[R]} << 16 | std::uint32_t{s[G]} << 8 | s[B];
      }
    }
  }
};

// The window's pixel layout from libjpeg-turbo, in one pass.
class JpegConverter final : public FrameConverter {
 public:
  explicit JpegConverter(const VideoFormat& format) : m_format(format) {}

  bool Convert(const CapturedFrame& frame, platform::Image& out) override {
    return m_decoder.Decode(frame.data, frame.bytes, m_format.width, m_format.height, out);
  }

 private:
  VideoFormat m_format;
  JpegDecoder m_decoder;
};

bool IsOwnFormat(std::uint32_t pixelFormat) {
  switch (pixelFormat) {
    case PixelFormatMjpeg:
    case PixelFormatJpeg:
    case PixelFormatYuyv:
    case PixelFormatYvyu:
    case PixelFormatUyvy:
    case PixelFormatVyuy:
    case PixelFormatNv12:
    case PixelFormatNv21:
    case PixelFormatYuv420:
    case PixelFormatYvu420:
    case PixelFormatGrey:
    case PixelFormatRgb24:
    case PixelFormatBgr24:
    case PixelFormatXbgr32:
    case PixelFormatAbgr32:
    case PixelFormatBgr32:
      return true;
    default:
      return false;
  }
}

bool SizeInBounds(const VideoFormat& format) {
  return format.width > 0 && format.height > 0 && format.width <= kMaxFrameWidth &&
         format.height <= kMaxFrameHeight;
}

}  // namespace

std::uint32_t TightBytesPerLine(std::uint32_t pixelFormat, std::int32_t width) {
  if (width <= 0) return 0;
  const auto w = static_cast<std::uint32_t>(width);
  switch (pixelFormat) {
    case PixelFormatYuyv:
    case PixelFormatYvyu:
    case PixelFormatUyvy:
    case PixelFormatVyuy:
      return (w + 1) / 2 * 4;
    case PixelFormatGrey:
      return w;
    case PixelFormatNv12:
    case PixelFormatNv21:
    case PixelFormatYuv420:
    case PixelFormatYvu420:
      // An odd width still has whole chroma samples at the end of a row.
      return (w + 1) / 2 * 2;
    case PixelFormatRgb24:
    case PixelFormatBgr24:
      return w * 3;
    case PixelFormatXbgr32:
    case PixelFormatAbgr32:
    case PixelFormatBgr32:
      return w * 4;
    default:
      return 0;
  }
}

std::uint64_t RawFrameBytes(const VideoFormat& format) {
  if (!SizeInBounds(format)) return 0;
  const std::uint32_t tight = TightBytesPerLine(format.pixelFormat, format.width);
  if (tight == 0) return 0;
  const std::uint64_t line = format.bytesPerLine != 0 ? format.bytesPerLine : tight;
  if (line < tight) return 0;
  const auto height = static_cast<std::uint64_t>(format.height);
  const std::uint64_t chromaRows = (height + 1) / 2;
  switch (format.pixelFormat) {
    case PixelFormatNv12:
    case PixelFormatNv21:
      return line * height + line * chromaRows;
    case PixelFormatYuv420:
    case PixelFormatYvu420:
      return line * height + 2 * (line / 2) * chromaRows;
    default:
      return line * height;
  }
}

std::unique_ptr<FrameConverter> MakeOwnFrameConverter(const VideoFormat& format) {
  if (!SizeInBounds(format)) return nullptr;
  switch (format.pixelFormat) {
    case PixelFormatMjpeg:
    case PixelFormatJpeg:
      return std::make_unique<JpegConverter>(format);
    default:
      break;
  }
  if (RawFrameBytes(format) == 0) return nullptr;
  switch (format.pixelFormat) {
    case PixelFormatYuyv:
      return std::make_unique<PackedYuv422Converter<0, 1, 2, 3>>(format);
    case PixelFormatYvyu:
      return std::make_unique<PackedYuv422Converter<0, 3, 2, 1>>(format);
    case PixelFormatUyvy:
      return std::make_unique<PackedYuv422Converter<1, 0, 3, 2>>(format);
    case PixelFormatVyuy:
      return std::make_unique<PackedYuv422Converter<1, 2, 3, 0>>(format);
    case PixelFormatNv12:
      return std::make_unique<Yuv420Converter<true, true>>(format);
    case PixelFormatNv21:
      return std::make_unique<Yuv420Converter<true, false>>(format);
    case PixelFormatYuv420:
      return std::make_unique<Yuv420Converter<false, true>>(format);
    case PixelFormatYvu420:
      return std::make_unique<Yuv420Converter<false, false>>(format);
    case PixelFormatGrey:
      return std::make_unique<GreyConverter>(format);
    case PixelFormatRgb24:
      return std::make_unique<RgbConverter<3, 0, 1, 2>>(format);
    case PixelFormatBgr24:
      return std::make_unique<RgbConverter<3, 2, 1, 0>>(format);
    case PixelFormatXbgr32:
    case PixelFormatAbgr32:
    case PixelFormatBgr32:
      return std::make_unique<RgbConverter<4, 2, 1, 0>>(format);
    default:
      return nullptr;
  }
}

bool CanConvert(std::uint32_t pixelFormat) {
  return IsOwnFormat(pixelFormat) || v4l2::LibV4lConverts(pixelFormat);
}

std::unique_ptr<FrameConverter> MakeFrameConverter(const VideoFormat& format) {
  if (IsOwnFormat(format.pixelFormat)) return MakeOwnFrameConverter(format);
  if (!SizeInBounds(format)) return nullptr;
  return v4l2::MakeLibV4lConverter(format);
}

}  // namespace camera
