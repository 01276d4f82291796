/*
 * Feeds hand-made presses to ClickTracker and pins when its Press call reports a double click. The
 * limits shown are 500 ms and 4 pixels on each axis, both still inside. The tracker remembers a
 * press between calls, so the table test builds a new one for each case, while the second test
 * keeps one through a whole chain.
 */
#include "platform/linux/click_tracker.h"

#include <gtest/gtest.h>

namespace platform::x11 {
namespace {

struct Press {
  NativeWindow window;
  unsigned int button;
  unsigned long time;
  Point root;
};

TEST(ClickTracker, SecondPressIsADoubleClickOnlyWhenCloseInTimePlaceWindowAndButton) {
  const Press first{10, 1, 1000, {200, 100}};
  struct Case {
    const char* what;
    Press second;
    bool doubleClick;
  };
  const Case cases[] = {
      {"same place at once", {10, 1, 1000, {200, 100}}, true},
      {"at the time limit", {10, 1, 1500, {200, 100}}, true},
      {"one millisecond late", {10, 1, 1501, {200, 100}}, false},
      {"at the distance limit", {10, 1, 1200, {204, 96}}, true},
      {"too far right", {10, 1, 1200, {205, 100}}, false},
      {"too far up", {10, 1, 1200, {200, 95}}, false},
      {"another window", {11, 1, 1200, {200, 100}}, false},
      {"another button", {10, 3, 1200, {200, 100}}, false},
      {"stamped before the first", {10, 1, 999, {200, 100}}, false},
  };
  for (const Case& c : cases) {
    ClickTracker clicks;
    EXPECT_FALSE(clicks.Press(first.window, first.button, first.time, first.root)) << c.what;
    EXPECT_EQ(clicks.Press(c.second.window, c.second.button, c.second.time, c.second.root),
              c.doubleClick)
        << c.what;
  }
}

TEST(ClickTracker, ADoubleClickStartsOverAndASingleClickIsTheNewFirst) {
  ClickTracker clicks;
  EXPECT_FALSE(clicks.Press(1, 1, 100, {0, 0}));
  EXPECT_TRUE(clicks.Press(1, 1, 200, {0, 0}));
  EXPECT_FALSE(clicks.Press(1, 1, 300, {0, 0}));  // a third press is a first again
  EXPECT_TRUE(clicks.Press(1, 1, 400, {0, 0}));
  // A press too late to pair with the one before pairs with the next one.
  EXPECT_FALSE(clicks.Press(1, 1, 2000, {0, 0}));
  // This press is 1000 ms late and 50 pixels away, so it cannot pair, but it must replace the
  // remembered one: the next press is only 100 ms and 2 pixels from it.
  EXPECT_FALSE(clicks.Press(1, 1, 3000, {50, 50}));
  EXPECT_TRUE(clicks.Press(1, 1, 3100, {52, 48}));
}

}  // namespace
}  // namespace platform::x11
