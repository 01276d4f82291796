// Tells a double click from two single ones: the second press of the same
// button on the same window, soon enough after the first and close enough to
// where it was. Times are the X server's milliseconds, which wrap.
#pragma once

#include "platform/types.h"

namespace platform::x11 {

class ClickTracker {
 public:
  static constexpr unsigned long kMilliseconds = 500;
  static constexpr int kDistance = 4;  // pixels either way, on the screen

  // Notes a press; true when it completes a double click. A completed double
  // click starts over, so a third press counts as a first one again.
  bool Press(NativeWindow window, unsigned int button, unsigned long time, Point root);

 private:
  NativeWindow m_window = 0;
  unsigned int m_button = 0;
  unsigned long m_time = 0;
  Point m_root;
};

}  // namespace platform::x11
