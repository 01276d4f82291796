// An icon or picture from the resource package (Style().imageId and
// imagePath), drawn in the control's rectangle.
#pragma once

#include "skin/control.h"

namespace skin {

enum class ImageFit : std::uint8_t { Centre, Stretch, Fit };

class Image : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::Image;
  }

  Image() : Control(ControlType::Image) {}

  ImageFit Fit() const { return m_fit; }
  void ApplyLayoutAttributes(const LayoutAttributes& attributes) override;

 protected:
  ~Image() override;

 private:
  ImageFit m_fit = ImageFit::Centre;
};

}  // namespace skin
