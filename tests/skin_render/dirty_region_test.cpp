/*
 * Checks that a dirty region gathers rectangles through Add or AddAll, and that Take hands them
 * back merged and clipped to the given bounds, leaving the region empty.
 */
#include <gtest/gtest.h>

#include "skin/render/dirty_region.h"

namespace skin::render {
namespace {

using platform::Rect;

TEST(DirtyRegionTest, PiecesAreMergedWhenTheyTouchAndClippedToTheWindow) {
  struct Case {
    std::vector<Rect> added;
    std::vector<Rect> taken;
  };
  const Rect bounds{0, 0, 100, 100};
  const Case cases[] = {
      {{}, {}},
      {{{10, 10, 20, 20}}, {{10, 10, 20, 20}}},
      {{{10, 10, 20, 20}, {20, 10, 30, 20}}, {{10, 10, 30, 20}}},
      {{{10, 10, 20, 20}, {50, 50, 60, 60}}, {{10, 10, 20, 20}, {50, 50, 60, 60}}},
      {{{90, 90, 120, 120}}, {{90, 90, 100, 100}}},
      {{{200, 200, 220, 220}}, {}},
      // The third piece joins the first two into one.
      {{{0, 0, 10, 10}, {20, 0, 30, 10}, {5, 0, 25, 10}}, {{0, 0, 30, 10}}},
  };
  for (const Case& c : cases) {
    DirtyRegion region;
    for (const Rect& r : c.added) region.Add(r);
    EXPECT_EQ(region.Take(bounds), c.taken);
    // Take empties the region even when clipping leaves nothing to return, as for the piece at
    // 200.
    EXPECT_TRUE(region.Empty());
  }
}

TEST(DirtyRegionTest, EverythingDirtyGivesTheWholeWindow) {
  DirtyRegion region;
  region.Add({1, 1, 2, 2});
  // AddAll absorbs the small piece added before it, so Take returns one rectangle equal to its
  // bounds.
  region.AddAll();
  EXPECT_EQ(region.Take({0, 0, 50, 40}), (std::vector<Rect>{{0, 0, 50, 40}}));
}

}  // namespace
}  // namespace skin::render
