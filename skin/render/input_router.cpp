#include "skin/render/input_router.h"

#include <pango/pango.h>

#include <algorithm>

#include "platform/text.h"
#include "platform/window.h"
#include "skin/controls/button.h"
#include "skin/controls/check_box.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/edit_box.h"
#include "skin/controls/scroll_pane.h"
#include "skin/controls/slider.h"
#include "skin/input.h"
#include "skin/render/edit_logic.h"
#include "skin/render/paint_context.h"
#include "skin/render/window_view.h"

namespace skin::render {

using platform::Point;
using platform::Rect;

namespace {

bool IsInteractive(const Control& control) {
  switch (control.Type()) {
    case ControlType::Button:
    case ControlType::CheckBox:
    case ControlType::Slider:
    case ControlType::EditBox:
    case ControlType::ComboBox:
      return true;
    default:
      return false;
  }
}

bool IsComboPart(const Control& control) { return As<ComboBox>(control.Parent()) != nullptr; }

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

void CollectFocusable(Control& control, std::vector<Control*>* out) {
  if (!control.Visible() || !control.Enabled()) return;
  if (InputRouter::Focusable(control)) out->push_back(&control);
  if (control.Type() == ControlType::ComboBox) return;  // its edit part is not a stop of its own
  for (const auto& child : control.Children()) CollectFocusable(*child, out);
}

std::int32_t SliderPage(const Slider& slider) {
  if (slider.PageSize() > 0) return slider.PageSize();
  const std::int64_t extent = std::int64_t{slider.Maximum()} - slider.Minimum();
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, extent / 10));
}

bool TextRunsRightToLeft(TextRenderer& text, const EditBox& edit) {
  PangoLayout* layout = text.Layout(&edit, 0, edit.Text(), EditTextParams(edit));
  const PangoDirection direction = pango_layout_get_direction(layout, 0);
  if (direction == PANGO_DIRECTION_RTL) return true;
  if (direction == PANGO_DIRECTION_LTR) return false;
  return text.RightToLeft();
}

}  // namespace

// ---- Classification ----

bool InputRouter::Focusable(const Control& control) {
  if (!control.IsEffectivelyEnabled() || control.Rect().IsEmpty()) return false;
  switch (control.Type()) {
    case ControlType::Button:
    case ControlType::CheckBox:
    case ControlType::Slider:
    case ControlType::ComboBox:
      return true;
    case ControlType::EditBox:
      return !IsComboPart(control);
    default:
      return false;
  }
}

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
  for (Control* control = target; control != nullptr; control = control->Parent()) {
    if (IsInteractive(*control) || HasMouseListener(*control)) return control;
  }
  return target;
}

// ---- Messages ----

bool InputRouter::Closing() { return m_view.TheWindow().IsClosing(); }

void InputRouter::Redraw(const Control* control) {
  // No control means no change here, never the whole window.
  if (control != nullptr) m_view.InvalidateControl(control);
}

bool InputRouter::Handle(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
  Window& window = m_view.TheWindow();
  const bool input = (message >= platform::MsgKeyDown && message <= platform::MsgSysKeyUp) ||
                     (message >= platform::MsgMouseMove && message <= platform::MsgMouseWheel);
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
      if (!m_releasing && static_cast<platform::NativeWindow>(lparam) != m_view.Native()) {
        CaptureLost();
      }
      return false;
    case platform::MsgKeyDown:
    case platform::MsgSysKeyDown: {
      const auto key = static_cast<std::uint32_t>(wparam);
      auto mods = static_cast<std::uint32_t>(lparam);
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
      Redraw(m_view.Ui().focus.Get());
      return false;
    default:
      return false;
  }
}

void InputRouter::RaiseMouse(Control* target, std::uint32_t code, Point point) {
  if (target == nullptr) return;
  const EventPoint data{point.x, point.y};
  RaiseEvent(target, code, &data);
}

// ---- Pointer ----

void InputRouter::SetHover(Control* control) {
  Interaction& ui = m_view.Ui();
  if (ui.hover.Get() == control) return;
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
  ScrollPane* bar = ScrollBarAt(hit, point);
  if (ui.hoverBar.Get() != bar) {
    Redraw(ui.hoverBar.Get());
    ui.hoverBar = Ref<ScrollPane>(bar);
    Redraw(bar);
  }
  SetHover(bar != nullptr ? nullptr : BehaviourTarget(hit));
}

void InputRouter::MouseMove(Point point) {
  Interaction& ui = m_view.Ui();
  Window& window = m_view.TheWindow();
  ui.pointer = point;
  ui.pointerInside = true;
  Control* hit = HitTest(*window.Root(), point, m_view.RightToLeft());

  if (ui.popup && !m_buttonDown) {
    const PopupGeometry popup = m_view.Popup();
    const int item = PopupItemAt(popup, point);
    if (item >= 0) ui.popup.combo->SetHotItem(item);
    UpdateHint(hit, point);
    if (popup.rect.Contains(point)) return;
  }

  if (ui.bar.pane) {
    ScrollBarTrack(point);
    return;
  }
  if (ui.slider.slider) SliderTrack(point);
  if (ui.selecting) EditPlaceCaret(*ui.selecting, point, true);

  Control* target = nullptr;
  if (m_buttonDown) {
    target = m_mouseTarget.Get();
    if (ui.pressed) {
      const Placement place = m_view.Place(*ui.pressed);
      SetPressedInside(place.visible.Contains(point) &&
                       BehaviourTarget(hit) == ui.pressed.Get());
    }
  } else {
    auto* captured = As<Control>(Tsi0GetGValue(CapturedControl));
    platform::WindowService* service = m_view.Service();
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
  ui.focusVisible = false;
  Redraw(ui.focus.Get());

  if (ui.popup) {
    const PopupGeometry popup = m_view.Popup();
    if (popup.rect.Contains(point)) {
      ui.popup.pressInside = true;
      return;
    }
    // A press outside the open list only closes it.
    ClosePopup();
    return;
  }

  Control* hit = HitTest(*window.Root(), point, m_view.RightToLeft());
  if (ScrollBarPress(hit, point)) return;

  Control* behaviour = BehaviourTarget(hit);
  Control* target = MouseEventTarget(hit);
  m_buttonDown = true;
  m_mouseTarget = Ref<Control>(target);
  ui.pressed = Ref<Control>(behaviour);
  ui.pressedInside = true;
  Redraw(behaviour);
  TakeCapture();
  if (behaviour != nullptr && Focusable(*behaviour)) SetFocus(behaviour, false);

  RaiseMouse(target, EventMouseDown, point);
  if (Closing() || behaviour == nullptr || !InWindow(behaviour, window) ||
      !behaviour->IsEffectivelyEnabled()) {
    return;
  }
  if (auto* slider = As<Slider>(behaviour)) {
    SliderPress(*slider, point);
  } else if (auto* edit = As<EditBox>(behaviour)) {
    if (doubleClick) {
      SelectAll(*edit);
    } else {
      EditPlaceCaret(*edit, point, m_shift);
      ui.selecting = Ref<EditBox>(edit);
    }
  } else if (auto* combo = As<ComboBox>(behaviour)) {
    OpenPopup(*combo);
  }
}

void InputRouter::ButtonUp(Point point) {
  Interaction& ui = m_view.Ui();
  Window& window = m_view.TheWindow();
  ui.pointer = point;

  if (ui.popup) {
    const bool pressedInside = std::exchange(ui.popup.pressInside, false);
    const int item = PopupItemAt(m_view.Popup(), point);
    if (pressedInside && item >= 0) ChoosePopupItem(item);
    if (!m_buttonDown) return;
  }
  if (ui.bar.pane) {
    Redraw(ui.bar.pane.Get());
    ui.bar = {};
    ReleaseOwnCapture();
    return;
  }
  if (!m_buttonDown) return;

  Ref<Control> target = std::move(m_mouseTarget);
  Ref<Control> pressed = std::move(ui.pressed);
  const bool inside = ui.pressedInside;
  m_buttonDown = false;
  ui.pressedInside = false;
  ui.selecting.Reset();
  Redraw(pressed.Get());

  RaiseMouse(target.Get(), EventMouseUp, point);
  if (Closing()) return;
  if (ui.slider.slider) SliderRelease(point);
  if (Closing()) return;

  ReleaseOwnCapture();

  if (!inside || !pressed || !InWindow(pressed.Get(), window) ||
      !pressed->IsEffectivelyEnabled()) {
    return;
  }
  if (auto* box = As<CheckBox>(pressed.Get())) {
    box->SetChecked(!box->Checked());
    RaiseEvent(box, EventClick, nullptr);
  } else if (pressed->Type() == ControlType::Button) {
    RaiseEvent(pressed.Get(), EventClick, nullptr);
  }
  if (!Closing()) UpdateHover(point);
}

void InputRouter::TakeCapture() {
  platform::WindowService* service = m_view.Service();
  if (service != nullptr && service->GetCapture() != m_view.Native()) {
    service->SetCapture(m_view.Native());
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

void InputRouter::CaptureLost() {
  Interaction& ui = m_view.Ui();
  if (ui.slider.slider) SliderRelease(ui.pointer);
  if (ui.bar.pane) {
    Redraw(ui.bar.pane.Get());
    ui.bar = {};
  }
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
    const PopupGeometry popup = m_view.Popup();
    if (popup.rect.Contains(point)) {
      const int count = ui.popup.combo->Count();
      const int first = std::clamp(popup.first - steps, 0, std::max(0, count - popup.visible));
      if (first != ui.popup.first) {
        ui.popup.first = first;
        m_view.InvalidateRect(popup.rect);
      }
    }
    return;
  }
  Control* hit = HitTest(*m_view.TheWindow().Root(), point, m_view.RightToLeft());
  // A slider takes the wheel only once it has the keyboard, so that rolling
  // the wheel over a list of sliders scrolls the list instead of changing them.
  if (auto* slider = As<Slider>(hit);
      slider != nullptr && ui.focus.Get() == slider && slider->IsEffectivelyEnabled()) {
    const std::int64_t value = std::int64_t{slider->Position()} + steps;
    SetSliderValue(*slider, static_cast<std::int32_t>(
                                std::clamp<std::int64_t>(value, slider->Minimum(), slider->Maximum())));
    return;
  }
  for (Control* control = hit; control != nullptr; control = control->Parent()) {
    auto* pane = As<ScrollPane>(control);
    if (pane == nullptr || pane->VerticalScroll() == 0) continue;
    const Point before = pane->ContentOffset();
    pane->SetContentOffset({before.x, before.y - steps * WheelStepPixels});
    if (!(pane->ContentOffset() == before)) {
      UpdateHover(point);
      return;
    }
  }
}

// ---- Scroll bars ----

ScrollPane* InputRouter::ScrollBarAt(Control* hit, Point point) {
  for (Control* control = hit; control != nullptr; control = control->Parent()) {
    auto* pane = As<ScrollPane>(control);
    if (pane == nullptr) continue;
    const Placement place = m_view.Place(*pane);
    const ScrollBarGeometry bar = VerticalScrollBar(*pane, place.rect, m_view.RightToLeft());
    if (bar.present && place.visible.Contains(point) &&
        Intersect(Inflate(bar.track, 2), place.visible).Contains(point)) {
      return pane;
    }
  }
  return nullptr;
}

bool InputRouter::ScrollBarPress(Control* hit, Point point) {
  ScrollPane* pane = ScrollBarAt(hit, point);
  if (pane == nullptr) return false;
  Interaction& ui = m_view.Ui();
  const Placement place = m_view.Place(*pane);
  const ScrollBarGeometry bar = VerticalScrollBar(*pane, place.rect, m_view.RightToLeft());
  if (bar.thumb.top <= point.y && point.y < bar.thumb.bottom) {
    ui.bar.pane = Ref<ScrollPane>(pane);
    ui.bar.grab = point.y - bar.thumb.top;
    Redraw(pane);
    TakeCapture();
    return true;
  }
  // A press on the track pages towards the pointer.
  const Point offset = pane->ContentOffset();
  const std::int32_t page = std::max(1, bar.viewport - 24);
  pane->SetContentOffset({offset.x, offset.y + (point.y < bar.thumb.top ? -page : page)});
  return true;
}

void InputRouter::ScrollBarTrack(Point point) {
  Interaction& ui = m_view.Ui();
  ScrollPane& pane = *ui.bar.pane;
  const Placement place = m_view.Place(pane);
  const ScrollBarGeometry bar = VerticalScrollBar(pane, place.rect, m_view.RightToLeft());
  if (!bar.present) return;
  pane.SetContentOffset({pane.ContentOffset().x, OffsetForThumbTop(bar, point.y - ui.bar.grab)});
}

// ---- Sliders ----

void InputRouter::SliderPress(Slider& slider, Point point) {
  SliderDrag& drag = m_view.Ui().slider;
  const Placement place = m_view.Place(slider);
  const SliderGeometry g =
      LayoutSlider(slider, place.rect, m_view.RightToLeft(), slider.Position());
  drag = {};
  drag.slider = Ref<Slider>(&slider);
  drag.startValue = slider.Position();
  drag.raisedValue = slider.Position();
  // Taking the thumb keeps the pointer where it took it; a press on the
  // track puts the thumb under the pointer.
  if (SliderThumbContains(g, point)) {
    drag.grab = AlongAxis(g, point) - g.thumb;
  } else {
    SliderTrack(point);
  }
}

void InputRouter::SliderTrack(Point point) {
  SliderDrag& drag = m_view.Ui().slider;
  Slider& slider = *drag.slider;
  if (!InWindow(&slider, m_view.TheWindow())) return;
  const Placement place = m_view.Place(slider);
  const SliderGeometry g = LayoutSlider(slider, place.rect, m_view.RightToLeft(), 0);
  const std::int32_t value = SliderValueAt(slider, g, AlongAxis(g, point) - drag.grab);
  if (value == slider.Position()) return;
  slider.SetPosition(value);
  drag.movingPending = true;
}

void InputRouter::SliderRelease(Point point) {
  SliderDrag& drag = m_view.Ui().slider;
  Ref<Slider> slider = drag.slider;
  if (InWindow(slider.Get(), m_view.TheWindow())) {
    SliderTrack(point);
    const bool changed = drag.movedReported || slider->Position() != drag.startValue;
    drag = {};
    Redraw(slider.Get());
    if (changed) RaiseEvent(slider.Get(), EventSliderChanged, nullptr);
  } else {
    drag = {};
  }
}

void InputRouter::SetSliderValue(Slider& slider, std::int32_t value) {
  if (value == slider.Position()) return;
  slider.SetPosition(value);
  RaiseEvent(&slider, EventSliderChanged, nullptr);
}

bool InputRouter::SliderKey(Slider& slider, std::uint32_t key) {
  const bool mirrored = m_view.RightToLeft() && slider.GetOrientation() == Orientation::Horizontal;
  std::int64_t value = slider.Position();
  switch (key) {
    case platform::VkLeft:
      value += mirrored ? 1 : -1;
      break;
    case platform::VkRight:
      value += mirrored ? -1 : 1;
      break;
    case platform::VkUp:
      value += 1;
      break;
    case platform::VkDown:
      value -= 1;
      break;
    case platform::VkPrior:
      value += SliderPage(slider);
      break;
    case platform::VkNext:
      value -= SliderPage(slider);
      break;
    case platform::VkHome:
      value = slider.Minimum();
      break;
    case platform::VkEnd:
      value = slider.Maximum();
      break;
    default:
      return false;
  }
  m_view.Ui().focusVisible = true;
  Redraw(&slider);
  SetSliderValue(slider, static_cast<std::int32_t>(
                             std::clamp<std::int64_t>(value, slider.Minimum(), slider.Maximum())));
  return true;
}

void InputRouter::OnFrame() {
  Interaction& ui = m_view.Ui();
  Window& window = m_view.TheWindow();
  SliderDrag& drag = ui.slider;
  if (drag.slider && drag.movingPending) {
    drag.movingPending = false;
    if (drag.slider->Position() != drag.raisedValue && InWindow(drag.slider.Get(), window)) {
      drag.raisedValue = drag.slider->Position();
      drag.movedReported = true;
      Ref<Slider> slider = drag.slider;
      RaiseEvent(slider.Get(), EventSliderMoving, nullptr);
      if (Closing()) return;
    }
  }
  // Controls taken out of the window, hidden or disabled meanwhile.
  if (ui.focus && !(InWindow(ui.focus.Get(), window) && Focusable(*ui.focus))) {
    SetFocus(nullptr, false);
  }
  if (ui.hover && !InWindow(ui.hover.Get(), window)) ui.hover.Reset();
  if (ui.hoverBar && !InWindow(ui.hoverBar.Get(), window)) ui.hoverBar.Reset();
  if (ui.popup && !(InWindow(ui.popup.combo.Get(), window) &&
                    ui.popup.combo->IsEffectivelyEnabled() && ui.popup.combo->Count() > 0)) {
    ClosePopup();
  }
  if (ui.hintTarget && !InWindow(ui.hintTarget.Get(), window)) HideHint();
}

// ---- Combo boxes ----

void InputRouter::OpenPopup(ComboBox& combo) {
  if (combo.Count() == 0) return;
  Interaction& ui = m_view.Ui();
  ui.popup = {};
  ui.popup.combo = Ref<ComboBox>(&combo);
  combo.SetDroppedDown(true);
  const PopupGeometry popup = m_view.Popup();
  ui.popup.first = ScrollPopupTo(popup, combo.Count(), std::max(0, combo.Selection()));
  Redraw(&combo);
  // The press that opened the list is over; it must not click anything.
  ui.pressed.Reset();
  ui.pressedInside = false;
}

void InputRouter::ClosePopup() {
  Interaction& ui = m_view.Ui();
  if (!ui.popup) return;
  Ref<ComboBox> combo = ui.popup.combo;
  Redraw(combo.Get());
  ui.popup = {};
  combo->SetDroppedDown(false);
  if (ui.hintTarget.Get() == combo.Get()) HideHint();
}

void InputRouter::ChoosePopupItem(int index) {
  Interaction& ui = m_view.Ui();
  Ref<ComboBox> combo = ui.popup.combo;
  if (!combo || index < 0 || index >= combo->Count()) return;
  ClosePopup();
  combo->SetSelection(index);
  RaiseEvent(combo.Get(), EventSelChange, nullptr);
}

void InputRouter::MovePopupHot(int index) {
  Interaction& ui = m_view.Ui();
  ComboBox& combo = *ui.popup.combo;
  if (combo.Count() == 0) return;
  index = std::clamp(index, 0, combo.Count() - 1);
  combo.SetHotItem(index);
  const int first = ScrollPopupTo(m_view.Popup(), combo.Count(), index);
  if (first != ui.popup.first) {
    m_view.InvalidateRect(m_view.Popup().rect);
    ui.popup.first = first;
  }
}

bool InputRouter::PopupKey(std::uint32_t key) {
  Interaction& ui = m_view.Ui();
  ComboBox& combo = *ui.popup.combo;
  const int hot = combo.HotItem();
  const int page = std::max(1, m_view.Popup().visible - 1);
  switch (key) {
    case platform::VkUp:
      MovePopupHot(hot < 0 ? combo.Count() - 1 : hot - 1);
      return true;
    case platform::VkDown:
      MovePopupHot(hot < 0 ? 0 : hot + 1);
      return true;
    case platform::VkPrior:
      MovePopupHot(hot - page);
      return true;
    case platform::VkNext:
      MovePopupHot(hot + page);
      return true;
    case platform::VkHome:
      MovePopupHot(0);
      return true;
    case platform::VkEnd:
      MovePopupHot(combo.Count() - 1);
      return true;
    case platform::VkReturn:
    case platform::VkSpace:
      if (hot >= 0) {
        ChoosePopupItem(hot);
      } else {
        ClosePopup();
      }
      return true;
    case platform::VkEscape:
    case platform::VkF4:
      ClosePopup();
      return true;
    case platform::VkTab:
      ClosePopup();
      return false;
    default:
      return true;  // the open list keeps the keyboard
  }
}

bool InputRouter::ComboKey(ComboBox& combo, std::uint32_t key, std::uint32_t mods) {
  const bool alt = (mods & platform::KeyModAlt) != 0;
  if ((key == platform::VkF4 && !alt) || key == platform::VkSpace ||
      (alt && (key == platform::VkDown || key == platform::VkUp))) {
    OpenPopup(combo);
    return true;
  }
  int index = combo.Selection();
  switch (key) {
    case platform::VkUp:
    case platform::VkLeft:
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
  if (index != combo.Selection()) {
    combo.SetSelection(index);
    RaiseEvent(&combo, EventSelChange, nullptr);
  }
  return true;
}

// ---- Edit boxes ----

void InputRouter::EditPlaceCaret(EditBox& edit, Point point, bool extend) {
  if (!InWindow(&edit, m_view.TheWindow())) return;
  const Placement place = m_view.Place(edit);
  const std::size_t index = EditIndexAt(m_view.Text(), edit, place.rect, m_view.RightToLeft(),
                                        point.x);
  edit.SetSelection(extend ? edit.Anchor() : index, index);
}

bool InputRouter::EditKey(EditBox& edit, std::uint32_t key, std::uint32_t mods) {
  platform::WindowService* service = m_view.Service();
  const bool control = (mods & platform::KeyModControl) != 0;
  const bool shift = (mods & platform::KeyModShift) != 0;
  if (control && service != nullptr) {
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
  const bool rightToLeft = TextRunsRightToLeft(m_view.Text(), edit);
  switch (key) {
    case platform::VkLeft:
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

bool InputRouter::Char(std::uint32_t codePoint) {
  Interaction& ui = m_view.Ui();
  auto* edit = As<EditBox>(ui.focus.Get());
  if (edit == nullptr || ui.popup || !edit->IsEffectivelyEnabled()) return false;
  HideHint();
  InsertCodePoint(*edit, codePoint);
  return true;
}

// ---- Keyboard ----

void InputRouter::SetFocus(Control* control, bool byKeyboard) {
  Interaction& ui = m_view.Ui();
  platform::WindowService* service = m_view.Service();
  if (byKeyboard) ui.focusVisible = true;
  if (ui.focus.Get() == control) {
    Redraw(control);
    return;
  }
  if (auto* old = As<EditBox>(ui.focus.Get())) {
    old->SetSelection(old->Caret(), old->Caret());
  }
  Redraw(ui.focus.Get());
  ui.focus = Ref<Control>(control);
  Redraw(control);
  auto* edit = As<EditBox>(control);
  if (service != nullptr) {
    if (edit != nullptr && !edit->ReadOnly()) {
      service->StartTextInput(m_view.Native());
    } else {
      service->StopTextInput(m_view.Native());
    }
  }
  // A control reached with the keyboard comes into view; one the pointer
  // took is where the user already sees it.
  if (control != nullptr && byKeyboard) {
    if (edit != nullptr) SelectAll(*edit);
    ScrollIntoView(*control);
  }
}

void InputRouter::ScrollIntoView(const Control& control) {
  for (Control* parent = control.Parent(); parent != nullptr; parent = parent->Parent()) {
    if (auto* pane = As<ScrollPane>(parent)) {
      // The child's rectangle within the pane's content, against the viewport.
      const Placement place = m_view.Place(control);
      const Placement panePlace = m_view.Place(*pane);
      const Point offset = pane->ContentOffset();
      const std::int32_t top = place.rect.top - panePlace.rect.top + offset.y;
      const std::int32_t bottom = place.rect.bottom - panePlace.rect.top + offset.y;
      const std::int32_t view = pane->Rect().Height();
      std::int32_t y = offset.y;
      if (top - 8 < y) y = top - 8;
      if (bottom + 8 > y + view) y = bottom + 8 - view;
      pane->SetContentOffset({offset.x, y});
    }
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
    next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  SetFocus(order[next], true);
  return true;
}

void InputRouter::InitialFocus() {
  Window& window = m_view.TheWindow();
  if (!window.IsDialog() || window.Root() == nullptr || m_view.Ui().focus) return;
  std::vector<Control*> order;
  CollectFocusable(*window.Root(), &order);
  for (Control* control : order) {
    if (auto* edit = As<EditBox>(control); edit != nullptr && !edit->ReadOnly()) {
      SetFocus(edit, false);
      SelectAll(*edit);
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
    if (PopupKey(key)) return true;
  }
  if (key == platform::VkTab && (mods & (platform::KeyModControl | platform::KeyModAlt)) == 0) {
    return MoveFocus((mods & platform::KeyModShift) != 0);
  }
  Control* focus = ui.focus.Get();
  if (focus == nullptr || !focus->IsEffectivelyEnabled()) return false;
  if ((mods & platform::KeyModAlt) != 0 && focus->Type() != ControlType::ComboBox) return false;

  if (auto* edit = As<EditBox>(focus)) return EditKey(*edit, key, mods);
  if (auto* slider = As<Slider>(focus)) return SliderKey(*slider, key);
  if (auto* combo = As<ComboBox>(focus)) {
    ui.focusVisible = true;
    return ComboKey(*combo, key, mods);
  }
  if (auto* box = As<CheckBox>(focus)) {
    if (key != platform::VkSpace) return false;
    ui.focusVisible = true;
    box->SetChecked(!box->Checked());
    RaiseEvent(box, EventClick, nullptr);
    return true;
  }
  if (focus->Type() == ControlType::Button) {
    if (key != platform::VkSpace && key != platform::VkReturn) return false;
    ui.focusVisible = true;
    RaiseEvent(focus, EventClick, nullptr);
    return true;
  }
  return false;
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
  if (service != nullptr && ui.hintTimer) service->KillTimer(m_view.Native(), HintTimerId);
  ui.hintTimer = false;
  Control* target = ui.hintTarget.Get();
  if (target == nullptr || !InWindow(target, m_view.TheWindow()) || !ui.pointerInside) return;
  std::u16string text = target->HintText();
  if (ui.hintItem >= 0) {
    auto* combo = As<ComboBox>(target);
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
  if (service != nullptr && As<EditBox>(ui.focus.Get()) != nullptr) {
    service->StopTextInput(m_view.Native());
  }
  if (m_tookCapture && service != nullptr && service->GetCapture() == m_view.Native()) {
    m_releasing = true;
    service->ReleaseCapture();
    m_releasing = false;
  }
  m_tookCapture = false;
  m_buttonDown = false;
  m_mouseTarget.Reset();
  ui = Interaction{};
}

}  // namespace skin::render
