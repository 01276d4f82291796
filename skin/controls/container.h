// A plain holder of controls: a window's root, a loaded panel, a host area.
#pragma once

#include "skin/control.h"

namespace skin {

class Container : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::Container;
  }

  Container() : Control(ControlType::Container) {}

 protected:
  ~Container() override;
};

}  // namespace skin
