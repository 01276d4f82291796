/*
 * Turns a window's messages into control behaviour and program events. Handle unpacks each
 * message; pointer messages are hit-tested and resolved to two controls, one that reacts
 * (BehaviourTarget) and one that receives the mouse event (MouseEventTarget), while keys go to an
 * open list first and then to the focused control. What a control does comes from the ControlInput
 * table of its type. The view's Interaction state holds hover, press, focus, popup and hint
 * between messages. Events can run program code that closes the window or removes controls, so the
 * state is checked again after them, and OnFrame drops stale references.
 */
#include "skin/render/input_router.h"

#include <algorithm>

#include "platform/window.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/edit_box.h"
#include "skin/controls/scroll_pane.h"
#include "skin/input.h"
#include "skin/render/control_input.h"
#include "skin/render/paint_context.h"
#include "skin/render/window_view.h"

namespace skin::render {

using platform::Point;

namespace {

bool IsComboPart(const Control& control) { return As<ComboBox>(control.Parent()) != nullptr; }

// A control counts as listening if it has a callback, if a holder at any level above binds its
// name, or if it is the control its dialog is dragged by. An unnamed control can only listen
// through its callback.
bool HasMouseListener(const Control& control) {
  if (control.Callback()) return true;
  if (!control.Name().empty()) {
    for (const Control* holder = control.Parent(); holder != nullptr; holder = holder->Parent()) {
      if (holder->FindBinding(control.Name()) != nullptr) return true;
    }
    if (const Window* window = control.OwnerWindow();
        window != nullptr && window->IsDialog() && window->Dialog().dragControl == control.Name()) {
      return true;
    }
  }
  return false;
}

bool InWindow(const Control* control, const Window& window) {
  return control != nullptr && control->OwnerWindow() == &window;
}

// A control that takes typed text (an edit box that is not read-only).
bool TakesText(const Control* control) {
  if (control == nullptr) return false;
  auto takesText = InputOf(control->Type()).takesText;
  return takesText != nullptr && takesText(*control);
}

// Collects parents before children, in child order, which becomes the Tab order. A hidden or
// disabled control removes its whole subtree; one that merely cannot take the focus still has its
// children visited.
void CollectFocusable(Control& control, std::vector<Control*>* out) {
  if (!control.Visible() || !control.Enabled()) return;
  if (InputRouter::Focusable(control)) out->push_back(&control);
  if (control.Type() == ControlType::ComboBox) return;  // its edit part is not a stop of its own
  for (const auto& child : control.Children()) CollectFocusable(*child, out);
}

}  // namespace

// ---- Classification ----

bool InputRouter::Focusable(const Control& control) {
  if (!control.IsEffectivelyEnabled() || control.Rect().IsEmpty()) return false;
  // A combo box's edit part belongs to the combo box, not a stop of its own.
  return InputOf(control.Type()).focusable && !IsComboPart(control);
}

// Parts of a combo box act for the combo box, so a press on its read-only text opens the list. An
// edit part that can be typed in keeps its own behaviour. Only direct children of the combo box
// are treated this way.
Control* InputRouter::BehaviourTarget(Control* hit) {
  if (hit == nullptr) return nullptr;
  if (auto* combo = As<ComboBox>(hit->Parent())) {
    const auto* edit = As<EditBox>(hit);
    if (edit == nullptr || edit->ReadOnly()) return combo;
  }
  return hit;
}

Control* InputRouter::MouseEventTarget(Control* hit) {
  Control* target = BehaviourTarget(hit);
  // Climbs from the reacting control to the nearest one that is interactive or listened to, so a
  // press on a plain label inside a bound panel reports to the panel. If there is none, the
  // starting control is used.
  for (Control* control = target; control != nullptr; control = control->Parent()) {
    if (InputOf(control->Type()).interactive || HasMouseListener(*control)) return control;
  }
  return target;
}

// ---- Messages ----

bool InputRouter::Closing() { return m_view.TheWindow().IsClosing(); }

bool InputRouter::Holds(const Control* control) const {
  return InWindow(control, m_view.TheWindow());
}

void InputRouter::Redraw(const Control* control) {
  if (control != nullptr) m_view.InvalidateControl(control);
}

// Returns true for a message that is used up here and false for one left to the caller.
bool InputRouter::Handle(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  Window& window = m_view.TheWindow();
  // These range tests rely on the numeric order of the key and mouse message constants.
  const bool input = (message >= platform::MsgKeyDown && message <= platform::MsgSysKeyUp) ||
                     (message >= platform::MsgMouseMove && message <= platform::MsgMouseWheel);
  // Input is swallowed while a modal dialog is open, and also without a root, because the handlers
  // below dereference it.
  if (input && (window.HasModalDialog() || window.Root() == nullptr)) return true;
  switch (message) {
    case platform::MsgMouseMove:
      MouseMove(platform::UnpackPoint(lparam));
      return true;
    case platform::MsgLButtonDown:
    case platform::MsgLButtonDblClk:
      ButtonDown(platform::UnpackPoint(lparam), message == platform::MsgLButtonDblClk);
      return true;
    case platform::MsgLButtonUp:
      ButtonUp(platform::UnpackPoint(lparam));
      return true;
    case platform::MsgRButtonDown:
      HideHint();
      if (m_view.Ui().popup) ClosePopup();
      return true;
    case platform::MsgMouseWheel:
      Wheel(platform::UnpackPoint(lparam),
            static_cast<int>(static_cast<std::intptr_t>(wparam)));
      return true;
    case platform::MsgMouseLeave:
      MouseLeft();
      return true;
    case platform::MsgCaptureChanged:
      // A release made by the router itself also reports a capture change; m_releasing keeps that
      // from being treated as a loss. So does a report that names this window as the new holder.
      if (!m_releasing && static_cast<platform::NativeWindow>(lparam) != m_view.Native()) {
        CaptureLost();
      }
      return false;
    case platform::MsgKeyDown:
    case platform::MsgSysKeyDown: {
      const auto key = static_cast<std::uint32_t>(wparam);
      auto mods = static_cast<std::uint32_t>(lparam);
      // A system key message stands for Alt being held, even if its modifier bits do not say so.
      if (message == platform::MsgSysKeyDown) mods |= platform::KeyModAlt;
      if (key == platform::VkShift) m_shift = true;
      return KeyDown(key, mods);
    }
    case platform::MsgKeyUp:
    case platform::MsgSysKeyUp:
      if (wparam == platform::VkShift) m_shift = false;
      return false;
    case platform::MsgChar:
      return Char(static_cast<std::uint32_t>(wparam));
    case platform::MsgTimer:
      if (wparam != HintTimerId) return false;
      ShowHint();
      return true;
    case platform::MsgActivate:
      m_view.Ui().active = wparam != 0;
      if (wparam == 0) {
        ClosePopup();
        HideHint();
      }
      // The focused control is redrawn because the window's active state has just changed.
      Redraw(m_view.Ui().focus.Get());
      return false;
    default:
      return false;
  }
}

void InputRouter::RaiseMouse(Control* target, std::uint32_t code, Point point) {
  if (target == nullptr) return;
  // The event data lives on the stack, so a handler may use it only during the call.
  const EventPoint data{point.x, point.y};
  RaiseEvent(target, code, &data);
}

// ---- Pointer ----

void InputRouter::SetHover(Control* control) {
  Interaction& ui = m_view.Ui();
  if (ui.hover.Get() == control) return;
  // The old control is invalidated before the reference to it is replaced, otherwise its highlight
  // would stay on screen.
  Redraw(ui.hover.Get());
  ui.hover = Ref<Control>(control);
  Redraw(control);
}

void InputRouter::SetPressedInside(bool inside) {
  Interaction& ui = m_view.Ui();
  if (ui.pressedInside == inside) return;
  ui.pressedInside = inside;
  Redraw(ui.pressed.Get());
}

void InputRouter::UpdateHover(Point point) {
  Interaction& ui = m_view.Ui();
  Control* hit = HitTest(*m_view.TheWindow().Root(), point, m_view.RightToLeft());
  ScrollPane* bar = ScrollBarAt(m_view, hit, point);
  if (ui.hoverBar.Get() != bar) {
    Redraw(ui.hoverBar.Get());
    ui.hoverBar = Ref<ScrollPane>(bar);
    Redraw(bar);
  }
  // A scroll bar under the pointer takes the hover for itself, so the content beneath it is not
  // highlighted.
  SetHover(bar != nullptr ? nullptr : BehaviourTarget(hit));
}

void InputRouter::MouseMove(Point point) {
  Interaction& ui = m_view.Ui();
  Window& window = m_view.TheWindow();
  // Kept for later use without a message: ShowHint places the tooltip by it and CaptureLost ends a
  // slider drag at it.
  ui.pointer = point;
  ui.pointerInside = true;
  Control* hit = HitTest(*window.Root(), point, m_view.RightToLeft());

  // The button test skips list tracking while the press that opened the list is still held; that
  // press first has to run its course.
  if (ui.popup && !m_buttonDown) {
    const bool overList = DropDownTrack(*this, point);
    UpdateHint(hit, point);
    if (overList) return;
  }

  if (ui.bar.pane) {
    ScrollBarTrack(*this, point);
    return;
  }
  if (ui.slider.slider) SliderTrack(*this, point);
  if (ui.selecting) EditPlaceCaret(*this, *ui.selecting, point, CaretPlacement::ExtendSelection);

  Control* target = nullptr;
  if (m_buttonDown) {
    target = m_mouseTarget.Get();
    // Dragging off a pressed control and back switches its pressed look. Both tests are needed:
    // the point must lie in the visible part, and nothing else may be on top of it there.
    if (ui.pressed) {
      const Placement place = m_view.Place(*ui.pressed);
      SetPressedInside(place.visible.Contains(point) &&
                       BehaviourTarget(hit) == ui.pressed.Get());
    }
  } else {
    auto* captured = As<Control>(Tsi0GetGValue(CapturedControl));
    platform::WindowService* service = m_view.Service();
    // While this window has the capture, a control of it that the program named as CapturedControl
    // gets the moves, wherever the pointer is.
    if (captured != nullptr && InWindow(captured, window) && service != nullptr &&
        service->GetCapture() == m_view.Native()) {
      target = captured;
    } else {
      target = MouseEventTarget(hit);
    }
    UpdateHover(point);
    UpdateHint(hit, point);
  }
  RaiseMouse(target, EventMouseMove, point);
}

void InputRouter::ButtonDown(Point point, bool doubleClick) {
  Interaction& ui = m_view.Ui();
  Window& window = m_view.TheWindow();
  ui.pointer = point;
  HideHint();
  // A pointer press hides the keyboard focus mark; SetFocus shows it again when the cause is the
  // keyboard.
  ui.focusVisible = false;
  Redraw(ui.focus.Get());

  if (ui.popup) {
    DropDownPress(*this, point);
    // With the list open, the press goes to the list alone: no focus change, no mouse event, and
    // m_buttonDown stays false.
    return;
  }

  Control* hit = HitTest(*window.Root(), point, m_view.RightToLeft());
  if (ScrollBarPress(*this, hit, point)) return;

  Control* behaviour = BehaviourTarget(hit);
  Control* target = MouseEventTarget(hit);
  // The press state is complete before EventMouseDown is raised, so a handler that causes further
  // messages meets a consistent state.
  m_buttonDown = true;
  m_mouseTarget = Ref<Control>(target);
  ui.pressed = Ref<Control>(behaviour);
  ui.pressedInside = true;
  Redraw(behaviour);
  TakeCapture();
  if (behaviour != nullptr && Focusable(*behaviour)) SetFocus(behaviour, FocusCause::Pointer);

  RaiseMouse(target, EventMouseDown, point);
  // The handler of EventMouseDown may have closed the window, removed the control or disabled it;
  // its own press action is then dropped.
  if (Closing() || behaviour == nullptr || !InWindow(behaviour, window) ||
      !behaviour->IsEffectivelyEnabled()) {
    return;
  }
  if (auto press = InputOf(behaviour->Type()).press) press(*this, *behaviour, point, doubleClick);
}

void InputRouter::ButtonUp(Point point) {
  Interaction& ui = m_view.Ui();
  Window& window = m_view.TheWindow();
  ui.pointer = point;

  if (ui.popup) {
    DropDownRelease(*this, point);
    // Goes on when the button is still marked as down, which is the release of the press that
    // opened the list and has its own state to clear.
    if (!m_buttonDown) return;
  }
  if (ui.bar.pane) {
    ScrollBarRelease(*this);
    ReleaseOwnCapture();
    return;
  }
  if (!m_buttonDown) return;

  // The press is moved into locals and its shared state cleared before any event, so program code
  // run from here sees no press in progress.
  Ref<Control> target = std::move(m_mouseTarget);
  Ref<Control> pressed = std::move(ui.pressed);
  const bool inside = ui.pressedInside;
  m_buttonDown = false;
  ui.pressedInside = false;
  ui.selecting.Reset();
  Redraw(pressed.Get());

  RaiseMouse(target.Get(), EventMouseUp, point);
  if (Closing()) return;
  if (ui.slider.slider) SliderRelease(*this, point);
  if (Closing()) return;

  // Comes after EventMouseUp, whose handler may still set CapturedControl, and before the click,
  // so the click action starts without a capture left from the press.
  ReleaseOwnCapture();

  // A click needs the release inside the same control that was pressed, and that control must have
  // survived the events above.
  if (!inside || !pressed || !InWindow(pressed.Get(), window) ||
      !pressed->IsEffectivelyEnabled()) {
    return;
  }
  if (auto click = InputOf(pressed->Type()).click) click(*this, *pressed);
  // The click may have changed what lies under the pointer, so the hover is worked out again.
  if (!Closing()) UpdateHover(point);
}

void InputRouter::TakeCapture() {
  platform::WindowService* service = m_view.Service();
  if (service != nullptr && service->GetCapture() != m_view.Native()) {
    service->SetCapture(m_view.Native());
    // Set only when the capture was really taken here; one that the window already had is not
    // given back by ReleaseOwnCapture.
    m_tookCapture = true;
  }
}

void InputRouter::ReleaseOwnCapture() {
  // The capture taken for a press goes with its release, unless the
  // program keeps the pointer for a control of its own (a drag that goes on).
  platform::WindowService* service = m_view.Service();
  auto* captured = As<Control>(Tsi0GetGValue(CapturedControl));
  if (m_tookCapture && service != nullptr && service->GetCapture() == m_view.Native() &&
      !InWindow(captured, m_view.TheWindow())) {
    m_releasing = true;
    service->ReleaseCapture();
    m_releasing = false;
  }
  m_tookCapture = false;
}

// Ends a press that will get no button-up: slider and scroll bar drags are finished, but no
// EventMouseUp is raised and no click happens.
void InputRouter::CaptureLost() {
  Interaction& ui = m_view.Ui();
  if (ui.slider.slider) SliderRelease(*this, ui.pointer);
  if (ui.bar.pane) ScrollBarRelease(*this);
  if (m_buttonDown) {
    Redraw(ui.pressed.Get());
    ui.pressed.Reset();
    ui.pressedInside = false;
    ui.selecting.Reset();
    m_mouseTarget.Reset();
    m_buttonDown = false;
  }
  m_tookCapture = false;
}

void InputRouter::MouseLeft() {
  Interaction& ui = m_view.Ui();
  ui.pointerInside = false;
  HideHint();
  // During a press the hover stays as it is; moves go on arriving through the capture.
  if (m_buttonDown) return;
  SetHover(nullptr);
  if (ui.hoverBar) {
    Redraw(ui.hoverBar.Get());
    ui.hoverBar.Reset();
  }
  if (ui.popup) ui.popup.combo->SetHotItem(-1);
}

void InputRouter::Wheel(Point point, int steps) {
  Interaction& ui = m_view.Ui();
  HideHint();
  if (steps == 0) return;
  if (ui.popup) {
    DropDownWheel(*this, point, steps);
    return;
  }
  Control* hit = HitTest(*m_view.TheWindow().Root(), point, m_view.RightToLeft());
  // Offers the wheel to the control under the pointer and then to each parent in turn, until one
  // reports that it used it. An inner pane that declines thus lets an outer one scroll.
  for (Control* control = hit; control != nullptr; control = control->Parent()) {
    auto wheel = InputOf(control->Type()).wheel;
    if (wheel != nullptr && wheel(*this, *control, point, steps)) return;
  }
}

void InputRouter::OnFrame() {
  Interaction& ui = m_view.Ui();
  Window& window = m_view.TheWindow();
  // Reporting a moving slider can run program code, so the window may be closing afterwards.
  if (ReportSliderMoving(*this) && Closing()) return;
  // Controls taken out of the window, hidden or disabled meanwhile.
  if (ui.focus && !(InWindow(ui.focus.Get(), window) && Focusable(*ui.focus))) {
    SetFocus(nullptr, FocusCause::Pointer);
  }
  if (ui.hover && !InWindow(ui.hover.Get(), window)) ui.hover.Reset();
  if (ui.hoverBar && !InWindow(ui.hoverBar.Get(), window)) ui.hoverBar.Reset();
  // An open list needs a combo box that is still in the window, enabled and not empty; the list
  // functions use the combo without testing it.
  if (ui.popup && !(InWindow(ui.popup.combo.Get(), window) &&
                    ui.popup.combo->IsEffectivelyEnabled() && ui.popup.combo->Count() > 0)) {
    ClosePopup();
  }
  if (ui.hintTarget && !InWindow(ui.hintTarget.Get(), window)) HideHint();
}

void InputRouter::ClosePopup() { CloseDropDown(*this); }

// ---- Keyboard ----

bool InputRouter::Char(std::uint32_t codePoint) {
  Interaction& ui = m_view.Ui();
  Control* focus = ui.focus.Get();
  if (focus == nullptr) return false;
  auto character = InputOf(focus->Type()).character;
  // An open list keeps typed characters away from the focused control.
  if (character == nullptr || ui.popup || !focus->IsEffectivelyEnabled()) return false;
  HideHint();
  character(*focus, codePoint);
  return true;
}

void InputRouter::SetFocus(Control* control, FocusCause cause) {
  Interaction& ui = m_view.Ui();
  platform::WindowService* service = m_view.Service();
  if (cause == FocusCause::Keyboard) ui.focusVisible = true;
  // Redrawn even without a change of control, because focusVisible may just have been switched on.
  if (ui.focus.Get() == control) {
    Redraw(control);
    return;
  }
  if (Control* old = ui.focus.Get()) {
    // The old control is told while it is still the focus, before the reference is replaced.
    if (auto unfocused = InputOf(old->Type()).unfocused) unfocused(*old);
  }
  Redraw(ui.focus.Get());
  ui.focus = Ref<Control>(control);
  Redraw(control);
  if (service != nullptr) {
    // Text input follows the focus: a read-only box, another kind of control or null stops it.
    if (TakesText(control)) {
      service->StartTextInput(m_view.Native());
    } else {
      service->StopTextInput(m_view.Native());
    }
  }
  // A control reached with the keyboard comes into view; one the pointer
  // took is where the user already sees it.
  if (control != nullptr && cause == FocusCause::Keyboard) {
    if (auto selectAll = InputOf(control->Type()).selectAll) selectAll(*control);
    ScrollIntoView(m_view, *control);
  }
}

bool InputRouter::MoveFocus(bool backwards) {
  std::vector<Control*> order;
  CollectFocusable(*m_view.TheWindow().Root(), &order);
  if (order.empty()) return false;
  Control* current = m_view.Ui().focus.Get();
  const auto it = std::find(order.begin(), order.end(), current);
  std::size_t next = 0;
  if (it == order.end()) {
    next = backwards ? order.size() - 1 : 0;
  } else {
    const auto at = static_cast<std::size_t>(it - order.begin());
    // Wraps at both ends. With 3 stops, forward from 2 gives (2 + 1) % 3 = 0 and backwards from 0
    // gives (0 + 3 - 1) % 3 = 2. Adding the size first keeps the unsigned value from going below
    // zero.
    next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  SetFocus(order[next], FocusCause::Keyboard);
  return true;
}

// Gives a dialog's first editable text box the focus, unless something already has it. Without
// such a box the focus stays empty.
void InputRouter::InitialFocus() {
  Window& window = m_view.TheWindow();
  if (!window.IsDialog() || window.Root() == nullptr || m_view.Ui().focus) return;
  std::vector<Control*> order;
  CollectFocusable(*window.Root(), &order);
  for (Control* control : order) {
    if (TakesText(control)) {
      SetFocus(control, FocusCause::Pointer);
      // SetFocus selects the text only for the keyboard cause, so it is done here. A type whose
      // table sets takesText must set selectAll too, as it is called without a test.
      InputOf(control->Type()).selectAll(*control);
      return;
    }
  }
}

bool InputRouter::KeyDown(std::uint32_t key, std::uint32_t mods) {
  Interaction& ui = m_view.Ui();
  HideHint();
  if (key == platform::VkF4 && (mods & platform::KeyModAlt) != 0) {
    ClosePopup();
    return false;  // the window manager's close
  }
  if (ui.popup) {
    // Tab is the one key the list hands back; it closes the list and then moves the focus below.
    if (DropDownKey(*this, key)) return true;
  }
  if (key == platform::VkTab && (mods & (platform::KeyModControl | platform::KeyModAlt)) == 0) {
    return MoveFocus((mods & platform::KeyModShift) != 0);
  }
  Control* focus = ui.focus.Get();
  if (focus == nullptr || !focus->IsEffectivelyEnabled()) return false;
  const ControlInput& input = InputOf(focus->Type());
  // Alt combinations are left to the caller unless the control's table asks for them.
  if ((mods & platform::KeyModAlt) != 0 && !input.altKeys) return false;
  return input.key != nullptr && input.key(*this, *focus, key, mods);
}

// ---- Hints ----

void InputRouter::UpdateHint(Control* hit, Point point) {
  Interaction& ui = m_view.Ui();
  Control* target = nullptr;
  int item = -1;
  if (ui.popup) {
    const PopupGeometry popup = m_view.Popup();
    const int at = PopupItemAt(popup, point);
    ComboBox& combo = *ui.popup.combo;
    if (at >= 0 && combo.ItemHintsEnabled() && !combo.Items()[static_cast<std::size_t>(at)].hint.empty()) {
      target = &combo;
      item = at;
    }
  } else if (hit != nullptr) {
    if (hit->HintEnabled() && !hit->HintText().empty()) {
      target = hit;
    } else if (IsComboPart(*hit) && hit->Parent()->HintEnabled() &&
               !hit->Parent()->HintText().empty()) {
      target = hit->Parent();
    }
  }
  // Moving within the same control or list item leaves the running delay or the shown tooltip
  // alone; otherwise each small movement would restart it.
  if (target == ui.hintTarget.Get() && item == ui.hintItem) return;
  HideHint();
  if (target == nullptr) return;
  ui.hintTarget = Ref<Control>(target);
  ui.hintItem = item;
  if (platform::WindowService* service = m_view.Service()) {
    ui.hintTimer = service->SetTimer(m_view.Native(), HintTimerId, HintDelayMilliseconds);
  }
}

void InputRouter::ShowHint() {
  Interaction& ui = m_view.Ui();
  platform::WindowService* service = m_view.Service();
  // The timer would repeat, so it is stopped at its first tick.
  if (service != nullptr && ui.hintTimer) service->KillTimer(m_view.Native(), HintTimerId);
  ui.hintTimer = false;
  Control* target = ui.hintTarget.Get();
  // During the delay the control may have left the window or the pointer may have gone.
  if (target == nullptr || !InWindow(target, m_view.TheWindow()) || !ui.pointerInside) return;
  std::u16string text = target->HintText();
  if (ui.hintItem >= 0) {
    auto* combo = As<ComboBox>(target);
    // The list may have become shorter since the delay began, so the stored item number is checked
    // before it is used.
    if (combo == nullptr || ui.hintItem >= combo->Count()) return;
    text = combo->Items()[static_cast<std::size_t>(ui.hintItem)].hint;
  }
  if (text.empty()) return;
  ui.tooltip.text = std::move(text);
  ui.tooltip.rect = TooltipRect(m_view.Text(), ui.tooltip.text, ui.pointer, m_view.ClientSize());
  ui.tooltip.shown = true;
  m_view.InvalidateRect(ui.tooltip.rect);
}

void InputRouter::HideHint() {
  Interaction& ui = m_view.Ui();
  if (ui.hintTimer) {
    if (platform::WindowService* service = m_view.Service()) {
      service->KillTimer(m_view.Native(), HintTimerId);
    }
    ui.hintTimer = false;
  }
  if (ui.tooltip.shown) {
    // The rectangle is invalidated before the tooltip is cleared, since it is lost with it.
    m_view.InvalidateRect(ui.tooltip.rect);
    ui.tooltip = {};
  }
  ui.hintTarget.Reset();
  ui.hintItem = -1;
}

void InputRouter::Shutdown() {
  HideHint();
  Interaction& ui = m_view.Ui();
  if (ui.popup) {
    ui.popup.combo->SetDroppedDown(false);
    ui.popup = {};
  }
  platform::WindowService* service = m_view.Service();
  // Tests for the table entry and not its answer, so text input is also stopped for a box that
  // became read-only while it had the focus.
  if (service != nullptr && ui.focus && InputOf(ui.focus->Type()).takesText != nullptr) {
    service->StopTextInput(m_view.Native());
  }
  // Unlike ReleaseOwnCapture, this gives the capture back even if the program has named a
  // CapturedControl.
  if (m_tookCapture && service != nullptr && service->GetCapture() == m_view.Native()) {
    m_releasing = true;
    service->ReleaseCapture();
    m_releasing = false;
  }
  m_tookCapture = false;
  m_buttonDown = false;
  m_mouseTarget.Reset();
  // Drops every remaining reference to controls at once; the timer, capture and text input had to
  // be ended first, while the state still told what was active.
  ui = Interaction{};
}

}  // namespace skin::render
