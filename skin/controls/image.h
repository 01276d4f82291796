// An icon or picture from the resource package (Style().imageId and
// imagePath), or a picture the program hands it (a camera's frame), drawn
// in the control's rectangle.
#pragma once

#include <memory>

#include "platform/window.h"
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

  // Shown instead of the resource image while set; shared, never copied.
  const std::shared_ptr<const platform::Image>& Picture() const { return m_picture; }
  void SetPicture(std::shared_ptr<const platform::Image> picture);

 protected:
  ~Image() override;

 private:
  ImageFit m_fit = ImageFit::Centre;
  std::shared_ptr<const platform::Image> m_picture;
};

}  // namespace skin
