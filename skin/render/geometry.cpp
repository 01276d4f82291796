/*
 * Converts the rectangles that controls store into client coordinates, and pointer positions back
 * into controls, values and items. PlaceControl climbs from a control to the root while HitTest
 * descends from it; both use ChildRectInParent, so mirroring and scrolling agree. Sliders, scroll
 * bars and drop-down lists each have a layout function, whose result the reverse lookups take as
 * input. Nothing here keeps state or changes a control.
 */
#include "skin/render/geometry.h"

#include <algorithm>
#include <cmath>

#include "skin/control.h"
#include "skin/controls/scroll_pane.h"
#include "skin/controls/slider.h"
#include "skin/render/theme.h"

namespace skin::render {

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // An empty overlap comes back as the zero rectangle, not with the edges computed above.
  if (r.IsEmpty()) return {};
  return r;
}

Rect Union(const Rect& a, const Rect& b) {
  // A zero rectangle would otherwise pull the left and top edges to 0; DirtyRegion::Take starts
  // its bounding box from one.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

bool Intersects(const Rect& a, const Rect& b) { return !Intersect(a, b).IsEmpty(); }

Rect Offset(const Rect& r, std::int32_t dx, std::int32_t dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

Rect Inflate(const Rect& r, std::int32_t d) {
  return {r.left - d, r.top - d, r.right + d, r.bottom + d};
}

Rect ChildRectInParent(const Control& child, bool rightToLeft) {
  Rect r = child.Rect();
  const Control* parent = child.Parent();
  if (parent == nullptr) return r;
  platform::Point scroll;
  if (const auto* pane = As<ScrollPane>(parent)) scroll = pane->ContentOffset();
  if (rightToLeft) {
    const std::int32_t width = parent->Rect().Width();
    // Mirroring swaps the edges: in a parent 200 wide, 10..60 becomes 140..190. The horizontal
    // offset is added here, so a scroll of 5 gives 145..195, where the left-to-right case
    // subtracts it.
    r = {width - r.right + scroll.x, r.top, width - r.left + scroll.x, r.bottom};
  } else {
    r = Offset(r, -scroll.x, 0);
  }
  return Offset(r, 0, -scroll.y);
}

Placement PlaceControl(const Control& control, bool rightToLeft) {
  Placement placement;
  const Control* parent = control.Parent();
  if (parent == nullptr) {
    const Rect& r = control.Rect();
    // The root's own position is dropped, because client coordinates start at its corner.
    placement.rect = {0, 0, r.Width(), r.Height()};
    placement.visible = placement.rect;
    placement.shown = control.Visible();
    if (!placement.shown) placement.visible = {};
    return placement;
  }
  const Placement outer = PlaceControl(*parent, rightToLeft);
  const Rect inParent = ChildRectInParent(control, rightToLeft);
  placement.rect = Offset(inParent, outer.rect.left, outer.rect.top);
  placement.shown = outer.shown && control.Visible();
  // `outer.visible` is already clipped by the ancestors further up, so one intersection is enough.
  placement.visible = placement.shown ? Intersect(placement.rect, outer.visible) : Rect{};
  return placement;
}

namespace {

Control* HitChildren(Control& control, const Rect& rect, const Rect& clip, Point point,
                     bool rightToLeft) {
  const auto& children = control.Children();
  // Runs from last to first, so the later of two overlapping siblings wins; once one is hit, the
  // others are not tried.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Control& child = **it;
    if (!child.Visible()) continue;
    const Rect childRect = Offset(ChildRectInParent(child, rightToLeft), rect.left, rect.top);
    const Rect childClip = Intersect(childRect, clip);
    // Tests the clipped rectangle, so a part scrolled or cut out of view by an ancestor cannot be
    // hit.
    if (!childClip.Contains(point)) continue;
    if (Control* deeper = HitChildren(child, childRect, childClip, point, rightToLeft)) {
      return deeper;
    }
    return &child;
  }
  return nullptr;
}

}  // namespace

Control* HitTest(Control& root, Point point, bool rightToLeft) {
  if (!root.Visible()) return nullptr;
  const Rect rect{0, 0, root.Rect().Width(), root.Rect().Height()};
  if (!rect.Contains(point)) return nullptr;
  if (Control* child = HitChildren(root, rect, rect, point, rightToLeft)) return child;
  return &root;
}

// ---- Sliders ----

SliderGeometry LayoutSlider(const Slider& slider, const Rect& rect, bool rightToLeft,
                            std::int32_t value) {
  SliderGeometry g;
  g.horizontal = slider.GetOrientation() == Orientation::Horizontal;
  // Keeps the whole thumb inside the rectangle at both ends of the track.
  const double inset = theme::SliderThumbRadius + 2;
  if (g.horizontal) {
    g.reversed = rightToLeft;
    g.start = rect.left + inset;
    // In a rectangle too short for the insets the track shrinks to a point instead of running
    // backwards.
    g.end = std::max(g.start, rect.right - inset);
    g.cross = (rect.top + rect.bottom) / 2.0;
  } else {
    g.reversed = true;  // the minimum sits at the bottom
    g.start = rect.top + inset;
    g.end = std::max(g.start, rect.bottom - inset);
    g.cross = (rect.left + rect.right) / 2.0;
  }
  // Widened first, since the distance between two 32-bit limits may not fit in 32 bits.
  const std::int64_t extent = std::int64_t{slider.Maximum()} - slider.Minimum();
  double fraction = 0;
  if (extent > 0) {
    fraction = static_cast<double>(std::int64_t{value} - slider.Minimum()) /
               static_cast<double>(extent);
    fraction = std::clamp(fraction, 0.0, 1.0);
  }
  // On a vertical track 10..110 with a range of 0 to 100, value 25 gives 0.25, flipped to 0.75, so
  // the thumb stands at 85.
  if (g.reversed) fraction = 1.0 - fraction;
  g.thumb = g.start + fraction * (g.end - g.start);
  return g;
}

std::int32_t SliderValueAt(const Slider& slider, const SliderGeometry& g, double along) {
  const std::int64_t extent = std::int64_t{slider.Maximum()} - slider.Minimum();
  // Without a range or a track there is only one answer, and the division below would be by zero.
  if (extent <= 0 || g.end <= g.start) return slider.Minimum();
  double fraction = std::clamp((along - g.start) / (g.end - g.start), 0.0, 1.0);
  // Undoes the flip of LayoutSlider: 85 on that track gives 0.75, then 0.25, then value 25.
  if (g.reversed) fraction = 1.0 - fraction;
  const auto value = slider.Minimum() + std::llround(fraction * static_cast<double>(extent));
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, slider.Minimum(), slider.Maximum()));
}

bool SliderThumbContains(const SliderGeometry& g, Point p) {
  const double along = g.horizontal ? p.x : p.y;
  const double across = g.horizontal ? p.y : p.x;
  const double reach = theme::SliderThumbRadius + 2;
  // Each axis is tested alone, so the area that grabs the thumb is a square around its centre.
  return std::abs(along - g.thumb) <= reach && std::abs(across - g.cross) <= reach;
}

// ---- Scroll bars ----

ScrollBarGeometry VerticalScrollBar(const ScrollPane& pane, const Rect& paneRect,
                                    bool rightToLeft) {
  ScrollBarGeometry bar;
  if (pane.VerticalScroll() == 0) return bar;
  const std::int32_t viewport = paneRect.Height();
  const std::int32_t content = pane.ContentSize().height;
  // Content that fits needs no bar; past this test `maxOffset` is above zero and can be divided
  // by.
  if (viewport <= 0 || content <= viewport) return bar;
  bar.present = true;
  bar.viewport = viewport;
  bar.maxOffset = content - viewport;
  const std::int32_t margin = theme::ScrollBarMargin;
  const std::int32_t width = theme::ScrollBarWidth;
  const std::int32_t left =
      rightToLeft ? paneRect.left + margin : paneRect.right - margin - width;
  bar.track = {left, paneRect.top + margin, left + width, paneRect.bottom - margin};
  const std::int32_t trackLength = bar.track.Height();
  // The thumb's share of the track is the viewport's share of the content: a track of 196 with 200
  // of 800 shown gives 49. The upper bound is at least 24 so that the clamp's limits stay in order
  // on a short track.
  const auto thumbLength = std::clamp<std::int32_t>(
      static_cast<std::int32_t>(std::int64_t{trackLength} * viewport / content), 24,
      std::max(24, trackLength));
  const std::int32_t travel = std::max(0, trackLength - thumbLength);
  const std::int32_t offset = std::clamp(pane.ContentOffset().y, 0, bar.maxOffset);
  // With a travel of 147 and a `maxOffset` of 600, an offset of 300 puts the thumb 73 below the
  // track's top.
  const auto top = bar.track.top +
                   static_cast<std::int32_t>(std::int64_t{travel} * offset / bar.maxOffset);
  bar.thumb = {bar.track.left, top, bar.track.right, top + thumbLength};
  return bar;
}

std::int32_t OffsetForThumbTop(const ScrollBarGeometry& bar, std::int32_t thumbTop) {
  if (!bar.present) return 0;
  const std::int32_t travel = bar.track.Height() - bar.thumb.Height();
  if (travel <= 0) return 0;
  // A pointer dragged past either end of the track holds the thumb at that end.
  const std::int32_t moved = std::clamp(thumbTop - bar.track.top, 0, travel);
  return static_cast<std::int32_t>(
      std::llround(static_cast<double>(moved) * bar.maxOffset / travel));
}

// ---- Drop-down lists ----

PopupGeometry LayoutPopup(const Rect& comboRect, int count, int first, platform::Size window) {
  PopupGeometry popup;
  const int item = theme::PopupItemHeight;
  const std::int32_t below = window.height - comboRect.bottom - 4;
  const std::int32_t above = comboRect.top - 4;
  const int wanted = std::min(count, theme::PopupMaxItems);
  // With the combo box at 270..300 in a window 400 high, 96 is free below and 266 above, so a list
  // needing 100 opens upwards.
  const bool downwards = below >= wanted * item + 2 || below >= above;
  const std::int32_t room = std::max(0, downwards ? below : above);
  // The 2 taken off is the one-pixel border at top and bottom that PopupItemRect also allows for.
  popup.visible = std::clamp((room - 2) / item, 0, wanted);
  // A list with items keeps one row even when there is no room for it.
  if (popup.visible == 0 && wanted > 0) popup.visible = 1;
  // Stops at the last full page: 10 items with 4 shown start at 6 at most.
  popup.first = std::clamp(first, 0, std::max(0, count - popup.visible));
  const std::int32_t height = popup.visible * item + 2;
  const std::int32_t top = downwards ? comboRect.bottom + 2 : comboRect.top - 2 - height;
  std::int32_t left = comboRect.left;
  std::int32_t right = comboRect.right;
  // Shifts the list left at full width: 150..320 in a window 300 wide becomes 130..300. Only when
  // the left edge reaches 0 does it get narrower.
  if (right > window.width) {
    left -= right - window.width;
    right = window.width;
  }
  left = std::max(0, left);
  popup.rect = {left, std::max(0, top), right, std::max(0, top) + height};
  return popup;
}

int ScrollPopupTo(const PopupGeometry& popup, int count, int item) {
  int first = popup.first;
  // Scrolls as little as needed: with 2..5 shown, item 7 makes 4 the first and item 1 makes it 1.
  if (item < first) first = item;
  if (item >= first + popup.visible) first = item - popup.visible + 1;
  return std::clamp(first, 0, std::max(0, count - popup.visible));
}

int PopupItemAt(const PopupGeometry& popup, Point point) {
  // The border belongs to no item, so a point on it gives -1.
  const Rect inner = Inflate(popup.rect, -1);
  if (!inner.Contains(point)) return -1;
  const int row = (point.y - inner.top) / theme::PopupItemHeight;
  if (row < 0 || row >= popup.visible) return -1;
  return popup.first + row;
}

Rect PopupItemRect(const PopupGeometry& popup, int index) {
  // The index is not checked; one before `first` gives a rectangle above the rows.
  const int row = index - popup.first;
  const std::int32_t top = popup.rect.top + 1 + row * theme::PopupItemHeight;
  return {popup.rect.left + 1, top, popup.rect.right - 1, top + theme::PopupItemHeight};
}

}  // namespace skin::render
