/*
 * Limits scrolling to the extent of the visible children; a change of children or rectangle does
 * not move the offset until SetContentOffset runs again.
 */
#include "skin/controls/scroll_pane.h"

#include <algorithm>

namespace skin {

ScrollPane::~ScrollPane() = default;

void ScrollPane::Configure(int horizontal, int vertical) {
  m_horizontal = horizontal;
  m_vertical = vertical;
  // Clamps the old offset to the new settings: an axis switched off goes back to 0.
  SetContentOffset(m_offset);
  Invalidate();
}

platform::Size ScrollPane::ContentSize() const {
  platform::Size size;
  for (const auto& child : Children()) {
    if (!child->Visible()) continue;
    size.width = std::max(size.width, child->Rect().right);
    size.height = std::max(size.height, child->Rect().bottom);
  }
  return size;
}

void ScrollPane::SetContentOffset(platform::Point offset) {
  const platform::Size content = ContentSize();
  // Content 500 wide in a pane of 200 allows 0 to 300. The inner max keeps the upper bound from
  // going negative, which std::clamp does not permit.
  const std::int32_t maxX = m_horizontal != 0 ? std::max(0, content.width - Rect().Width()) : 0;
  const std::int32_t maxY = m_vertical != 0 ? std::max(0, content.height - Rect().Height()) : 0;
  const platform::Point clamped{std::clamp(offset.x, 0, maxX), std::clamp(offset.y, 0, maxY)};
  if (clamped == m_offset) return;
  m_offset = clamped;
  Invalidate();
}

void ScrollPane::ApplyLayoutAttributes(const LayoutAttributes& attributes) {
  m_horizontal = attributes.Flag("hscroll", true) ? 1 : 0;
  m_vertical = attributes.Flag("vscroll", true) ? 1 : 0;
}

}  // namespace skin
