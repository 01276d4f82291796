/*
 * Picks the input handlers for a control type and lets keys reuse the click handler.
 */
#include "skin/render/control_input.h"

#include "skin/render/input_router.h"
#include "skin/render/window_view.h"

namespace skin::render {

const ControlInput& InputOf(ControlType type) {
  // Shared by types without input of their own; its handlers are null, so callers test one before
  // calling it.
  static const ControlInput passive{};
  switch (type) {
    case ControlType::Button:
      return ButtonInput();
    case ControlType::CheckBox:
      return CheckBoxInput();
    case ControlType::Slider:
      return SliderInput();
    case ControlType::EditBox:
      return EditBoxInput();
    case ControlType::ComboBox:
      return ComboBoxInput();
    case ControlType::ScrollPane:
      return ScrollPaneInput();
    case ControlType::Container:
    case ControlType::TextView:
    case ControlType::Frame:
    case ControlType::Image:
      break;
  }
  return passive;
}

bool ClickWithKey(InputRouter& router, Control& control, bool clicks) {
  if (!clicks) return false;
  router.View().Ui().focusVisible = true;
  // Called without a null test: pass `clicks` as true only for types that have a click handler.
  InputOf(control.Type()).click(router, control);
  return true;
}

}  // namespace skin::render
