#include "camera/v4l2/libv4l_converter.h"

#include <libv4l-plugin.h>
#include <libv4lconvert.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace camera::v4l2 {
namespace {

// The formats handed to the library: what it converts and the program's
// own converters do not.
constexpr std::uint32_t kLibraryFormats[] = {
    V4L2_PIX_FMT_RGB565,      V4L2_PIX_FMT_NV16,       V4L2_PIX_FMT_NV61,
    V4L2_PIX_FMT_Y10BPACK,    V4L2_PIX_FMT_Y16,        V4L2_PIX_FMT_Y16_BE,
    V4L2_PIX_FMT_SBGGR8,      V4L2_PIX_FMT_SGBRG8,     V4L2_PIX_FMT_SGRBG8,
    V4L2_PIX_FMT_SRGGB8,      V4L2_PIX_FMT_SBGGR10,    V4L2_PIX_FMT_SGBRG10,
    V4L2_PIX_FMT_SGRBG10,     V4L2_PIX_FMT_SRGGB10,    V4L2_PIX_FMT_HM12,
    V4L2_PIX_FMT_PJPG,        V4L2_PIX_FMT_JPGL,       V4L2_PIX_FMT_SPCA501,
    V4L2_PIX_FMT_SPCA505,     V4L2_PIX_FMT_SPCA508,    V4L2_PIX_FMT_SPCA561,
    V4L2_PIX_FMT_CIT_YYVYUY,  V4L2_PIX_FMT_KONICA420,  V4L2_PIX_FMT_M420,
    V4L2_PIX_FMT_SN9C20X_I420, V4L2_PIX_FMT_SN9C10X,   V4L2_PIX_FMT_SN9C2028,
    V4L2_PIX_FMT_PAC207,      V4L2_PIX_FMT_MR97310A,   V4L2_PIX_FMT_JL2005BCD,
    V4L2_PIX_FMT_SQ905C,      V4L2_PIX_FMT_STV0680,    V4L2_PIX_FMT_OV511,
    V4L2_PIX_FMT_OV518,       V4L2_PIX_FMT_SE401,
};

// The library asks its device what it is once; anything else it asks is
// refused, so that no device table, flip or software processing applies.
int DetachedIoctl(void* /*priv*/, int /*fd*/, unsigned long request, void* argument) {
  if (request == VIDIOC_QUERYCAP) {
    auto* caps = static_cast<v4l2_capability*>(argument);
    std::memset(caps, 0, sizeof *caps);
    // Ten bytes are the nine letters and their terminating zero, within the 16-byte field.
    std::memcpy(caps->driver, "converter", 10);
    caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    caps->device_caps = caps->capabilities;
    return 0;
  }
  // V4L2 also answers EINVAL for an index past the end, so a loop that enumerates through this
  // function stops at its first query.
  errno = EINVAL;
  return -1;
}

// Only the ioctl hook is set and the other members stay null. Static storage keeps the address
// valid however long a library handle refers to it.
constexpr libv4l_dev_ops kDetachedOps = [] {
  libv4l_dev_ops ops{};
  ops.ioctl = DetachedIoctl;
  return ops;
}();

class LibV4lConverter final : public FrameConverter {
 public:
  // Takes ownership of `library`. The size must already be positive and bounded, as MakeConverter
  // checks: the casts below would turn a negative width into a huge unsigned one.
  LibV4lConverter(const VideoFormat& format, v4lconvert_data* library)
      : m_format(format), m_library(library) {
    std::memset(&m_source, 0, sizeof m_source);
    m_source.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    m_source.fmt.pix.pixelformat = format.pixelFormat;
    m_source.fmt.pix.width = static_cast<std::uint32_t>(format.width);
    m_source.fmt.pix.height = static_cast<std::uint32_t>(format.height);
    m_source.fmt.pix.field = V4L2_FIELD_NONE;
    m_source.fmt.pix.bytesperline = format.bytesPerLine;
    m_source.fmt.pix.sizeimage = format.imageBytes;
    m_target = m_source;
    m_target.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    // Packed rows without padding: 640x480 gives 1920 bytes a line and 921600 in all, which is
    // also the size of m_rgb.
    m_target.fmt.pix.bytesperline = static_cast<std::uint32_t>(format.width) * 3;
    m_target.fmt.pix.sizeimage = m_target.fmt.pix.bytesperline * static_cast<std::uint32_t>(format.height);
    m_rgb.resize(m_target.fmt.pix.sizeimage);
  }
  ~LibV4lConverter() override { v4lconvert_destroy(m_library); }
  LibV4lConverter(const LibV4lConverter&) = delete;
  LibV4lConverter& operator=(const LibV4lConverter&) = delete;

  // False means no picture, and `out` is then untouched, because it is written only after the
  // library's result has been checked.
  bool Convert(const CapturedFrame& frame, platform::Image& out) override {
    if (frame.data == nullptr || frame.bytes == 0 ||
        frame.bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      return false;
    }
    // The library reads but does not change the frame.
    const int written = v4lconvert_convert(
        m_library, &m_source, &m_target, const_cast<unsigned char*>(frame.data),
        static_cast<int>(frame.bytes), m_rgb.data(), static_cast<int>(m_rgb.size()));
    // A short result, such as 600000 bytes where 921600 are due, would leave rows of an earlier
    // frame in m_rgb, so only a full picture counts.
    if (written < 0 || static_cast<std::size_t>(written) != m_rgb.size()) return false;
    // Its nearest output is three bytes a pixel: widened here.
    const auto count = static_cast<std::size_t>(m_format.width) * static_cast<std::size_t>(m_format.height);
    if (out.pixels.size() != count) out.pixels.resize(count);
    out.width = m_format.width;
    out.height = m_format.height;
    const std::uint8_t* s = m_rgb.data();
    for (std::size_t i = 0; i < count; ++i, s += 3) {
      // BGR24 stores blue first: bytes 0x10, 0x20, 0x30 become 0xFF302010, with opaque alpha on
      // top.
      out.pixels[i] = 0xFF000000u | std::uint32_t{s[2]} << 16 | std::uint32_t{s[1]} << 8 | s[0];
    }
    return true;
  }

 private:
  VideoFormat m_format;
  v4lconvert_data* m_library;
  v4l2_format m_source;
  v4l2_format m_target;
  std::vector<std::uint8_t> m_rgb;
};

std::unique_ptr<FrameConverter> MakeConverter(const VideoFormat& format) {
  if (format.width <= 0 || format.height <= 0 || format.width > kMaxFrameWidth ||
      format.height > kMaxFrameHeight) {
    return nullptr;
  }
  v4lconvert_data* library = v4lconvert_create_with_dev_ops(-1, nullptr, &kDetachedOps);
  if (library == nullptr) return nullptr;
  return std::make_unique<LibV4lConverter>(format, library);
}

}  // namespace

bool LibV4lConverts(std::uint32_t pixelFormat) {
  for (const std::uint32_t known : kLibraryFormats) {
    if (known == pixelFormat) return true;
  }
  return false;
}

std::unique_ptr<FrameConverter> MakeLibV4lConverter(const VideoFormat& format) {
  if (!LibV4lConverts(format.pixelFormat)) return nullptr;
  return MakeConverter(format);
}

// A format the library cannot handle is not refused here; it shows only when Convert returns
// false.
std::unique_ptr<FrameConverter> MakeLibV4lConverterForComparison(const VideoFormat& format) {
  return MakeConverter(format);
}

}  // namespace camera::v4l2
