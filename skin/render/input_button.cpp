/*
 * Supplies the input table for a button: a click raises EventClick with no data, and Space or
 * Enter is handed to ClickWithKey as the activating key.
 */
#include "platform/window.h"
#include "skin/control.h"
#include "skin/input.h"
#include "skin/render/control_input.h"

namespace skin::render {

namespace {

void Click(InputRouter&, Control& button) { RaiseEvent(&button, EventClick, nullptr); }

bool Key(InputRouter& router, Control& button, std::uint32_t key, std::uint32_t) {
  return ClickWithKey(router, button, key == platform::VkSpace || key == platform::VkReturn);
}

}  // namespace

const ControlInput& ButtonInput() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const ControlInput input{.interactive = true,
                                  .focusable = true,
                                  .focusRing = true,
                                  .click = &Click,
                                  .key = &Key};
  return input;
}

}  // namespace skin::render
