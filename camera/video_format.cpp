/*
 * Spells a pixel format code as four characters, lowest byte first, with '?' for unprintable
 * bytes.
 */
#include "camera/video_format.h"

namespace camera {

std::string PixelFormatName(std::uint32_t pixelFormat) {
  std::string name;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto c = static_cast<char>((pixelFormat >> shift) & 0xFF);
    name += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return name;
}

}  // namespace camera
