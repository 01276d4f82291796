/*
 * Checks where windows are placed and how they are shaped, on fake monitors. The monitor list is a
 * single shared instance that is filled on first use by scanning points of the desktop, so the
 * fixture drops it around each test and monitors must be set up before it is first asked for.
 * Centring and popup placement take a reference window or fall back to the work area, then keep
 * the result inside that area. The shape tests compute a list of rectangles from a width and
 * height alone.
 */
#include <gtest/gtest.h>

#include "app/frameless_window.h"
#include "app/monitor_list.h"
#include "platform/fake/fake_platform.h"
#include "printers.h"

namespace app {
namespace {

using platform::Point;
using platform::Rect;

// The list is reset on both sides: before, so that it is built from this test's monitors, and
// after, so that no later test gets a list built from a fake that no longer exists.
class Placement : public ::testing::Test {
 protected:
  Placement() { MonitorList::ResetInstanceForTesting(); }
  ~Placement() override { MonitorList::ResetInstanceForTesting(); }

  // One monitor whose work area is (left, top, right, bottom).
  void SetWorkArea(Rect work) {
    // Replaces the fake's default monitor. The new one reaches 40 below the work area, so a result
    // taken from the full monitor height would differ.
    fake.monitors.ClearMonitors();
    fake.monitors.AddMonitor({work.left, 0, work.right, work.bottom + 40}, work, true);
  }

  // Windows are visible by default because a hidden one is ignored as a reference.
  platform::NativeWindow MakeWindow(Rect rect, bool visible = true) {
    platform::WindowCreateInfo info;
    info.rect = rect;
    info.visible = visible;
    return fake.window.CreateNativeWindow(info);
  }

  Rect RectOf(platform::NativeWindow window) const { return fake.window.Find(window)->rect; }

  platform::fake::FakePlatform fake;
};

TEST_F(Placement, SingleMonitorIsFoundOnceAndIsNotSeveral) {
  const MonitorList& list = MonitorList::Instance(fake.monitors);
  ASSERT_EQ(list.Monitors().size(), 1u);
  const MonitorInfo& info = list.Monitors()[0];
  EXPECT_EQ(info.size, 40u);
  EXPECT_EQ(info.monitor, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(info.work, (Rect{0, 0, 1920, 1040}));
  EXPECT_EQ(info.flags, MonitorInfo::FlagPrimary);
  EXPECT_NE(info.handle, 0u);
  EXPECT_FALSE(HasSeveralMonitors(fake.monitors));
}

TEST_F(Placement, MonitorLeftOfThePrimaryAtNegativeXIsFoundFirst) {
  const platform::MonitorHandle left =
      fake.monitors.AddMonitor({-1280, 0, 0, 1024}, {-1280, 0, 0, 1000}, false);
  // Metrics (-1280, 0, 3200, 1080): the scan runs x = -1280 .. 2560 with the
  // width as its right edge, so the cell centres -960 and -320 hit the left
  // monitor before the row reaches the primary.
  const MonitorList& list = MonitorList::Instance(fake.monitors);
  EXPECT_EQ(list.ScanRect(), (Rect{-1280, 0, 3200, 1080}));
  ASSERT_EQ(list.Monitors().size(), 2u);
  EXPECT_EQ(list.Monitors()[0].handle, left);
  EXPECT_EQ(list.Monitors()[0].monitor, (Rect{-1280, 0, 0, 1024}));
  EXPECT_EQ(list.Monitors()[0].flags, 0u);
  EXPECT_EQ(list.Monitors()[1].flags, MonitorInfo::FlagPrimary);
  EXPECT_TRUE(HasSeveralMonitors(fake.monitors));
  // The first point asked is the centre of the first cell: 320 right of -1280 and 240 below 0. Two
  // points hit the left monitor, yet it is listed once.
  EXPECT_EQ(fake.monitors.Queries().front(), (Point{-960, 240}));
}

// The scan goes row by row, so the primary at the top comes first and the monitor starting at y
// 1080 second.
TEST_F(Placement, MonitorBelowIsReachedByALaterRow) {
  const platform::MonitorHandle below =
      fake.monitors.AddMonitor({0, 1080, 1280, 2104}, {0, 1080, 1280, 2104}, false);
  const MonitorList& list = MonitorList::Instance(fake.monitors);
  ASSERT_EQ(list.Monitors().size(), 2u);
  EXPECT_EQ(list.Monitors()[1].handle, below);
}

// With a count of zero the list still holds one entry, so callers need not deal with an empty
// list. It has no handle, and its work area equals the full screen.
TEST_F(Placement, NoMonitorCountGivesOnePrimaryPseudoMonitor) {
  fake.monitors.SetReportedCount(0);
  const MonitorList& list = MonitorList::Instance(fake.monitors);
  ASSERT_EQ(list.Monitors().size(), 1u);
  const MonitorInfo& pseudo = list.Monitors()[0];
  EXPECT_EQ(pseudo.handle, 0u);
  EXPECT_EQ(pseudo.monitor, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(pseudo.work, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(pseudo.flags, MonitorInfo::FlagPrimary);
  EXPECT_TRUE(fake.monitors.Queries().empty()) << "no grid scan";
  EXPECT_FALSE(HasSeveralMonitors(fake.monitors));
}

// The entry stays in the list with its handle, so the count is right, but its rectangles are
// empty; code that walks the list must expect that.
TEST_F(Placement, UnreadableMonitorIsKeptEmptied) {
  const platform::MonitorHandle second =
      fake.monitors.AddMonitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, false);
  fake.monitors.SetInfoUnreadable(second);
  const MonitorList& list = MonitorList::Instance(fake.monitors);
  ASSERT_EQ(list.Monitors().size(), 2u);
  const MonitorInfo& info = list.Monitors()[1];
  EXPECT_EQ(info.handle, second);
  EXPECT_EQ(info.size, 40u);
  EXPECT_EQ(info.flags, 0u);
  EXPECT_TRUE(info.monitor.IsEmpty());
  EXPECT_TRUE(info.work.IsEmpty());
}

TEST_F(Placement, ListIsBuiltOnceAndNotRebuilt) {
  EXPECT_FALSE(HasSeveralMonitors(fake.monitors));
  fake.monitors.AddMonitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, false);
  EXPECT_FALSE(HasSeveralMonitors(fake.monitors)) << "a monitor plugged in later is not seen";
}

struct CentreCase {
  const char* what;
  Rect work;
  Rect window;
  Point expected;
};

TEST_F(Placement, CentreWindowCentresInTheWorkAreaAndKeepsInside) {
  // Plain case: (1000 - 300) / 2 = 350 and (800 - 200) / 2 = 300. A window too big for the area
  // lines up with its left or top edge: 1200 in 1000 would start at -100 and is put at 0, and 900
  // high in 800 from 50 would start at 0 and is put at 50.
  const CentreCase cases[] = {
      {"300 wide in 1000 from 0", {0, 0, 1000, 800}, {0, 0, 300, 200}, {350, 300}},
      {"odd sizes truncate", {0, 0, 1001, 801}, {0, 0, 301, 201}, {350, 300}},
      {"wider than the work area", {0, 0, 1000, 800}, {0, 0, 1200, 200}, {0, 300}},
      {"taller than the work area", {100, 50, 1100, 850}, {0, 0, 300, 900}, {450, 50}},
      {"work area off the origin", {200, 100, 1200, 900}, {0, 0, 300, 200}, {550, 400}},
  };
  for (const CentreCase& c : cases) {
    // The work area changes between cases without a reset of the monitor list, so CentreWindow
    // must read the current area on each call.
    SetWorkArea(c.work);
    const platform::NativeWindow window = MakeWindow(c.window);
    EXPECT_TRUE(CentreWindow(fake.Services(), window, 0)) << c.what;
    const Rect placed = RectOf(window);
    EXPECT_EQ((Point{placed.left, placed.top}), c.expected) << c.what;
    EXPECT_EQ(placed.Width(), c.window.Width()) << c.what;
  }
}

// The reference's centre is (1300,400), so a 200 x 100 window starts at (1200,350). Once the
// reference is minimised the work area takes its place: (1920 - 200) / 2 = 860 and (1040 - 100) /
// 2 = 470.
TEST_F(Placement, CentreWindowFollowsAVisibleReference) {
  SetWorkArea({0, 0, 1920, 1040});
  const platform::NativeWindow reference = MakeWindow({1000, 200, 1600, 600});
  const platform::NativeWindow window = MakeWindow({0, 0, 200, 100});
  CentreWindow(fake.Services(), window, reference);
  EXPECT_EQ(RectOf(window), (Rect{1200, 350, 1400, 450}));

  fake.window.ShowWindow(reference, platform::ShowCommand::Minimize);
  CentreWindow(fake.Services(), window, reference);
  EXPECT_EQ(RectOf(window), (Rect{860, 470, 1060, 570})) << "minimised reference is dropped";
}

// Zero and a handle that names no window are both answered with false.
TEST_F(Placement, CentreWindowWithoutAWindowDoesNothing) {
  EXPECT_FALSE(CentreWindow(fake.Services(), 0, 0));
  EXPECT_FALSE(CentreWindow(fake.Services(), 0xDEAD, 0));
}

TEST_F(Placement, PopupPositionCentresOnTheReferenceInsideTheWorkArea) {
  SetWorkArea({0, 0, 1920, 1040});
  struct Case {
    const char* what;
    Rect reference;
    Point expected;
  };
  // The popup counts as 350 x 150. Centre (700,500) gives (525,425). Centre x 1820 would give
  // 1645, past the last place that fits, so it becomes 1920 - 350 = 1570.
  const Case cases[] = {
      {"centred", {400, 300, 1000, 700}, {525, 425}},
      {"centre 100 px from the right edge", {1720, 300, 1920, 700}, {1920 - 350, 425}},
      {"beyond the left and top edges", {-300, -200, 100, 100}, {0, 0}},
      {"near the bottom", {400, 900, 1000, 1040}, {525, 1040 - 150}},
  };
  for (const Case& c : cases) {
    const platform::NativeWindow reference = MakeWindow(c.reference);
    EXPECT_EQ(PopupPosition(fake.Services(), reference), c.expected) << c.what;
  }
}

// A dialog opens on the monitor that holds its window, inside that
// monitor's work area, whichever monitor is primary.
TEST_F(Placement, PopupPositionKeepsToTheMonitorOfTheReference) {
  fake.monitors.ClearMonitors();
  fake.monitors.AddMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true);
  fake.monitors.AddMonitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1000}, false);
  fake.monitors.AddMonitor({-1280, 0, 0, 1024}, {-1280, 30, 0, 1024}, false);
  struct Case {
    const char* what;
    Rect reference;
    Point expected;
  };
  // The limits come from the reference's own monitor. Centre (3100,450) would give x 2925, which
  // is cut to 3200 - 350 = 2850. On the left monitor the centre (-700,0) gives (-875,-75): the
  // negative x is kept, and y rises to that work area's top at 30.
  const Case cases[] = {
      {"centred on the right-hand monitor", {2200, 300, 2880, 840}, {2540 - 175, 570 - 75}},
      {"near the right-hand monitor's right edge", {2900, 300, 3300, 600}, {3200 - 350, 375}},
      {"near its bottom", {2200, 800, 2880, 1100}, {2540 - 175, 1000 - 150}},
      {"on the monitor left of the primary, above its work area", {-1000, -100, -400, 100},
       {-875, 30}},
      {"on the primary", {400, 300, 1000, 700}, {525, 425}},
  };
  for (const Case& c : cases) {
    const platform::NativeWindow reference = MakeWindow(c.reference);
    EXPECT_EQ(PopupPosition(fake.Services(), reference), c.expected) << c.what;
  }
}

// The ignored references sit near the origin and would have given (0,0), so (325,325) shows that
// the work area was used: (1000 - 350) / 2 and (800 - 150) / 2.
TEST_F(Placement, PopupPositionIgnoresAHiddenOrMinimisedReference) {
  SetWorkArea({0, 0, 1000, 800});
  const Point centred{325, 325};
  const platform::NativeWindow hidden = MakeWindow({0, 0, 200, 100}, false);
  EXPECT_EQ(PopupPosition(fake.Services(), hidden), centred);
  const platform::NativeWindow minimised = MakeWindow({0, 0, 200, 100});
  fake.window.ShowWindow(minimised, platform::ShowCommand::Minimize);
  EXPECT_EQ(PopupPosition(fake.Services(), minimised), centred);
  EXPECT_EQ(PopupPosition(fake.Services(), 0), centred);
}

// The first five rows lose 5, 3, 2, 1 and 1 pixels at both ends, and one rectangle covers the rest
// at full width.
TEST(WindowShapeRegion, CutsTheTopCornersInFiveRowsAndKeepsTheBottomSquare) {
  const std::vector<Rect> expected = {
      {5, 0, 95, 1}, {3, 1, 97, 2}, {2, 2, 98, 3}, {1, 3, 99, 4}, {1, 4, 99, 5}, {0, 5, 100, 60},
  };
  EXPECT_EQ(WindowShapeRegion(100, 60), expected);
}

// Counts how many rectangles hold each pixel. Exactly one outside the corners means that they
// leave no gap and do not overlap.
TEST(WindowShapeRegion, CoversEveryPixelButTheCorners) {
  const std::int32_t width = 40;
  const std::int32_t height = 12;
  const std::vector<Rect> region = WindowShapeRegion(width, height);
  const int cut[5] = {5, 3, 2, 1, 1};
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      int hits = 0;
      for (const Rect& r : region) hits += r.Contains({x, y}) ? 1 : 0;
      const bool corner = y < 5 && (x < cut[y] || x >= width - cut[y]);
      EXPECT_EQ(hits, corner ? 0 : 1) << x << "," << y;
    }
  }
}

// Rows with nothing left after the cut are dropped. At 8 x 2 the first row would run from 5 to 3
// and goes; the second keeps 3 to 5. With fewer than five rows there is no full-width block.
TEST(WindowShapeRegion, TinyWindowsKeepOnlyWhatLiesOutsideTheCorners) {
  EXPECT_TRUE(WindowShapeRegion(0, 10).empty());
  EXPECT_TRUE(WindowShapeRegion(10, 0).empty());
  EXPECT_TRUE(WindowShapeRegion(4, 3).empty());
  EXPECT_EQ(WindowShapeRegion(8, 2), (std::vector<Rect>{{3, 1, 5, 2}}));
}

// The region starts at (0,0), not at the window's place on the screen, and is set just once.
TEST_F(Placement, ApplyWindowShapeSetsTheRegionOfTheClientSize) {
  const platform::NativeWindow window = MakeWindow({100, 100, 700, 500});
  EXPECT_TRUE(ApplyWindowShape(fake.Services(), window));
  const platform::fake::FakeWindowState* state = fake.window.Find(window);
  EXPECT_EQ(state->region, WindowShapeRegion(600, 400));
  EXPECT_EQ(state->regionChanges, 1);
  EXPECT_FALSE(ApplyWindowShape(fake.Services(), 0));
}

}  // namespace
}  // namespace app
