#include "skin/render/image_cache.h"

#include <cairo.h>

namespace skin::render {

namespace {
// A package image larger than this is not one of ours; it is not drawn.
constexpr int ImageSideLimit = 4096;
}  // namespace

ImageCache::~ImageCache() {
  for (auto& [path, image] : m_images) {
    if (image != nullptr) cairo_surface_destroy(image);
  }
}

cairo_surface_t* ImageCache::Get(const std::string& path) {
  if (path.empty()) return nullptr;
  const auto it = m_images.find(path);
  if (it != m_images.end()) return it->second;
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_width(image) > ImageSideLimit ||
      cairo_image_surface_get_height(image) > ImageSideLimit) {
    cairo_surface_destroy(image);
    image = nullptr;
  }
  m_images[path] = image;
  return image;
}

}  // namespace skin::render
