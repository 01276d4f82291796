#include "platform/linux/click_tracker.h"

#include <cstdlib>

namespace platform::x11 {

bool ClickTracker::Press(NativeWindow window, unsigned int button, unsigned long time,
                         Point root) {
  // Unsigned: a press stamped before the last one is far from it, not close.
  const bool doubleClick = m_window == window && m_button == button &&
                           time - m_time <= kMilliseconds &&
                           std::abs(root.x - m_root.x) <= kDistance &&
                           std::abs(root.y - m_root.y) <= kDistance;
  if (doubleClick) {
    *this = {};
  } else {
    m_window = window;
    m_button = button;
    m_time = time;
    m_root = root;
  }
  return doubleClick;
}

}  // namespace platform::x11
