// A check box with a caption.
#pragma once

#include "skin/control.h"

namespace skin {

class CheckBox : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    // The order matters: the cast runs only after the object has proved to be a control.
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::CheckBox;
  }

  CheckBox() : Control(ControlType::CheckBox) {}

  bool HasText() const override { return true; }
  bool Checked() const { return m_checked; }
  void SetChecked(bool checked);

  void ApplyLayoutAttributes(const LayoutAttributes& attributes) override;

 protected:
  ~CheckBox() override;

 private:
  // Applying a layout overwrites this, so a state set by the program must come after loading.
  bool m_checked = false;
};

}  // namespace skin
