/*
 * Reflows the control tree under a parent whose size changed. ApplyAnchors works out the change
 * per axis, asks AnchorsOf which edges each child follows, has Follow shift them, and descends
 * into children whose own size changed. It relies on `before` being the size the children's
 * rectangles were laid out for.
 */
#include "skin/render/anchor_layout.h"

#include <string_view>

#include "skin/control.h"
#include "skin/controls/scroll_pane.h"

namespace skin::render {

Anchors AnchorsOf(const Control& control, platform::Size parentBefore) {
  const std::string* value = control.Style().Extra("anchor");
  if (value == nullptr) {
    const platform::Rect& r = control.Rect();
    // Compared with the old size: a child at 0,0,200,100 in a parent that was 200 by 100 follows
    // all four edges, while one 199 wide gets the default left and top.
    const bool fills = r.left == 0 && r.top == 0 && r.right == parentBefore.width &&
                       r.bottom == parentBefore.height;
    return fills ? Anchors{true, true, true, true} : Anchors{};
  }
  // A given attribute replaces the defaults, so "right" alone drops left and top.
  Anchors anchors{false, false, false, false};
  std::string_view rest(*value);
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view word = rest.substr(0, comma);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (word == "left") anchors.left = true;
    if (word == "top") anchors.top = true;
    if (word == "right") anchors.right = true;
    if (word == "bottom") anchors.bottom = true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return anchors;
}

namespace {

// One axis: both edges stretch, the far edge moves, or neither keeps the
// control centred.
void Follow(bool nearEdge, bool farEdge, std::int32_t delta, std::int32_t* from,
            std::int32_t* to) {
  // With a delta of 10, a span 20..60 becomes 20..70 with both edges, 30..70 with the far one,
  // 25..65 with neither, and stays put with the near one.
  if (nearEdge && farEdge) {
    *to += delta;
  } else if (farEdge) {
    *from += delta;
    *to += delta;
  } else if (!nearEdge) {
    *from += delta / 2;
    *to += delta / 2;
  }
}

}  // namespace

void ApplyAnchors(Control& parent, platform::Size before, platform::Size after) {
  const std::int32_t dx = after.width - before.width;
  const std::int32_t dy = after.height - before.height;
  if (dx == 0 && dy == 0) return;
  for (const auto& child : parent.Children()) {
    const Anchors anchors = AnchorsOf(*child, before);
    platform::Rect r = child->Rect();
    // Taken before Follow changes `r`, as the recursion needs the child's old size.
    const platform::Size oldSize{r.Width(), r.Height()};
    Follow(anchors.left, anchors.right, dx, &r.left, &r.right);
    Follow(anchors.top, anchors.bottom, dy, &r.top, &r.bottom);
    // A parent that shrinks by more than a stretched child's width would cross its edges: 10..30
    // with a dx of -50 gives 10..-20, cut here to 10..10.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    child->SetRect(r);
    const platform::Size newSize{child->Rect().Width(), child->Rect().Height()};
    if (!(newSize == oldSize)) ApplyAnchors(*child, oldSize, newSize);
  }
  // A taller viewport may leave the offset past the end of the content.
  if (auto* pane = As<ScrollPane>(&parent)) pane->SetContentOffset(pane->ContentOffset());
}

}  // namespace skin::render
