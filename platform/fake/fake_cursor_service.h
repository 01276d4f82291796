// The pointer as a position and a confinement; the test moves it as a user
// would, and a confined pointer stays inside its rectangle.
#pragma once

#include <optional>
#include <vector>

#include "platform/cursor.h"

namespace platform::fake {

class FakeCursorService final : public CursorService {
 public:
  bool GetCursorPos(Point* position) const override;
  // Confining also pulls the pointer inside the rectangle.
  bool ClipCursor(const Rect* rect) override;

  // Moves the pointer, kept within the confinement when there is one.
  void MoveTo(Point position);
  std::optional<Rect> Clip() const { return m_clip; }
  // Every confinement set or released (nullopt), in order.
  const std::vector<std::optional<Rect>>& ClipHistory() const { return m_history; }

 private:
  Point m_position;
  std::optional<Rect> m_clip;
  std::vector<std::optional<Rect>> m_history;
};

}  // namespace platform::fake
