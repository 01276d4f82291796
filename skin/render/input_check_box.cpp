/*
 * Supplies the input table for a check box, whose click flips the checked state and then raises
 * EventClick.
 */
#include "platform/window.h"
#include "skin/controls/check_box.h"
#include "skin/input.h"
#include "skin/render/control_input.h"

namespace skin::render {

namespace {

void Toggle(InputRouter&, Control& control) {
  auto& box = static_cast<CheckBox&>(control);
  box.SetChecked(!box.Checked());
  // Raised after the flip, so a handler reading Checked sees the new state.
  RaiseEvent(&box, EventClick, nullptr);
}

// Space is the activating key here; Enter is not, unlike on a button.
bool Key(InputRouter& router, Control& box, std::uint32_t key, std::uint32_t) {
  return ClickWithKey(router, box, key == platform::VkSpace);
}

}  // namespace

const ControlInput& CheckBoxInput() {
  static const ControlInput input{.interactive = true,
                                  .focusable = true,
                                  .focusRing = true,
                                  .click = &Toggle,
                                  .key = &Key};
  return input;
}

}  // namespace skin::render
