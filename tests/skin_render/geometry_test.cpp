// Placement rules that the painters and the input router share.
#include <gtest/gtest.h>

#include "skin/controls/slider.h"
#include "skin/render/geometry.h"

namespace skin::render {
namespace {

using platform::Rect;

TEST(GeometryTest, TheDropDownListOpensWhereThereIsRoomAndStaysInTheWindow) {
  struct Case {
    const char* what;
    Rect combo;
    int count;
    Rect list;
    int visible;
  };
  const platform::Size window{300, 200};
  // The list keeps a gap of 2 to the box and is 28 per item plus 2 high. Three items need 86:
  // below a box ending at 186 they would reach 274, past 200, so the list ends at 158 above it.
  // From 12 down, six items end at 182 and a seventh would reach 210.
  const Case cases[] = {
      {"below", {10, 10, 110, 36}, 3, {10, 38, 110, 38 + 3 * 28 + 2}, 3},
      {"above when the room is there", {10, 160, 110, 186}, 3, {10, 158 - 86, 110, 158}, 3},
      {"at most eight items", {10, 0, 110, 10}, 20, {10, 12, 110, 12 + 6 * 28 + 2}, 6},
      {"pulled back into the window", {250, 10, 350, 36}, 1, {200, 38, 300, 68}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PopupGeometry popup = LayoutPopup(c.combo, c.count, 0, window);
    EXPECT_EQ(popup.rect, c.list);
    EXPECT_EQ(popup.visible, c.visible);
    EXPECT_EQ(PopupItemAt(popup, {c.list.left + 5, c.list.top + 2}), 0);
    EXPECT_EQ(PopupItemAt(popup, {c.list.left + 5, c.list.bottom + 5}), -1);
  }
}

TEST(GeometryTest, ScrollingTheListKeepsTheChosenItemInView) {
  PopupGeometry popup;
  popup.visible = 4;
  popup.first = 2;
  // Items 2 to 5 are in view. Item 3 needs no scrolling, item 0 becomes the first, and item 9
  // becomes the last of four, so the first is 6.
  EXPECT_EQ(ScrollPopupTo(popup, 10, 0), 0);
  EXPECT_EQ(ScrollPopupTo(popup, 10, 3), 2);
  EXPECT_EQ(ScrollPopupTo(popup, 10, 9), 6);
}

TEST(GeometryTest, SliderValuesFollowTheTrackInEitherDirection) {
  Ref<Slider> slider = MakeRef<Slider>();
  SliderInfo info;
  info.mask = SliderInfoRange;
  info.lowerBound = -50;
  info.extent = 100;
  slider->SetInfo(info);
  const Rect rect{0, 0, 120, 30};  // track from 10 to 110
  struct Case {
    bool rightToLeft;
    double along;
    std::int32_t value;
  };
  // One pixel is one value. Right to left, 85 lies 25 from the right end, giving -50 + 25 = -25.
  // Points beyond the track clamp to its ends.
  const Case cases[] = {{false, 10, -50}, {false, 60, 0},  {false, 110, 50}, {false, -40, -50},
                        {true, 10, 50},   {true, 85, -25}, {true, 500, -50}};
  for (const Case& c : cases) {
    const SliderGeometry g = LayoutSlider(*slider, rect, c.rightToLeft, 0);
    EXPECT_EQ(SliderValueAt(*slider, g, c.along), c.value) << c.rightToLeft << " " << c.along;
  }
  EXPECT_DOUBLE_EQ(LayoutSlider(*slider, rect, true, 50).thumb, 10);
}

}  // namespace
}  // namespace skin::render
