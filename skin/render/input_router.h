// Dispatches a window's mouse and keyboard messages: mouse capture, hover,
// keyboard focus and hints are kept here; what a press, a click, a key or the
// wheel does to a control is its type's behaviour (control_input.h).
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "skin/control.h"
#include "skin/object.h"

namespace skin {
class Control;
}  // namespace skin

namespace skin::render {

class WindowView;

// The hint tooltip's platform timer on each window.
inline constexpr std::uintptr_t HintTimerId = 0x5EED0001;
inline constexpr std::uint32_t HintDelayMilliseconds = 600;
// Pixels a wheel step scrolls a scroll pane.
inline constexpr std::int32_t WheelStepPixels = 48;

// What moved the focus: only the keyboard makes the focus ring show.
enum class FocusCause { Pointer, Keyboard };

class InputRouter {
 public:
  explicit InputRouter(WindowView& view) : m_view(view) {}

  // True when the message was consumed; unhandled keys go on to the
  // toolkit (Enter and Escape in dialogs).
  bool Handle(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
  // Before a frame is drawn: reports the coalesced slider move, drops
  // references to controls that left the window or can no longer be used.
  void OnFrame();
  // A dialog starts with the keyboard in its first edit box.
  void InitialFocus();
  void ClosePopup();
  void Shutdown();

  // Keyboard focus order: the controls whose type is a focus stop
  // (control_input.h) that are shown and enabled, in tree order.
  static bool Focusable(const Control& control);
  // Mouse events of a control without behaviour of its own and nobody
  // listening go to its nearest ancestor that listens.
  static Control* MouseEventTarget(Control* hit);
  // What a press on `hit` works on: a combo box's read-only edit part is
  // the combo box.
  static Control* BehaviourTarget(Control* hit);

  // ---- For the control types' behaviours ----
  WindowView& View() { return m_view; }
  // The window is closing: what a raised event started goes no further.
  bool Closing();
  // The control is (still) in this window.
  bool Holds(const Control* control) const;
  // No control means no change here, never the whole window.
  void Redraw(const Control* control);
  // Hover state for the control now under the pointer; raises nothing.
  void UpdateHover(platform::Point point);
  void TakeCapture();
  void HideHint();
  bool ShiftHeld() const { return m_shift; }

 private:
  void MouseMove(platform::Point point);
  void ButtonDown(platform::Point point, bool doubleClick);
  void ButtonUp(platform::Point point);
  void Wheel(platform::Point point, int steps);
  bool KeyDown(std::uint32_t key, std::uint32_t mods);
  bool Char(std::uint32_t codePoint);
  void CaptureLost();
  void ReleaseOwnCapture();
  void MouseLeft();

  void RaiseMouse(Control* target, std::uint32_t code, platform::Point point);
  void SetHover(Control* control);
  void SetPressedInside(bool inside);
  void SetFocus(Control* control, FocusCause cause);
  bool MoveFocus(bool backwards);

  void UpdateHint(Control* hit, platform::Point point);
  void ShowHint();

  WindowView& m_view;
  Ref<Control> m_mouseTarget;  // gets the mouse events of the press under way
  bool m_buttonDown = false;
  bool m_tookCapture = false;
  bool m_releasing = false;
  bool m_shift = false;
};

}  // namespace skin::render
