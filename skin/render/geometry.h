// Where controls stand in their window: mirroring in right-to-left windows,
// scroll offsets, clipping by ancestors, hit testing, and the inner parts of
// sliders, scroll bars and drop-down lists.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace skin {
class Control;
class ScrollPane;
class Slider;
}  // namespace skin

namespace skin::render {

using platform::Point;
using platform::Rect;

Rect Intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one counts as nothing.
Rect Union(const Rect& a, const Rect& b);
bool Intersects(const Rect& a, const Rect& b);
Rect Offset(const Rect& r, std::int32_t dx, std::int32_t dy);
Rect Inflate(const Rect& r, std::int32_t d);

// A child's rectangle in its parent's coordinates as drawn: mirrored inside
// the parent in a right-to-left window and moved by a scroll pane's offset.
Rect ChildRectInParent(const Control& child, bool rightToLeft);

struct Placement {
  Rect rect;       // the whole control, client coordinates
  Rect visible;    // what its ancestors leave of it; empty when nothing
  bool shown = false;  // it and every ancestor are visible
};
Placement PlaceControl(const Control& control, bool rightToLeft);

// The deepest shown control under the point whose visible part holds it.
Control* HitTest(Control& root, Point point, bool rightToLeft);

// ---- Sliders ----

struct SliderGeometry {
  bool horizontal = true;
  bool reversed = false;  // minimum at the right (mirrored) or at the bottom
  double start = 0;       // track ends along the axis, client coordinates
  double end = 0;
  double cross = 0;       // centre line across the axis
  double thumb = 0;       // thumb centre along the axis
};
SliderGeometry LayoutSlider(const Slider& slider, const Rect& rect, bool rightToLeft,
                            std::int32_t value);
std::int32_t SliderValueAt(const Slider& slider, const SliderGeometry& geometry, double along);
inline double AlongAxis(const SliderGeometry& g, Point p) {
  return g.horizontal ? p.x : p.y;
}
bool SliderThumbContains(const SliderGeometry& g, Point p);

// ---- Scroll pane bars ----

struct ScrollBarGeometry {
  bool present = false;
  Rect track;
  Rect thumb;
  std::int32_t maxOffset = 0;
  std::int32_t viewport = 0;
};
ScrollBarGeometry VerticalScrollBar(const ScrollPane& pane, const Rect& paneRect, bool rightToLeft);
// The offset that puts the thumb's top at `thumbTop`.
std::int32_t OffsetForThumbTop(const ScrollBarGeometry& bar, std::int32_t thumbTop);

// ---- Drop-down lists ----

struct PopupGeometry {
  Rect rect;
  int first = 0;    // first item shown
  int visible = 0;  // items shown
};
// Below the combo box, or above it when there is more room there; never
// outside the window.
PopupGeometry LayoutPopup(const Rect& comboRect, int count, int first, platform::Size window);
// First item index that keeps `item` in view.
int ScrollPopupTo(const PopupGeometry& popup, int count, int item);
int PopupItemAt(const PopupGeometry& popup, Point point);
Rect PopupItemRect(const PopupGeometry& popup, int index);

}  // namespace skin::render
