/*
 * Stores the picture and the fit mode; a new picture always asks for a redraw, even the same one
 * again.
 */
#include "skin/controls/image.h"

#include <string_view>
#include <utility>

namespace skin {

Image::~Image() = default;

void Image::SetPicture(std::shared_ptr<const platform::Image> picture) {
  m_picture = std::move(picture);
  Invalidate();
}

void Image::ApplyLayoutAttributes(const LayoutAttributes& attributes) {
  const char* fit = attributes.Find("fit");
  // Without the attribute the current mode stays, whereas an unknown value selects Centre.
  if (fit == nullptr) return;
  std::string_view value(fit);
  if (value == "stretch") {
    m_fit = ImageFit::Stretch;
  } else if (value == "fit") {
    m_fit = ImageFit::Fit;
  } else {
    m_fit = ImageFit::Centre;
  }
}

}  // namespace skin
