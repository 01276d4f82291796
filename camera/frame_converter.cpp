/*
 * Turns captured frames into images of opaque 0xAARRGGBB pixels. MakeFrameConverter chooses a
 * converter once per format: the JPEG decoder, one of the raw converters here, or libv4l for
 * layouts unknown to TightBytesPerLine. Raw converters share one Convert, which checks the frame's
 * length and sizes the image before a virtual ConvertRows fills it. That check relies on
 * RawFrameBytes, so its plane arithmetic and that of the row loops must stay in step. YCbCr rows
 * are done sixteen pixels at a time where SSE2 is available, and the scalar code finishes them.
 */
#include "camera/frame_converter.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "camera/jpeg_codec.h"
#include "camera/v4l2/libv4l_converter.h"

namespace camera {
namespace {

// Fixed-point YCbCr to RGB: 16 fraction bits, exact enough for 8-bit
// results and small enough for 32-bit sums.
struct YuvMatrixCoefficients {
  // This and the factors below are scaled by 65536. In limited range luma is 255/219, stored as
  // 76309.
  std::int32_t luma;        // scale of Y - lumaOffset
  std::int32_t lumaOffset;  // 16 in limited range, 0 in full range
  std::int32_t redFromV;
  // Both green factors are stored positive and subtracted where they are used.
  std::int32_t greenFromU;
  std::int32_t greenFromV;
  std::int32_t blueFromU;
};

// The cast cuts towards zero, so half a unit is added away from zero first to round to nearest.
// 1.402 * 65536 is 91881.47 and gives 91881.
constexpr std::int32_t Fixed(double value) {
  return static_cast<std::int32_t>(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
}

// Limited range has 219 steps of luma and 224 of chroma, hence the stretch by 255/219 and 255/224
// to fill 0 to 255. The full-range tables need neither.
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

// Any matrix other than Bt709 is treated as BT.601, and any range other than Full as limited, so
// there is a table for every input.
const YuvMatrixCoefficients& CoefficientsFor(YuvMatrix matrix, YuvRange range) {
  if (matrix == YuvMatrix::Bt709) return range == YuvRange::Full ? kBt709Full : kBt709Limited;
  return range == YuvRange::Full ? kBt601Full : kBt601Limited;
}

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Clamped while still signed: a negative sum cast first would become a huge number. It also keeps
// each channel inside its own byte in Pack.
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

  // 128 is neutral chroma, so u = v = 128 gives three zeros and a grey pixel. The results keep
  // their 16 fraction bits, so that Pixel rounds only once, after the sum.
  Chroma ChromaOf(std::uint8_t u, std::uint8_t v) const {
    const std::int32_t du = std::int32_t{u} - 128;
    const std::int32_t dv = std::int32_t{v} - 128;
    return {m_c.redFromV * dv, -m_c.greenFromU * du - m_c.greenFromV * dv, m_c.blueFromU * du};
  }

  // The half (1 << 15) added to luma rounds all three channels. In limited range with neutral
  // chroma, Y = 235 gives 219 * 76309 + 32768 = 16744439, which shifts down to 255; Y = 16 leaves
  // only the half and gives 0.
  std::uint32_t Pixel(std::uint8_t y, const Chroma& chroma) const {
    const std::int32_t luma = (std::int32_t{y} - m_c.lumaOffset) * m_c.luma + (1 << 15);
    return Pack((luma + chroma.red) >> 16, (luma + chroma.green) >> 16, (luma + chroma.blue) >> 16);
  }

 private:
  YuvMatrixCoefficients m_c;
};

// A stated line length wins, as lines may be padded; 0 stands for lines without padding.
std::uint32_t BytesPerLineOf(const VideoFormat& format) {
  const std::uint32_t tight = TightBytesPerLine(format.pixelFormat, format.width);
  return format.bytesPerLine != 0 ? format.bytesPerLine : tight;
}

void PrepareOutput(const VideoFormat& format, platform::Image& out) {
  const auto count =
      static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height);
  // Frames of an unchanged size reuse the buffer. Old pixels are not cleared, so ConvertRows has
  // to write every one.
  if (out.pixels.size() != count) out.pixels.resize(count);
  out.width = format.width;
  out.height = format.height;
}

// Converters of uncompressed frames: the frame must hold a whole picture.
class RawConverter : public FrameConverter {
 public:
  explicit RawConverter(const VideoFormat& format)
      : m_format(format), m_bytesPerLine(BytesPerLineOf(format)), m_needed(RawFrameBytes(format)) {}

  // m_needed is 0 for a format RawFrameBytes refuses, and needs its own test because no length is
  // below 0. A longer frame is accepted and its tail ignored. On false the image is left
  // untouched.
  bool Convert(const CapturedFrame& frame, platform::Image& out) final {
    if (frame.data == nullptr || m_needed == 0 || frame.bytes < m_needed) return false;
    PrepareOutput(m_format, out);
    ConvertRows(frame.data, out.pixels.data());
    return true;
  }

 protected:
  // Called only after Convert's checks: data holds at least m_needed bytes and out has width *
  // height pixels. Implementations do no bounds checks of their own.
  virtual void ConvertRows(const std::uint8_t* data, std::uint32_t* out) const = 0;

  VideoFormat m_format;
  std::size_t m_bytesPerLine;
  std::uint64_t m_needed;
};

// Eight pixels at a time with SSE2 (every x86-64 processor has it): the
// same sums in 16-bit lanes with 6 fraction bits, whose saturating adds do
// the clamping; the scalar code does what is left of a row.
#if defined(__SSE2__)
class YuvSimd {
 public:
  explicit YuvSimd(const YuvMatrixCoefficients& c)
      : m_lumaOffset(_mm_set1_epi16(static_cast<short>(c.lumaOffset))),
        m_luma(_mm_set1_epi16(Six(c.luma))),
        m_redFromV(_mm_set1_epi16(Six(c.redFromV))),
        m_greenFromU(_mm_set1_epi16(Six(c.greenFromU))),
        m_greenFromV(_mm_set1_epi16(Six(c.greenFromV))),
        m_blueFromU(_mm_set1_epi16(Six(c.blueFromU))),
        m_centre(_mm_set1_epi16(128)),
        m_round(_mm_set1_epi16(32)),
        m_alpha(_mm_set1_epi8(static_cast<char>(0xFF))) {}

  // Eight pixels from luma and chroma in 16-bit lanes (chroma repeated for
  // the pixels that share it): blue, green and red, not yet clamped.
  void Pixels(__m128i y, __m128i u, __m128i v, __m128i& b, __m128i& g, __m128i& r) const {
    // mullo keeps only the low 16 bits, so each product must fit a signed lane. The largest luma
    // product is (255 - 16) * 75 = 17925. Adding 32, half of 64, rounds all three channels at
    // once.
    y = _mm_adds_epi16(_mm_mullo_epi16(_mm_sub_epi16(y, m_lumaOffset), m_luma), m_round);
    u = _mm_sub_epi16(u, m_centre);
    v = _mm_sub_epi16(v, m_centre);
    // The sum may saturate without harm: 32767 >> 6 is 511, which Store still clamps to 255. The
    // arithmetic shift keeps the sign, so negative sums reach the clamp as negatives.
    r = _mm_srai_epi16(_mm_adds_epi16(y, _mm_mullo_epi16(v, m_redFromV)), 6);
    g = _mm_srai_epi16(
        _mm_subs_epi16(_mm_subs_epi16(y, _mm_mullo_epi16(u, m_greenFromU)), _mm_mullo_epi16(v, m_greenFromV)),
        6);
    b = _mm_srai_epi16(_mm_adds_epi16(y, _mm_mullo_epi16(u, m_blueFromU)), 6);
  }

  // Sixteen pixels, clamped and interleaved into 0xAARRGGBB words.
  void Store(std::uint32_t* out, __m128i b0, __m128i g0, __m128i r0, __m128i b1, __m128i g1,
             __m128i r1) const {
    // Packing with unsigned saturation is the clamp: lanes below 0 become 0 and those above 255
    // become 255.
    const __m128i b = _mm_packus_epi16(b0, b1);
    const __m128i g = _mm_packus_epi16(g0, g1);
    const __m128i r = _mm_packus_epi16(r0, r1);
    // Bytes are paired as B G and R A first, then those pairs are interleaved as 16-bit units.
    // Memory then reads B G R A, which is the word 0xAARRGGBB on little-endian x86.
    const __m128i bgLow = _mm_unpacklo_epi8(b, g);
    const __m128i bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i raLow = _mm_unpacklo_epi8(r, m_alpha);
    const __m128i raHigh = _mm_unpackhi_epi8(r, m_alpha);
    auto* target = reinterpret_cast<__m128i*>(out);
    // Unaligned stores, since rows may start anywhere in the image. All 64 bytes are written, so
    // out must have room for sixteen pixels.
    _mm_storeu_si128(target, _mm_unpacklo_epi16(bgLow, raLow));
    _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(bgLow, raLow));
    _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
    _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
  }

 private:
  // Drops ten of the 16 fraction bits, rounding to nearest: 76309 becomes 75, that is 75/64. With
  // so few bits a result can differ by a step from YuvMath: limited Y = 126 with neutral chroma
  // gives 129 here and 128 there.
  static short Six(std::int32_t sixteen) {
    return static_cast<short>((sixteen + (1 << 9)) >> 10);
  }

  __m128i m_lumaOffset;
  __m128i m_luma;
  __m128i m_redFromV;
  __m128i m_greenFromU;
  __m128i m_greenFromV;
  __m128i m_blueFromU;
  __m128i m_centre;
  __m128i m_round;
  __m128i m_alpha;
};

// Chroma pairs [U0 V0 U1 V1 ...] (or V first) in 16-bit lanes: each
// component twice, for the two pixels that share it.
template <bool UFirst>
inline void SplitChroma(__m128i pairs, __m128i& u, __m128i& v) {
  // The macro lists lanes from high to low, so kFirst picks lanes 0 0 2 2 and kSecond 1 1 3 3. U0
  // V0 U1 V1 becomes U0 U0 U1 U1 and V0 V0 V1 V1. SSE2 shuffles four such lanes at a time, hence a
  // low and a high step.
  constexpr int kFirst = _MM_SHUFFLE(2, 2, 0, 0);
  constexpr int kSecond = _MM_SHUFFLE(3, 3, 1, 1);
  const __m128i first = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pairs, kFirst), kFirst);
  const __m128i second = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pairs, kSecond), kSecond);
  u = UFirst ? first : second;
  v = UFirst ? second : first;
}
#endif

// Converters of YCbCr frames: the format's matrix and range, for the
// scalar code and the SSE2 code alike.
class YuvConverter : public RawConverter {
 public:
  explicit YuvConverter(const VideoFormat& format)
      : RawConverter(format),
        m_math(CoefficientsFor(format.matrix, format.range))
#if defined(__SSE2__)
        ,
        m_simd(CoefficientsFor(format.matrix, format.range))
#endif
  {
  }

 protected:
  YuvMath m_math;
#if defined(__SSE2__)
  YuvSimd m_simd;
#endif
};

// Two pixels in four bytes: the places of Y0, U, Y1 and V.
template <int Y0, int U, int Y1, int V>
class PackedYuv422Converter final : public YuvConverter {
 public:
  using YuvConverter::YuvConverter;

 private:
  void ConvertRows(const std::uint8_t* data, std::uint32_t* out) const override {
    const auto width = static_cast<std::size_t>(m_format.width);
    for (std::int32_t row = 0; row < m_format.height; ++row) {
      // Source rows advance by the line length, which may include padding, while image rows follow
      // each other without gaps.
      const std::uint8_t* s = data + static_cast<std::size_t>(row) * m_bytesPerLine;
      std::uint32_t* d = out + static_cast<std::size_t>(row) * width;
      std::size_t x = 0;
#if defined(__SSE2__)
      // Luma in the even bytes (YUYV, YVYU) or the odd ones (UYVY, VYUY).
      constexpr bool kLumaEven = Y0 == 0;
      // The order of U and V among the chroma bytes follows from their places: YUYV has 1 < 3, so
      // U comes first; VYUY has 2 and 0, so V does.
      constexpr bool kUFirst = U < V;
      const __m128i lowBytes = _mm_set1_epi16(0x00FF);
      // Runs only while sixteen whole pixels, 32 source bytes, remain, so neither loads nor stores
      // pass the end of the row.
      for (; x + 16 <= width; x += 16, s += 32, d += 16) {
        __m128i b[2], g[2], r[2];
        for (int half = 0; half < 2; ++half) {
          const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s) + half);
          // Masking keeps the even bytes and the shift below brings down the odd ones, both as
          // 16-bit lanes of 0 to 255. One set is luma, the other chroma pairs.
          const __m128i even = _mm_and_si128(pixels, lowBytes);
          const __m128i odd = _mm_srli_epi16(pixels, 8);
          __m128i u, v;
          SplitChroma<kUFirst>(kLumaEven ? odd : even, u, v);
          m_simd.Pixels(kLumaEven ? even : odd, u, v, b[half], g[half], r[half]);
        }
        m_simd.Store(d, b[0], g[0], r[0], b[1], g[1], r[1]);
      }
#endif
      for (; x + 1 < width; x += 2, s += 4, d += 2) {
        const Chroma chroma = m_math.ChromaOf(s[U], s[V]);
        d[0] = m_math.Pixel(s[Y0], chroma);
        d[1] = m_math.Pixel(s[Y1], chroma);
      }
      // The last pixel of an odd width. Its group of four bytes is complete in the source, as
      // TightBytesPerLine rounds up (width 5 takes 12 bytes), so reading U and V stays in the row;
      // Y1 has no pixel to go to.
      if (x < width) d[0] = m_math.Pixel(s[Y0], m_math.ChromaOf(s[U], s[V]));
    }
  }
};

// 4:2:0: a luma plane, then the chroma either interleaved in one plane
// (NV12, NV21) or in two planes of half the row length (YU12, YV12).
template <bool Interleaved, bool UFirst>
class Yuv420Converter final : public YuvConverter {
 public:
  using YuvConverter::YuvConverter;

 private:
  void ConvertRows(const std::uint8_t* data, std::uint32_t* out) const override {
    const auto width = static_cast<std::size_t>(m_format.width);
    const auto height = static_cast<std::size_t>(m_format.height);
    // The chroma starts after all luma lines with their padding: at byte 307200 for 640x480 with
    // 640-byte lines.
    const std::uint8_t* chromaPlane = data + m_bytesPerLine * height;
    const std::size_t chromaLine = Interleaved ? m_bytesPerLine : m_bytesPerLine / 2;
    // Rounded up, because the last luma row of an odd height still has a chroma row: 5 rows have
    // 3. RawFrameBytes counts the same way.
    const std::size_t chromaRows = (height + 1) / 2;
    // Used only for the layouts with two chroma planes; the interleaved branches never read
    // through it or c2.
    const std::uint8_t* secondPlane = chromaPlane + chromaLine * chromaRows;
    for (std::size_t row = 0; row < height; ++row) {
      const std::uint8_t* y = data + row * m_bytesPerLine;
      // Two luma rows share one chroma row: rows 2 and 3 both use row 1.
      const std::uint8_t* c = chromaPlane + (row / 2) * chromaLine;
      const std::uint8_t* c2 = secondPlane + (row / 2) * chromaLine;
      std::uint32_t* d = out + row * width;
      std::size_t x = 0;
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      for (; x + 16 <= width; x += 16) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        __m128i u[2], v[2];
        if constexpr (Interleaved) {
          // Sixteen pixels share eight U V pairs, which are sixteen bytes too, so the chroma
          // offset equals x. In separate planes it is eight bytes at x / 2.
          const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
          SplitChroma<UFirst>(_mm_unpacklo_epi8(pairs, zero), u[0], v[0]);
          SplitChroma<UFirst>(_mm_unpackhi_epi8(pairs, zero), u[1], v[1]);
        } else {
          const std::uint8_t* uPlane = UFirst ? c : c2;
          const std::uint8_t* vPlane = UFirst ? c2 : c;
          const __m128i us = _mm_unpacklo_epi8(
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(uPlane + x / 2)), zero);
          const __m128i vs = _mm_unpacklo_epi8(
              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vPlane + x / 2)), zero);
          // Unpacking a register with itself doubles each sample, one copy for each of the two
          // pixels that share it.
          u[0] = _mm_unpacklo_epi16(us, us);
          u[1] = _mm_unpackhi_epi16(us, us);
          v[0] = _mm_unpacklo_epi16(vs, vs);
          v[1] = _mm_unpackhi_epi16(vs, vs);
        }
        __m128i b[2], g[2], r[2];
        m_simd.Pixels(_mm_unpacklo_epi8(luma, zero), u[0], v[0], b[0], g[0], r[0]);
        m_simd.Pixels(_mm_unpackhi_epi8(luma, zero), u[1], v[1], b[1], g[1], r[1]);
        m_simd.Store(d + x, b[0], g[0], r[0], b[1], g[1], r[1]);
      }
#endif
      // x is even here, since the SSE2 loop moves in steps of sixteen, so each turn starts on a
      // new chroma sample. With an odd width c[x + 1] still exists because the line is rounded up
      // to whole pairs.
      for (; x < width; x += 2) {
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
        // With an odd width the last sample covers one pixel only; writing a second would spill
        // into the next image row.
        if (x + 1 < width) d[x + 1] = m_math.Pixel(y[x + 1], chroma);
      }
    }
  }
};

// Copies the sample into all three channels as it is; the format's range and matrix play no part.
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
        // Alpha is always set to opaque; in the four-byte layouts the fourth source byte is
        // skipped, whatever it holds.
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
    // No length check as in RawConverter, since the size of a compressed frame does not follow
    // from its picture size. The expected width and height go to the decoder, which is kept
    // between frames.
    return m_decoder.Decode(frame.data, frame.bytes, m_format.width, m_format.height, out);
  }

 private:
  VideoFormat m_format;
  JpegDecoder m_decoder;
};

// JPEG, and every raw layout whose lines this file knows.
bool IsOwnFormat(std::uint32_t pixelFormat) {
  // Width 1 serves as a probe: each known raw layout gives a non-zero line. A layout added to
  // TightBytesPerLine also needs a case in MakeOwnFrameConverter, or it counts as own, gets no
  // converter and no longer reaches libv4l.
  return pixelFormat == PixelFormatMjpeg || pixelFormat == PixelFormatJpeg ||
         TightBytesPerLine(pixelFormat, 1) != 0;
}

// Has to come before the sizes are cast to unsigned types, where a negative one would turn into a
// huge one.
bool SizeInBounds(const VideoFormat& format) {
  return format.width > 0 && format.height > 0 && format.width <= kMaxFrameWidth &&
         format.height <= kMaxFrameHeight;
}

}  // namespace

// Returns 0 for an unknown layout or a width that is not positive, which callers take as "not
// ours". Width 5 gives 12 for YUYV, 6 for NV12 and 15 for RGB24. For 4:2:0 this is the luma line;
// a separate chroma plane has lines half as long.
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
  // Padding is fine, but a line shorter than its pixels would make the row loops read into the
  // next one, so the format is refused.
  if (line < tight) return 0;
  const auto height = static_cast<std::uint64_t>(format.height);
  const std::uint64_t chromaRows = (height + 1) / 2;
  switch (format.pixelFormat) {
    case PixelFormatNv12:
    case PixelFormatNv21:
      return line * height + line * chromaRows;
    case PixelFormatYuv420:
    case PixelFormatYvu420:
      // Halved before doubling, to match the rounded-down chromaLine of Yuv420Converter when the
      // line length is odd. 640x480 with 640-byte lines needs 307200 + 2 * 320 * 240 = 460800
      // bytes.
      return line * height + 2 * (line / 2) * chromaRows;
    default:
      return line * height;
  }
}

std::unique_ptr<FrameConverter> MakeOwnFrameConverter(const VideoFormat& format) {
  if (!SizeInBounds(format)) return nullptr;
  // JPEG is settled before the check below, because it has no fixed line length and RawFrameBytes
  // would give 0 for it.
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
      // The arguments are the byte places of Y0, U, Y1 and V within a group of four; swapping U
      // and V here would swap the colours.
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
      // The three layouts share a converter: blue, green and red come first in each, and the
      // fourth byte is not read.
      return std::make_unique<RgbConverter<4, 2, 1, 0>>(format);
    default:
      return nullptr;
  }
}

// Looks at the pixel format alone. MakeFrameConverter may still return null for a format accepted
// here, for instance when its size is out of bounds.
bool CanConvert(std::uint32_t pixelFormat) {
  return IsOwnFormat(pixelFormat) || v4l2::LibV4lConverts(pixelFormat);
}

std::unique_ptr<FrameConverter> MakeFrameConverter(const VideoFormat& format) {
  // An own format refused for its size or line length gives null and is not offered to libv4l.
  // Only layouts unknown here get that far, after the same size check.
  if (IsOwnFormat(format.pixelFormat)) return MakeOwnFrameConverter(format);
  if (!SizeInBounds(format)) return nullptr;
  return v4l2::MakeLibV4lConverter(format);
}

}  // namespace camera
