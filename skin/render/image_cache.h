// Package images (PNG files) decoded once per process and kept for drawing.
#pragma once

#include <map>
#include <string>

using cairo_surface_t = struct _cairo_surface;

namespace skin::render {

class ImageCache {
 public:
  ImageCache() = default;
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The decoded image, or null when the file cannot be read as a PNG.
  cairo_surface_t* Get(const std::string& path);

 private:
  std::map<std::string, cairo_surface_t*> m_images;
};

}  // namespace skin::render
