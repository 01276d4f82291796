// A decorative area: a background, a title bar, a drag area. It may carry
// a caption for the renderer to draw.
#pragma once

#include "skin/control.h"

namespace skin {

class Frame : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::Frame;
  }

  Frame() : Control(ControlType::Frame) {}

  bool HasText() const override { return true; }

 protected:
  ~Frame() override;
};

}  // namespace skin
