/*
 * Handles input for edit boxes by turning pointer positions and keys into caret moves, selections
 * and edits. A press places the caret and starts a drag through the window's selecting state; the
 * router then calls EditPlaceCaret on each move to extend the selection until the release. Typed
 * characters arrive separately from keys, through the table's character function. The text changes
 * themselves are left to the edit logic.
 */
#include <pango/pango.h>

#include "platform/window.h"
#include "skin/controls/edit_box.h"
#include "skin/render/control_input.h"
#include "skin/render/edit_logic.h"
#include "skin/render/input_router.h"
#include "skin/render/paint_context.h"
#include "skin/render/window_view.h"

namespace skin::render {

using platform::Point;

namespace {

// Asks Pango for the direction of the text itself. Text with no strong direction, such as digits
// alone, falls back to the renderer's own setting.
bool TextRunsRightToLeft(TextRenderer& text, const EditBox& edit) {
  PangoLayout* layout = text.Layout(&edit, 0, edit.Text(), EditTextParams(edit));
  const PangoDirection direction = pango_layout_get_direction(layout, 0);
  if (direction == PANGO_DIRECTION_RTL) return true;
  if (direction == PANGO_DIRECTION_LTR) return false;
  return text.RightToLeft();
}

EditBox& Edit(Control& control) { return static_cast<EditBox&>(control); }

void Press(InputRouter& router, Control& control, Point point, bool doubleClick) {
  EditBox& edit = Edit(control);
  if (doubleClick) {
    // Leaves the selecting state unset, so a small movement after a double click does not shrink
    // the full selection to a drag.
    SelectAll(edit);
  } else {
    EditPlaceCaret(router, edit, point,
                   router.ShiftHeld() ? CaretPlacement::ExtendSelection : CaretPlacement::Collapse);
    router.View().Ui().selecting = Ref<EditBox>(&edit);
  }
}

bool Key(InputRouter& router, Control& control, std::uint32_t key, std::uint32_t mods) {
  EditBox& edit = Edit(control);
  platform::WindowService* service = router.View().Service();
  const bool ctrl = (mods & platform::KeyModControl) != 0;
  const bool shift = (mods & platform::KeyModShift) != 0;
  // The clipboard commands need the window service; without one, Ctrl combinations are treated
  // like the plain keys below. Ctrl with another key also falls through, so Ctrl+Left moves the
  // caret as Left does.
  if (ctrl && service != nullptr) {
    switch (key) {
      case platform::VkA:
        SelectAll(edit);
        return true;
      case platform::VkC:
        Copy(edit, *service);
        return true;
      case platform::VkX:
        Cut(edit, *service);
        return true;
      case platform::VkV:
        Paste(edit, *service);
        return true;
      default:
        break;
    }
  }
  const bool rightToLeft = TextRunsRightToLeft(router.View().Text(), edit);
  switch (key) {
    case platform::VkLeft:
      // Arrows follow the screen while CaretMove follows the text order, so in right-to-left text
      // Left has to move forward.
      MoveCaret(edit, rightToLeft ? CaretMove::Forward : CaretMove::Backward, shift);
      return true;
    case platform::VkRight:
      MoveCaret(edit, rightToLeft ? CaretMove::Backward : CaretMove::Forward, shift);
      return true;
    case platform::VkHome:
      MoveCaret(edit, CaretMove::Start, shift);
      return true;
    case platform::VkEnd:
      MoveCaret(edit, CaretMove::End, shift);
      return true;
    case platform::VkBack:
      DeleteBackward(edit);
      return true;
    case platform::VkDelete:
      DeleteForward(edit);
      return true;
    default:
      return false;
  }
}

// SetFocus asks this to decide whether to start text input, so a read-only box can have the focus
// without it.
bool TakesText(const Control& control) { return !static_cast<const EditBox&>(control).ReadOnly(); }

void Character(Control& control, std::uint32_t codePoint) { InsertCodePoint(Edit(control), codePoint); }

void SelectAllOf(Control& control) { SelectAll(Edit(control)); }

// A selection shows only while the box has the focus.
void Unfocused(Control& control) {
  EditBox& edit = Edit(control);
  // Collapses the selection at the caret, so the caret position survives the loss of focus.
  edit.SetSelection(edit.Caret(), edit.Caret());
}

}  // namespace

void EditPlaceCaret(InputRouter& router, EditBox& edit, Point point, CaretPlacement placement) {
  // A drag can outlast the box's place in the window; a box that is no longer there cannot be
  // measured against it.
  if (!router.Holds(&edit)) return;
  WindowView& view = router.View();
  const Placement place = view.Place(edit);
  const std::size_t index = EditIndexAt(view.Text(), edit, place.rect, view.RightToLeft(), point.x);
  // The anchor stays while the caret follows the pointer. With the anchor at 2, a drag to index 7
  // gives (2, 7) and one back to 1 gives (2, 1); a collapsing press at 7 gives (7, 7).
  edit.SetSelection(placement == CaretPlacement::ExtendSelection ? edit.Anchor() : index, index);
}

const ControlInput& EditBoxInput() {
  static const ControlInput input{.interactive = true,
                                  .focusable = true,
                                  .press = &Press,
                                  .key = &Key,
                                  .takesText = &TakesText,
                                  .character = &Character,
                                  .selectAll = &SelectAllOf,
                                  .unfocused = &Unfocused};
  return input;
}

}  // namespace skin::render
