/*
 * Holds the checked state and asks for a redraw when SetChecked alters it; reading the layout sets
 * it silently.
 */
#include "skin/controls/check_box.h"

namespace skin {

CheckBox::~CheckBox() = default;

void CheckBox::SetChecked(bool checked) {
  if (m_checked == checked) return;
  m_checked = checked;
  Invalidate();
}

void CheckBox::ApplyLayoutAttributes(const LayoutAttributes& attributes) {
  m_checked = attributes.Flag("checked", false);
}

}  // namespace skin
