/*
 * Keeps a pointer position and an optional confinement, and logs each accepted change of the
 * confinement. Position changes go through MoveTo, which does the clamping.
 */
#include "platform/fake/fake_cursor_service.h"

#include <algorithm>

namespace platform::fake {

bool FakeCursorService::GetCursorPos(Point* position) const {
  if (position == nullptr) return false;
  *position = m_position;
  return true;
}

bool FakeCursorService::ClipCursor(const Rect* rect) {
  if (rect == nullptr) {
    m_clip.reset();
  } else {
    // Refused before any state changes: with left equal to right, the upper bound right - 1 would
    // lie below left, which std::clamp does not allow.
    if (rect->IsEmpty()) return false;
    m_clip = *rect;
  }
  m_history.push_back(m_clip);
  MoveTo(m_position);
  return true;
}

void FakeCursorService::MoveTo(Point position) {
  if (m_clip) {
    // Right and bottom edges are exclusive.
    position.x = std::clamp(position.x, m_clip->left, m_clip->right - 1);
    position.y = std::clamp(position.y, m_clip->top, m_clip->bottom - 1);
  }
  m_position = position;
}

}  // namespace platform::fake
