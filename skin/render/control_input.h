// How each control type answers the pointer and the keyboard, one file per
// type beside its painter (input_button.cpp, input_slider.cpp, ...), found
// through one table by control type. The input router dispatches to these;
// what a type leaves null it does not do.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "skin/control.h"

namespace skin {
class ComboBox;
class EditBox;
class ScrollPane;
class Slider;
}  // namespace skin

namespace skin::render {

class InputRouter;
class WindowView;

struct ControlInput {
  // Takes mouse events itself, listened to or not.
  bool interactive = false;
  // A stop of the keyboard focus order.
  bool focusable = false;
  // Shows the focus ring once reached with the keyboard.
  bool focusRing = false;
  // Takes keys with Alt held (other types leave them to the window).
  bool altKeys = false;

  // A left press on an enabled control, after its mouse-down event.
  void (*press)(InputRouter& router, Control& control, platform::Point point,
                bool doubleClick) = nullptr;
  // A press released where it started.
  void (*click)(InputRouter& router, Control& control) = nullptr;
  // A key while the control has the focus; false passes it on.
  bool (*key)(InputRouter& router, Control& control, std::uint32_t key,
              std::uint32_t mods) = nullptr;
  // Wheel steps over the control or one of its children; false passes
  // them on to the control's parent.
  bool (*wheel)(InputRouter& router, Control& control, platform::Point point,
                int steps) = nullptr;
  // Typed text while the control has the focus.
  bool (*takesText)(const Control& control) = nullptr;
  void (*character)(Control& control, std::uint32_t codePoint) = nullptr;
  // Reached with the keyboard: the whole content is selected.
  void (*selectAll)(Control& control) = nullptr;
  // The focus went elsewhere.
  void (*unfocused)(Control& control) = nullptr;
};

const ControlInput& InputOf(ControlType type);

// A key that works the focused control as a click does (`clicks`): the
// click, with the focus ring shown. False when the key does not.
bool ClickWithKey(InputRouter& router, Control& control, bool clicks);

// Each type's entry, in its own file.
const ControlInput& ButtonInput();
const ControlInput& CheckBoxInput();
const ControlInput& SliderInput();
const ControlInput& EditBoxInput();
const ControlInput& ComboBoxInput();
const ControlInput& ScrollPaneInput();

// ---- What goes on beyond one message ----

// Slider drags: the thumb follows the pointer; the coalesced move is
// reported before each frame and the change on release.
void SliderTrack(InputRouter& router, platform::Point point);
void SliderRelease(InputRouter& router, platform::Point point);
// True when it raised the move event.
bool ReportSliderMoving(InputRouter& router);

// Selecting with the mouse in an edit box.
// Whether placing the caret keeps the selection's anchor (a drag, or a
// click with Shift) or collapses the selection at the point.
enum class CaretPlacement { Collapse, ExtendSelection };
void EditPlaceCaret(InputRouter& router, EditBox& edit, platform::Point point, CaretPlacement placement);

// The open drop-down list of a combo box.
void OpenDropDown(InputRouter& router, ComboBox& combo);
void CloseDropDown(InputRouter& router);
// Pointer over the open list: the item under it becomes hot. True when the
// pointer is over the list.
bool DropDownTrack(InputRouter& router, platform::Point point);
void DropDownPress(InputRouter& router, platform::Point point);
void DropDownRelease(InputRouter& router, platform::Point point);
void DropDownWheel(InputRouter& router, platform::Point point, int steps);
// Keys while the list is open; false passes the key on.
bool DropDownKey(InputRouter& router, std::uint32_t key);

// Scroll bars of scroll panes.
ScrollPane* ScrollBarAt(WindowView& view, Control* hit, platform::Point point);
bool ScrollBarPress(InputRouter& router, Control* hit, platform::Point point);
void ScrollBarTrack(InputRouter& router, platform::Point point);
void ScrollBarRelease(InputRouter& router);
// Scrolls the panes around `control` until it shows.
void ScrollIntoView(WindowView& view, const Control& control);

}  // namespace skin::render
