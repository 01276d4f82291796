// Static text: a label or a message, one line or wrapped.
#pragma once

#include "skin/control.h"

namespace skin {

class TextView : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::TextView;
  }

  TextView() : Control(ControlType::TextView) {}

  bool HasText() const override { return true; }
  // Wrapped at the control's width rather than cut at its end.
  bool WordWrap() const { return m_wordWrap; }
  void SetWordWrap(bool wrap) { m_wordWrap = wrap; }

  void ApplyLayoutAttributes(const LayoutAttributes& attributes) override;

 protected:
  ~TextView() override;

 private:
  bool m_wordWrap = false;
};

}  // namespace skin
