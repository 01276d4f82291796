/*
 * Scrolls a pane's content for the wheel, for its vertical scroll bar and for a control that must
 * come into view. The bar is found by geometry worked out from the pane: ScrollBarPress finds the
 * pane through ScrollBarAt and either pages it or stores the pane and the grab in the window's
 * Interaction. ScrollBarTrack then moves the content from that stored state until ScrollBarRelease
 * clears it, so it may run only after a press that took the thumb.
 */
#include <algorithm>

#include "skin/controls/scroll_pane.h"
#include "skin/render/control_input.h"
#include "skin/render/geometry.h"
#include "skin/render/input_router.h"
#include "skin/render/window_view.h"

namespace skin::render {

using platform::Point;

namespace {

bool Wheel(InputRouter& router, Control& control, Point point, int steps) {
  auto& pane = static_cast<ScrollPane&>(control);
  if (pane.VerticalScroll() == 0) return false;
  const Point before = pane.ContentOffset();
  // Positive steps scroll up: two steps at y = 200 ask for 200 - 96 = 104.
  pane.SetContentOffset({before.x, before.y - steps * WheelStepPixels});
  if (pane.ContentOffset() == before) return false;  // at its end: the pane around it scrolls
  // The content moved under a pointer that stood still, so another control may now be below it.
  router.UpdateHover(point);
  return true;
}

}  // namespace

ScrollPane* ScrollBarAt(WindowView& view, Control* hit, Point point) {
  // Walking outwards from the hit control lets the innermost pane with a bar at the point win.
  for (Control* control = hit; control != nullptr; control = control->Parent()) {
    auto* pane = As<ScrollPane>(control);
    if (pane == nullptr) continue;
    const Placement place = view.Place(*pane);
    const ScrollBarGeometry bar = VerticalScrollBar(*pane, place.rect, view.RightToLeft());
    // The track is grown a little for hitting, then cut to the visible part so that a clipped bar
    // takes no press outside it.
    if (bar.present && place.visible.Contains(point) &&
        Intersect(Inflate(bar.track, 2), place.visible).Contains(point)) {
      return pane;
    }
  }
  return nullptr;
}

bool ScrollBarPress(InputRouter& router, Control* hit, Point point) {
  WindowView& view = router.View();
  ScrollPane* pane = ScrollBarAt(view, hit, point);
  if (pane == nullptr) return false;
  Interaction& ui = view.Ui();
  const Placement place = view.Place(*pane);
  const ScrollBarGeometry bar = VerticalScrollBar(*pane, place.rect, view.RightToLeft());
  if (bar.thumb.top <= point.y && point.y < bar.thumb.bottom) {
    ui.bar.pane = Ref<ScrollPane>(pane);
    // Keeps the pointer at the same spot of the thumb: thumb top 40 and a press at 52 store 12, so
    // a move to 82 asks for top 70.
    ui.bar.grab = point.y - bar.thumb.top;
    router.Redraw(pane);
    router.TakeCapture();
    return true;
  }
  // A press on the track pages towards the pointer.
  const Point offset = pane->ContentOffset();
  // Pages a little less than the viewport so that some content stays in view: 300 pixels page by
  // 276. The minimum of 1 keeps a tiny viewport moving in the right direction.
  const std::int32_t page = std::max(1, bar.viewport - 24);
  pane->SetContentOffset({offset.x, offset.y + (point.y < bar.thumb.top ? -page : page)});
  return true;
}

void ScrollBarTrack(InputRouter& router, Point point) {
  WindowView& view = router.View();
  const ScrollBarDrag& drag = view.Ui().bar;
  ScrollPane& pane = *drag.pane;
  const Placement place = view.Place(pane);
  const ScrollBarGeometry bar = VerticalScrollBar(pane, place.rect, view.RightToLeft());
  if (!bar.present) return;
  pane.SetContentOffset({pane.ContentOffset().x, OffsetForThumbTop(bar, point.y - drag.grab)});
}

void ScrollBarRelease(InputRouter& router) {
  ScrollBarDrag& drag = router.View().Ui().bar;
  router.Redraw(drag.pane.Get());
  drag = {};
}

void ScrollIntoView(WindowView& view, const Control& control) {
  // Goes from the inner pane to the outer ones and places the control anew each time, since
  // scrolling an inner pane moves it within the outer.
  for (Control* parent = control.Parent(); parent != nullptr; parent = parent->Parent()) {
    if (auto* pane = As<ScrollPane>(parent)) {
      // The child's rectangle within the pane's content, against the viewport.
      const Placement place = view.Place(control);
      const Placement panePlace = view.Place(*pane);
      const Point offset = pane->ContentOffset();
      const std::int32_t top = place.rect.top - panePlace.rect.top + offset.y;
      const std::int32_t bottom = place.rect.bottom - panePlace.rect.top + offset.y;
      const std::int32_t viewport = pane->Rect().Height();
      std::int32_t y = offset.y;
      if (top - 8 < y) y = top - 8;
      // The bottom edge is tested last, so it wins when the control is taller than the viewport.
      // With viewport 200, offset 0 and a control at 250 to 280, y becomes 288 - 200 = 88.
      if (bottom + 8 > y + viewport) y = bottom + 8 - viewport;
      pane->SetContentOffset({offset.x, y});
    }
  }
}

const ControlInput& ScrollPaneInput() {
  static const ControlInput input{.wheel = &Wheel};
  return input;
}

}  // namespace skin::render
