#include "camera/jpeg_codec.h"

#include <turbojpeg.h>

#include "camera/video_format.h"

namespace camera {
namespace {

// A progressive picture can have any number of scans, each a pass over the
// whole picture; a camera's frames have one, so more is refused.
constexpr int kDecodeFlags = TJFLAG_LIMITSCANS;

bool SizeInBounds(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && width <= kMaxFrameWidth && height <= kMaxFrameHeight;
}

}  // namespace

JpegDecoder::JpegDecoder() : m_handle(tjInitDecompress()) {}

JpegDecoder::~JpegDecoder() {
  if (m_handle != nullptr) tjDestroy(m_handle);
}

bool JpegDecoder::ReadSize(const std::uint8_t* data, std::size_t bytes, std::int32_t& width,
                           std::int32_t& height) {
  if (m_handle == nullptr || data == nullptr || bytes == 0) return false;
  int w = 0;
  int h = 0;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(m_handle, data, static_cast<unsigned long>(bytes), &w, &h, &subsampling,
                          &colourspace) != 0) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool JpegDecoder::Decode(const std::uint8_t* data, std::size_t bytes, std::int32_t width,
                         std::int32_t height, platform::Image& out) {
  if (!SizeInBounds(width, height)) return false;
  std::int32_t pictureWidth = 0;
  std::int32_t pictureHeight = 0;
  // The decoder scales a picture of another size; a frame of the wrong size
  // is as damaged as a truncated one.
  if (!ReadSize(data, bytes, pictureWidth, pictureHeight) || pictureWidth != width ||
      pictureHeight != height) {
    return false;
  }
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (out.pixels.size() != count) out.pixels.resize(count);
  out.width = width;
  out.height = height;
  // Blue, green, red, alpha in memory is the 0xAARRGGBB word on this
  // machine; the decoder fills alpha with 0xFF.
  const int result = tjDecompress2(m_handle, data, static_cast<unsigned long>(bytes),
                                   reinterpret_cast<unsigned char*>(out.pixels.data()), width,
                                   width * 4, height, TJPF_BGRA, kDecodeFlags);
  // A warning (a truncated or corrupt stream) still fills the picture,
  // partly with grey: the frame is not shown.
  return result == 0;
}

JpegEncoder::JpegEncoder() : m_handle(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  if (m_handle != nullptr) tjDestroy(m_handle);
}

bool JpegEncoder::Encode(const platform::Image& image, int quality,
                         std::vector<std::uint8_t>& out) {
  if (m_handle == nullptr || !SizeInBounds(image.width, image.height) ||
      image.pixels.size() != static_cast<std::size_t>(image.width) *
                                 static_cast<std::size_t>(image.height)) {
    return false;
  }
  unsigned char* encoded = nullptr;
  unsigned long size = 0;
  const int result = tjCompress2(
      m_handle, reinterpret_cast<const unsigned char*>(image.pixels.data()), image.width,
      image.width * 4, image.height, TJPF_BGRX, &encoded, &size, TJSAMP_422, quality, 0);
  if (result != 0 || encoded == nullptr) {
    if (encoded != nullptr) tjFree(encoded);
    return false;
  }
  out.assign(encoded, encoded + size);
  tjFree(encoded);
  return true;
}

}  // namespace camera
