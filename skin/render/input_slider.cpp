/*
 * Turns presses, drags, keys and wheel steps into slider positions and the events that report
 * them. A press fills the SliderDrag kept in the window's Interaction; SliderTrack moves the
 * position and only marks the move as pending. ReportSliderMoving later raises one moving event
 * for the moves gathered so far, and SliderRelease ends the drag with a changed event if there was
 * something to report. Keys and the wheel bypass the drag and raise the changed event at once
 * through SetValue.
 */
#include <algorithm>

#include "platform/window.h"
#include "skin/controls/slider.h"
#include "skin/input.h"
#include "skin/render/control_input.h"
#include "skin/render/geometry.h"
#include "skin/render/input_router.h"
#include "skin/render/window_view.h"

namespace skin::render {

using platform::Point;

namespace {

std::int32_t SliderPage(const Slider& slider) {
  if (slider.PageSize() > 0) return slider.PageSize();
  // The range is taken in 64 bits because the difference of two 32-bit limits can overflow.
  // Without a page size, 0 to 255 pages by 25 and 0 to 5 by 1.
  const std::int64_t extent = std::int64_t{slider.Maximum()} - slider.Minimum();
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, extent / 10));
}

void SetValue(Slider& slider, std::int64_t value) {
  // Callers add steps in 64 bits, so a sum past the 32-bit range is clamped here before it is
  // narrowed.
  const auto clamped =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(value, slider.Minimum(), slider.Maximum()));
  // A key or wheel step at the end of the range changes nothing and so raises nothing.
  if (clamped == slider.Position()) return;
  slider.SetPosition(clamped);
  const SliderEventData data{clamped};
  RaiseEvent(&slider, EventSliderChanged, &data);
}

void Press(InputRouter& router, Control& control, Point point, bool) {
  auto& slider = static_cast<Slider&>(control);
  WindowView& view = router.View();
  SliderDrag& drag = view.Ui().slider;
  const Placement place = view.Place(slider);
  const SliderGeometry g = LayoutSlider(slider, place.rect, view.RightToLeft(), slider.Position());
  // Clears what an earlier drag left; SliderTrack below relies on the new slider and on a grab of
  // 0.
  drag = {};
  drag.slider = Ref<Slider>(&slider);
  drag.startValue = slider.Position();
  drag.raisedValue = slider.Position();
  drag.trackedValue = slider.Position();
  // Taking the thumb keeps the pointer where it took it; a press on the
  // track puts the thumb under the pointer.
  if (SliderThumbContains(g, point)) {
    // With the thumb centre at 100, a press at 104 stores 4, and a later pointer at 154 puts the
    // centre at 150.
    drag.grab = AlongAxis(g, point) - g.thumb;
  } else {
    SliderTrack(router, point);
  }
}

bool Key(InputRouter& router, Control& control, std::uint32_t key, std::uint32_t) {
  auto& slider = static_cast<Slider&>(control);
  // In a mirrored horizontal slider the left key raises the value; a vertical slider is not
  // mirrored.
  const bool mirrored =
      router.View().RightToLeft() && slider.GetOrientation() == Orientation::Horizontal;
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
  // Reached only for keys the slider uses, and also when the value is already at its limit.
  router.View().Ui().focusVisible = true;
  router.Redraw(&slider);
  SetValue(slider, value);
  return true;
}

// A slider takes the wheel only once it has the keyboard, so that rolling
// the wheel over a list of sliders scrolls the list instead of changing them.
bool Wheel(InputRouter& router, Control& control, Point, int steps) {
  auto& slider = static_cast<Slider&>(control);
  if (router.View().Ui().focus.Get() != &slider || !slider.IsEffectivelyEnabled()) return false;
  SetValue(slider, std::int64_t{slider.Position()} + steps);
  return true;
}

// A slider disabled under the pointer (its camera went) stops where it was:
// the thumb goes back to the last position reported, which is the one the
// program acted on, unless the program has put it somewhere itself since,
// and the press reports nothing more.
bool EndDragIfDisabled(InputRouter& router) {
  SliderDrag& drag = router.View().Ui().slider;
  if (!drag.slider || drag.slider->IsEffectivelyEnabled()) return false;
  // A reference of its own, because clearing the drag below empties the one stored there.
  const Ref<Slider> slider = drag.slider;
  // If 20 was reported and the pointer went on to 26, the slider returns to 20; a position of 5
  // set by the program meanwhile stays.
  if (slider->Position() == drag.trackedValue) slider->SetPosition(drag.raisedValue);
  drag = {};
  router.Redraw(slider.Get());
  return true;
}

}  // namespace

void SliderTrack(InputRouter& router, Point point) {
  WindowView& view = router.View();
  SliderDrag& drag = view.Ui().slider;
  if (EndDragIfDisabled(router)) return;
  // Needs a drag begun by Press: the check above also returns false when no slider is stored.
  Slider& slider = *drag.slider;
  if (!router.Holds(&slider)) return;
  const Placement place = view.Place(slider);
  const SliderGeometry g = LayoutSlider(slider, place.rect, view.RightToLeft(), 0);
  const std::int32_t value = SliderValueAt(slider, g, AlongAxis(g, point) - drag.grab);
  if (value == slider.Position()) return;
  slider.SetPosition(value);
  drag.trackedValue = value;
  // No event here: several pointer moves before the next report become a single event with the
  // latest position.
  drag.movingPending = true;
}

void SliderRelease(InputRouter& router, Point point) {
  SliderDrag& drag = router.View().Ui().slider;
  if (EndDragIfDisabled(router)) return;
  Ref<Slider> slider = drag.slider;
  if (router.Holds(slider.Get())) {
    // Takes in the release point first, so the final event carries the position under the pointer
    // even if no move message came for it.
    SliderTrack(router, point);
    // A drag from 10 to a reported 20 and back to 10 still ends with a changed event, since
    // listeners last heard 20. Pressing and releasing the thumb in place raises none.
    const bool changed = drag.movedReported || slider->Position() != drag.startValue;
    // The drag is over before the event is raised, so a handler that looks at the window's state
    // finds no drag under way.
    drag = {};
    router.Redraw(slider.Get());
    const SliderEventData data{slider->Position()};
    if (changed) RaiseEvent(slider.Get(), EventSliderChanged, &data);
  } else {
    drag = {};
  }
}

bool ReportSliderMoving(InputRouter& router) {
  SliderDrag& drag = router.View().Ui().slider;
  if (EndDragIfDisabled(router)) return false;
  if (!drag.slider || !drag.movingPending) return false;
  drag.movingPending = false;
  // A move away and back between two reports needs no event, as the last reported value still
  // holds.
  if (drag.slider->Position() == drag.raisedValue || !router.Holds(drag.slider.Get())) return false;
  // Recorded before the event is raised, so that EndDragIfDisabled falls back to this value if the
  // handler disables the slider.
  drag.raisedValue = drag.slider->Position();
  drag.movedReported = true;
  Ref<Slider> slider = drag.slider;
  const SliderEventData data{drag.raisedValue};
  RaiseEvent(slider.Get(), EventSliderMoving, &data);
  return true;
}

const ControlInput& SliderInput() {
  static const ControlInput input{.interactive = true,
                                  .focusable = true,
                                  .focusRing = true,
                                  .press = &Press,
                                  .key = &Key,
                                  .wheel = &Wheel};
  return input;
}

}  // namespace skin::render
