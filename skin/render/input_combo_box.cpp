/*
 * Handles input for combo boxes in both states. While the list is closed, the functions in the
 * ControlInput table open it or step the selection directly. Once OpenDropDown has filled the
 * window's popup state, the router sends pointer, wheel and key input to the DropDown functions,
 * which move the hot item and scroll the list. The selection changes only when ChooseItem accepts
 * an item, and CloseDropDown clears the shared state.
 */
#include <algorithm>
#include <utility>

#include "platform/window.h"
#include "skin/controls/combo_box.h"
#include "skin/input.h"
#include "skin/render/control_input.h"
#include "skin/render/geometry.h"
#include "skin/render/input_router.h"
#include "skin/render/window_view.h"

namespace skin::render {

using platform::Point;

namespace {

void ChooseItem(InputRouter& router, int index) {
  // A separate Ref is taken because CloseDropDown clears the popup state, and the combo is still
  // needed after that.
  Ref<ComboBox> combo = router.View().Ui().popup.combo;
  if (!combo || index < 0 || index >= combo->Count()) return;
  CloseDropDown(router);
  combo->SetSelection(index);
  // Raised last, so a handler finds the list closed and the new selection in place. Choosing the
  // item that was already selected raises it too.
  RaiseEvent(combo.Get(), EventSelChange, nullptr);
}

void MoveHot(InputRouter& router, int index) {
  WindowView& view = router.View();
  PopupState& popup = view.Ui().popup;
  ComboBox& combo = *popup.combo;
  if (combo.Count() == 0) return;
  // Callers may pass an index past either end; with 5 items, -1 becomes 0 and 5 becomes 4. The
  // empty list has to return first, since its upper bound would be -1.
  index = std::clamp(index, 0, combo.Count() - 1);
  combo.SetHotItem(index);
  const int first = ScrollPopupTo(view.Popup(), combo.Count(), index);
  if (first != popup.first) {
    view.InvalidateRect(view.Popup().rect);
    popup.first = first;
  }
}

void Press(InputRouter& router, Control& combo, Point, bool) {
  OpenDropDown(router, static_cast<ComboBox&>(combo));
}

bool Key(InputRouter& router, Control& control, std::uint32_t key, std::uint32_t mods) {
  auto& combo = static_cast<ComboBox&>(control);
  router.View().Ui().focusVisible = true;
  const bool alt = (mods & platform::KeyModAlt) != 0;
  // Alt+Up and Alt+Down open the list, while the plain arrows step the selection without opening
  // it.
  if ((key == platform::VkF4 && !alt) || key == platform::VkSpace ||
      (alt && (key == platform::VkDown || key == platform::VkUp))) {
    OpenDropDown(router, combo);
    return true;
  }
  int index = combo.Selection();
  switch (key) {
    case platform::VkUp:
    case platform::VkLeft:
      // With nothing selected the index is negative, and stepping back starts at the first item.
      // Stepping forward gets there by itself, as -1 + 1 is 0.
      index = index < 0 ? 0 : index - 1;
      break;
    case platform::VkDown:
    case platform::VkRight:
      index = index + 1;
      break;
    case platform::VkHome:
      index = 0;
      break;
    case platform::VkEnd:
      index = combo.Count() - 1;
      break;
    default:
      return false;
  }
  if (combo.Count() == 0) return true;
  index = std::clamp(index, 0, combo.Count() - 1);
  // At either end the clamp gives back the current index, so holding an arrow key there raises no
  // further events.
  if (index != combo.Selection()) {
    combo.SetSelection(index);
    RaiseEvent(&combo, EventSelChange, nullptr);
  }
  return true;
}

}  // namespace

void OpenDropDown(InputRouter& router, ComboBox& combo) {
  if (combo.Count() == 0) return;
  WindowView& view = router.View();
  Interaction& ui = view.Ui();
  ui.popup = {};
  ui.popup.combo = Ref<ComboBox>(&combo);
  combo.SetDroppedDown(true);
  const PopupGeometry popup = view.Popup();
  // Scrolls for the selected item, or for the first one when the selection is negative.
  ui.popup.first = ScrollPopupTo(popup, combo.Count(), std::max(0, combo.Selection()));
  router.Redraw(&combo);
  // The press that opened the list is over; it must not click anything.
  ui.pressed.Reset();
  ui.pressedInside = false;
}

void CloseDropDown(InputRouter& router) {
  Interaction& ui = router.View().Ui();
  if (!ui.popup) return;
  Ref<ComboBox> combo = ui.popup.combo;
  router.Redraw(combo.Get());
  ui.popup = {};
  combo->SetDroppedDown(false);
  if (ui.hintTarget.Get() == combo.Get()) router.HideHint();
}

bool DropDownTrack(InputRouter& router, Point point) {
  WindowView& view = router.View();
  const PopupGeometry popup = view.Popup();
  const int item = PopupItemAt(popup, point);
  if (item >= 0) view.Ui().popup.combo->SetHotItem(item);
  return popup.rect.Contains(point);
}

void DropDownPress(InputRouter& router, Point point) {
  if (router.View().Popup().rect.Contains(point)) {
    // Only marks the press; the item is chosen on release, and only if the press began inside the
    // list as well.
    router.View().Ui().popup.pressInside = true;
    return;
  }
  // A press outside the open list only closes it.
  CloseDropDown(router);
}

void DropDownRelease(InputRouter& router, Point point) {
  WindowView& view = router.View();
  // Reads and clears the mark in one step. The release of the press that opened the list finds it
  // false and so chooses nothing.
  const bool pressedInside = std::exchange(view.Ui().popup.pressInside, false);
  const int item = PopupItemAt(view.Popup(), point);
  if (pressedInside && item >= 0) ChooseItem(router, item);
}

void DropDownWheel(InputRouter& router, Point point, int steps) {
  WindowView& view = router.View();
  PopupState& state = view.Ui().popup;
  const PopupGeometry popup = view.Popup();
  if (!popup.rect.Contains(point)) return;
  const int count = state.combo->Count();
  // With 20 items, 8 visible and first at 3, one step up gives 2 and one step down gives 4; the
  // last allowed value is 12. The inner max keeps the upper bound from going negative when the
  // list is shorter than its view.
  const int first = std::clamp(popup.first - steps, 0, std::max(0, count - popup.visible));
  if (first != state.first) {
    state.first = first;
    view.InvalidateRect(popup.rect);
  }
}

bool DropDownKey(InputRouter& router, std::uint32_t key) {
  WindowView& view = router.View();
  ComboBox& combo = *view.Ui().popup.combo;
  const int hot = combo.HotItem();
  // A page is one row less than the view, so 8 visible rows move by 7 and one row stays as
  // context. It is at least 1, so the key still moves in a tiny list.
  const int page = std::max(1, view.Popup().visible - 1);
  switch (key) {
    case platform::VkUp:
      MoveHot(router, hot < 0 ? combo.Count() - 1 : hot - 1);
      return true;
    case platform::VkDown:
      MoveHot(router, hot < 0 ? 0 : hot + 1);
      return true;
    case platform::VkPrior:
      MoveHot(router, hot - page);
      return true;
    case platform::VkNext:
      MoveHot(router, hot + page);
      return true;
    case platform::VkHome:
      MoveHot(router, 0);
      return true;
    case platform::VkEnd:
      MoveHot(router, combo.Count() - 1);
      return true;
    case platform::VkReturn:
    case platform::VkSpace:
      if (hot >= 0) {
        ChooseItem(router, hot);
      } else {
        CloseDropDown(router);
      }
      return true;
    case platform::VkEscape:
    case platform::VkF4:
      CloseDropDown(router);
      return true;
    case platform::VkTab:
      CloseDropDown(router);
      // False lets KeyDown go on and move the focus with the same Tab.
      return false;
    default:
      return true;  // the open list keeps the keyboard
  }
}

const ControlInput& ComboBoxInput() {
  // Without altKeys, KeyDown would drop the Alt combinations before Key could open the list with
  // them.
  static const ControlInput input{.interactive = true,
                                  .focusable = true,
                                  .focusRing = true,
                                  .altKeys = true,
                                  .press = &Press,
                                  .key = &Key};
  return input;
}

}  // namespace skin::render
