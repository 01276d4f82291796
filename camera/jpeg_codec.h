// JPEG frames through libjpeg-turbo: decoding a camera's MJPEG frame
// straight into the window's pixel layout, and encoding pictures for the
// simulated camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace camera {

class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // The picture's size from its header; false when there is no readable
  // header.
  bool ReadSize(const std::uint8_t* data, std::size_t bytes, std::int32_t& width,
                std::int32_t& height);
  // Decodes a picture of exactly width x height into `out` in one pass.
  // False for any fault or warning (a truncated or corrupt frame): `out`
  // is then not to be shown.
  bool Decode(const std::uint8_t* data, std::size_t bytes, std::int32_t width,
              std::int32_t height, platform::Image& out);

 private:
  void* m_handle = nullptr;
};

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // Encodes `image` (its alpha ignored) as a baseline 4:2:2 JPEG of the
  // given quality; false when it cannot.
  bool Encode(const platform::Image& image, int quality, std::vector<std::uint8_t>& out);

 private:
  void* m_handle = nullptr;
};

}  // namespace camera
