// A camera's MJPEG frames on any bytes: a file of pictures as the simulated
// camera splits it, then each picture through the preview's converter at
// the size its header claims (bounded) and at a fixed size. Nothing may
// crash or read outside the frame; a picture accepted must have filled
// every pixel opaque.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "camera/frame_converter.h"
#include "camera/jpeg_codec.h"
#include "camera/sim/sim_stream.h"

namespace {

void Decode(const std::vector<std::uint8_t>& picture, std::int32_t width, std::int32_t height) {
  camera::VideoFormat format;
  format.pixelFormat = camera::PixelFormatMjpeg;
  format.width = width;
  format.height = height;
  auto converter = camera::MakeFrameConverter(format);
  if (converter == nullptr) return;
  platform::Image image;
  if (!converter->Convert({picture.data(), picture.size(), 0}, image)) return;
  if (image.pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    std::abort();
  }
  for (const std::uint32_t pixel : image.pixels) {
    if ((pixel >> 24) != 0xFF) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::vector<std::vector<std::uint8_t>> pictures = camera::sim::SplitJpegPictures(bytes);
  pictures.push_back(bytes);
  camera::JpegDecoder decoder;
  for (const std::vector<std::uint8_t>& picture : pictures) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Bounded so that a header claiming a huge picture costs no time.
    if (decoder.ReadSize(picture.data(), picture.size(), width, height) && width <= 256 &&
        height <= 256) {
      Decode(picture, width, height);
    }
    Decode(picture, 16, 16);
  }
  return 0;
}
