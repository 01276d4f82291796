// What the user is doing with a window right now: pointer, press, keyboard
// focus, an open drop-down list and a shown hint. The model keeps no such
// state; the painters read it from here.
#pragma once

#include <string>

#include "platform/types.h"
#include "skin/control.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/scroll_pane.h"
#include "skin/controls/slider.h"
#include "skin/object.h"

namespace skin::render {

struct SliderDrag {
  Ref<Slider> slider;
  double grab = 0;               // pointer minus thumb centre at the press
  std::int32_t startValue = 0;
  std::int32_t raisedValue = 0;  // last value reported while moving
  std::int32_t trackedValue = 0; // last value the pointer put the thumb at
  bool movingPending = false;    // a move not yet reported
  bool movedReported = false;
};

struct ScrollBarDrag {
  Ref<ScrollPane> pane;
  std::int32_t grab = 0;  // pointer minus thumb top at the press
};

struct PopupState {
  Ref<ComboBox> combo;
  int first = 0;
  bool pressInside = false;
  explicit operator bool() const { return static_cast<bool>(combo); }
};

struct TooltipState {
  bool shown = false;
  std::u16string text;
  platform::Rect rect;
};

struct Interaction {
  platform::Point pointer;
  bool pointerInside = false;
  Ref<Control> hover;     // the control whose behaviour the pointer is over
  Ref<ScrollPane> hoverBar;
  Ref<Control> pressed;   // took the press; mouse events go to it until release
  bool pressedInside = false;
  Ref<Control> focus;
  bool focusVisible = false;  // the ring shows after keyboard navigation
  bool active = true;         // the window has the keyboard
  SliderDrag slider;
  ScrollBarDrag bar;
  Ref<EditBox> selecting;     // mouse selection in an edit box
  PopupState popup;
  TooltipState tooltip;
  Ref<Control> hintTarget;
  int hintItem = -1;
  bool hintTimer = false;
};

}  // namespace skin::render
