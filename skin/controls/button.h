// A push button with a caption.
#pragma once

#include "skin/control.h"

namespace skin {

class Button : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    // The kind test must come first: the cast to Control is valid only once the object is known to
    // be a control.
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::Button;
  }

  Button() : Control(ControlType::Button) {}

  bool HasText() const override { return true; }

 protected:
  ~Button() override;
};

}  // namespace skin
