// What the renderer draws: check boxes, slider fill, disabled controls,
// mirrored windows, right-aligned Hebrew, and presenting only what changed.
#include <cmath>

#include "render_test_support.h"
#include "skin/controls/check_box.h"

namespace skin::render::test {
namespace {

// Colours the drawn pixels are compared with. The tolerances at the call sites leave room for
// blending at edges and for shading.
constexpr Rgb Accent{0x2F, 0x6F, 0xDE};
constexpr Rgb White{0xFF, 0xFF, 0xFF};
constexpr Rgb Background{0xF5, 0xF6, 0xF8};

// The tests below sample fixed points of this layout, so moving a control here means changing
// their coordinates as well.
constexpr std::string_view kControls = R"(<window width="320" height="240">
  <checkbox name="chck_On" rect="10,10,120,24" text="On" checked="1"/>
  <checkbox name="chck_Off" rect="10,40,120,24" text="Off"/>
  <button name="butn_On" rect="10,80,100,30" text="Apply"/>
  <button name="butn_Off" rect="120,80,100,30" text="Apply" enabled="0"/>
  <slider name="hscrl_S" rect="10,130,200,30" min="0" max="100" pos="50"/>
</window>)";

class RenderingTest : public RenderedWindowTest {};

TEST_F(RenderingTest, TheWholeWindowIsDrawnAndPresentedWhenShown) {
  Open(kControls);
  ASSERT_FALSE(Presents().empty());
  ASSERT_EQ(Presents().back().size(), 1u);
  EXPECT_EQ(Presents().back()[0], (platform::Rect{0, 0, 320, 240}));
  // No control reaches this point, so it shows the window's own fill.
  EXPECT_TRUE(Near(Pixel(300, 220), Background, 4));
}

TEST_F(RenderingTest, ACheckedBoxIsFilledWithTheAccentAnUncheckedOneIsWhite) {
  Open(kControls);
  // Box squares: 16 pixels at the start of the line, centred vertically.
  EXPECT_TRUE(Near(Pixel(13, 22), Accent, 24));
  // The line spans y 40..64 with its centre at 52, so the square covers 44..60 and x 10..26.
  // Sampling at 13 stays inside its left border.
  EXPECT_TRUE(Near(Pixel(13, 52), White, 8));
}

TEST_F(RenderingTest, SliderFillIsProportionalToThePosition) {
  Open(kControls);
  // The track runs from x = 20 to 200 on the centre line y = 145.
  const int start = 20;
  const int length = 180;
  // The end positions are left out so that both samples stay on the track: 10 puts the thumb at 38
  // and 90 puts it at 182, with 12 pixels to spare on either side.
  for (const int position : {10, 35, 60, 90}) {
    SCOPED_TRACE(position);
    SetSliderPos(Find("hscrl_S"), position);
    Pump();
    // Multiplies before dividing to keep the integer result exact: position 35 gives 20 + 6300 /
    // 100 = 83, sampled at 71 and 95.
    const int thumb = start + length * position / 100;
    EXPECT_TRUE(Near(Pixel(thumb - 12, 145), Accent, 30)) << "before the thumb";
    EXPECT_FALSE(Near(Pixel(thumb + 12, 145), Accent, 60)) << "after the thumb";
  }
}

TEST_F(RenderingTest, ADisabledButtonIsGreyed) {
  Open(kControls);
  const platform::Rect enabledText{30, 85, 90, 105};
  const platform::Rect disabledText{140, 85, 200, 105};
  EXPECT_LT(DarkestIn(enabledText), 0x50);
  EXPECT_GT(DarkestIn(disabledText), 0x90);
  // Both points are 5 pixels inside the left edge of their button, clear of the text, so this
  // compares the fills.
  EXPECT_FALSE(Near(Pixel(125, 95), Pixel(15, 95), 3)) << "disabled fill differs";
}

TEST_F(RenderingTest, ARightToLeftWindowMirrorsControlsInsideTheirParent) {
  constexpr std::string_view layout = R"(<window width="300" height="100">
    <button name="butn_A" rect="10,20,100,40" class="primary"/>
  </window>)";
  struct Case {
    bool rightToLeft;
    int filledX;
    int emptyX;
  };
  // The button spans 10..110, or 300 - 10 - 100 = 190 up to 290 when mirrored. The two sample
  // points therefore swap roles.
  for (const Case c : {Case{false, 60, 240}, Case{true, 240, 60}}) {
    SCOPED_TRACE(c.rightToLeft);
    Open(layout, c.rightToLeft);
    EXPECT_TRUE(Near(Pixel(c.filledX, 40), Accent, 8));
    EXPECT_TRUE(Near(Pixel(c.emptyX, 40), Background, 4));
    // Open creates a new app for each case, so the old one is destroyed first; the null keeps
    // TearDown from doing it again.
    DestroyApp(app);
    app = nullptr;
  }
}

TEST_F(RenderingTest, TextOfARightToLeftWindowStartsAtTheRight) {
  // Latin words and numbers too: they align to the control's start, not to
  // their own direction.
  Open(R"(<window width="300" height="60">
    <text name="view" rect="0,10,300,30"/>
  </window>)",
       true);
  for (const char* text : {"שלום עולם", "Property", "1.0.0.1"}) {
    SCOPED_TRACE(text);
    SetText(Find("view"), U16(text).c_str());
    Pump();
    // The control is split at its middle: a short text aligned to the right leaves ink in that
    // half and none at all in the other.
    EXPECT_GT(InkColumns({150, 10, 300, 40}, 0x80), 20);
    EXPECT_EQ(InkColumns({0, 10, 150, 40}, 0x80), 0);
  }
}

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
double Luminance(Rgb c) {
  // Turns a stored channel value into linear light before the channels are weighed, as the stored
  // scale is not proportional to brightness.
  const auto channel = [](int value) {
    const double v = value / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(Rgb a, Rgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(RenderingTest, AReadOnlyValueReadsAndOnlyADisabledBoxLooksDisabled) {
  Open(R"(<window width="300" height="100">
    <edit name="cedt_Value" rect="10,10,120,30" readOnly="1" enabled="0" text="888"/>
    <edit name="cedt_Off" rect="150,10,120,30" enabled="0" text="888"/>
  </window>)");
  // Both boxes have enabled="0", so readOnly is what must make the difference between readable and
  // greyed.
  struct Case {
    const char* what;
    platform::Rect box;
    bool readable;
  } cases[] = {
      {"read-only value", {10, 10, 130, 40}, true},
      {"disabled box", {150, 10, 270, 40}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Four pixels from the right edge, where the short text that starts at the left does not
    // reach.
    const Rgb fill = Pixel(c.box.right - 4, c.box.top + 15);
    // Starting from the fill means that a box without any text ends with a contrast of 1, which
    // fails the readable case instead of passing unnoticed. The margins of the scan keep the
    // border from being taken for ink.
    Rgb ink = fill;
    for (int y = c.box.top + 2; y < c.box.bottom - 2; ++y) {
      for (int x = c.box.left + 2; x < c.box.right - 6; ++x) {
        if (Pixel(x, y).Darkest() < ink.Darkest()) ink = Pixel(x, y);
      }
    }
    const double contrast = Contrast(ink, fill);
    if (c.readable) {
      EXPECT_GE(contrast, 4.5);
    } else {
      EXPECT_LT(contrast, 4.5);
    }
  }
}

// A negative number in a right-to-left window reads "-5", not "5-": its
// leftmost ink is the minus sign, a short bar, not the digit.
TEST_F(RenderingTest, ANumberKeepsItsDirectionInARightToLeftWindow) {
  Open(R"(<window width="300" height="60">
    <edit name="cedt_Value" rect="10,10,200,40" readOnly="1" enabled="0" text="-5"/>
  </window>)",
       true);
  for (const char* text : {"-5", "-64"}) {
    SCOPED_TRACE(text);
    SetText(Find("cedt_Value"), U16(text).c_str());
    Pump();
    int firstInkColumn = -1;
    int inkRows = 0;
    // The mirrored box spans 90..290. The outer loop ends after the first column with ink, but the
    // inner one finishes that column, so inkRows is its full count of dark pixels.
    for (int x = 90; x < 290 && firstInkColumn < 0; ++x) {
      for (int y = 12; y < 48; ++y) {
        if (Pixel(x, y).Darkest() < 0x80) {
          firstInkColumn = x;
          ++inkRows;
        }
      }
    }
    ASSERT_GE(firstInkColumn, 0) << "the number is drawn";
    EXPECT_LE(inkRows, 3) << "the leftmost glyph is the minus sign";
  }
}

TEST(NumberIsolation, EveryNumberIsOneLeftToRightIsolate) {
  const std::string lri = "\u2066";
  const std::string pdi = "\u2069";
  // A hyphen belongs to the number when a digit follows and no letter stands before it, as in "-5"
  // and "10-20". Between letters or at the end it stays outside, and a text without digits comes
  // back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"-5", lri + "-5" + pdi},
      {"Version 1.0.0.1", "Version " + lri + "1.0.0.1" + pdi},
      {"10-20", lri + "10-20" + pdi},
      {"a-b 3", "a-b " + lri + "3" + pdi},
      {"שלום", "שלום"},
      {"x-", "x-"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(IsolateNumbers(input), expected) << input;
  }
}

// A text marked left to right (a driver's "60 Hz") keeps its order in a
// mirrored window: it draws as the unmarked "Hz 60" does there, whose words
// the window's direction reverses, and not as the unmarked "60 Hz".
TEST_F(RenderingTest, ATextMarkedLeftToRightKeepsItsOrderInAMirroredWindow) {
  Open(R"(<window width="300" height="120">
    <text name="marked" rect="10,0,200,40" text="60 Hz"/>
    <text name="reversed" rect="10,40,200,40" text="Hz 60"/>
    <text name="plain" rect="10,80,200,40" text="60 Hz"/>
  </window>)",
       true);
  ASSERT_EQ(SetLeftToRightText(Find("marked"), 1), 1);
  Pump();
  // The ink of each line, column by column, from its first inked column.
  const auto profile = [&](int top) {
    std::vector<int> columns;
    for (int x = 0; x < 300; ++x) {
      int ink = 0;
      // Counts the dark rows of this column inside the 40 pixel line, less 2 at the top and
      // bottom.
      for (int y = top + 2; y < top + 38; ++y) ink += Pixel(x, y).Darkest() < 0x80 ? 1 : 0;
      // Blank columns before the first ink are skipped, so lines placed differently can be
      // compared, but the gaps after it are kept as zeros. Columns of 0, 0, 3, 0, 5 give 3, 0, 5.
      if (ink > 0 || !columns.empty()) columns.push_back(ink);
    }
    while (!columns.empty() && columns.back() == 0) columns.pop_back();
    return columns;
  };
  const std::vector<int> marked = profile(0);
  ASSERT_FALSE(marked.empty()) << "the text is drawn";
  // Equal profiles mean the same glyphs in the same order. The unmarked line must differ, or the
  // comparison would prove nothing about the mark.
  EXPECT_EQ(marked, profile(40));
  EXPECT_NE(marked, profile(80));
}

TEST_F(RenderingTest, TextOfEveryInterfaceScriptDraws) {
  Open(R"(<window width="300" height="40"><text name="view" rect="0,0,300,40"/></window>)");
  for (const char* text : {"Brightness", "Φωτεινότητα", "Яркость", "בהירות", "السطوع",
                           "亮度", "明るさ", "밝기"}) {
    SCOPED_TRACE(text);
    SetText(Find("view"), U16(text).c_str());
    Pump();
    // Shows that something was drawn for the script, not that the glyphs are the right ones.
    EXPECT_GT(InkColumns({0, 0, 300, 40}, 0x80), 8);
  }
}

TEST_F(RenderingTest, OneSetCheckPresentsOnlyTheBoxThatChanged) {
  Open(kControls);
  const std::size_t before = Presents().size();
  SetCheck(Find("chck_Off"), 1);
  Pump();
  ASSERT_EQ(Presents().size(), before + 1);
  const std::vector<platform::Rect>& dirty = Presents().back();
  ASSERT_EQ(dirty.size(), 1u);
  const platform::Rect box{10, 40, 130, 64};
  EXPECT_LE(dirty[0].left, box.left);
  EXPECT_LE(dirty[0].top, box.top);
  EXPECT_GE(dirty[0].right, box.right);
  EXPECT_GE(dirty[0].bottom, box.bottom);
  // The box is 120 by 24, or 2880 pixels, so up to 5760 may be presented. That leaves room for a
  // margin around it but is far below the 76800 of the whole window.
  EXPECT_LE(dirty[0].Width() * dirty[0].Height(), 2 * box.Width() * box.Height());
  EXPECT_TRUE(Near(Pixel(13, 52), Accent, 24));
}

TEST_F(RenderingTest, PointerAndKeyboardChangesPresentOnlyTheirControls) {
  Open(kControls);
  const std::size_t before = Presents().size();
  // Goes through hover, activation, click, keyboard focus and the pointer leaving, each of which
  // may change how a control looks.
  PostMouse(platform::MsgMouseMove, 20, 85);
  Post(platform::MsgActivate, 1);
  Pump();
  Click(20, 85);
  Key(platform::VkTab);
  Post(platform::MsgMouseLeave);
  Pump();
  ASSERT_GT(Presents().size(), before);
  // The limit of 12000 pixels is twice the area of the slider, the largest control, and less than
  // a sixth of the window. Presents made by Open come before this range and are not counted.
  for (std::size_t i = before; i < Presents().size(); ++i) {
    for (const platform::Rect& r : Presents()[i]) {
      EXPECT_LE(r.Width() * r.Height(), 200 * 60) << "present " << i;
    }
  }
}

TEST_F(RenderingTest, AnExposedWindowIsPresentedAgainFromWhatWasDrawn) {
  Open(kControls);
  platform::Surface surface;
  ASSERT_TRUE(fake.window.GetSurface(native, &surface));
  // The first byte is the blue of the top left pixel. Drawing the background would put it back to
  // about 0xF8, so finding the mark afterwards proves that nothing was drawn again.
  surface.pixels[0] = 0x12;  // a mark drawing would cover
  fake.window.InvalidateWindow(native);
  Pump();
  EXPECT_EQ(surface.pixels[0], 0x12);
  EXPECT_EQ(Presents().back(), (std::vector<platform::Rect>{{0, 0, 320, 240}}));

  // Here a change and an exposure wait together: the box must be drawn first, and the whole window
  // is still presented.
  SetCheck(Find("chck_Off"), 1);
  fake.window.InvalidateWindow(native);
  Pump();
  EXPECT_TRUE(Near(Pixel(13, 52), Accent, 24)) << "a change is drawn before the present";
  EXPECT_EQ(Presents().back(), (std::vector<platform::Rect>{{0, 0, 320, 240}}));
}

TEST_F(RenderingTest, NothingIsPresentedWhenNothingChanged) {
  Open(kControls);
  const std::size_t before = Presents().size();
  SetCheck(Find("chck_On"), 1);  // already checked
  Pump();
  EXPECT_EQ(Presents().size(), before);
}

TEST_F(RenderingTest, TheFocusRingShowsAfterKeyboardNavigationOnly) {
  Open(kControls);
  const Rgb before = Pixel(60, 78);  // two pixels above the button
  Key(platform::VkTab);
  Key(platform::VkTab);
  Key(platform::VkTab);  // chck_On, chck_Off, butn_On
  EXPECT_FALSE(Near(Pixel(60, 78), before, 20));
  // The accent has far more blue (0xDE) than red (0x2F), which tells the ring from a mere grey
  // shadow.
  EXPECT_LT(Pixel(60, 78).r, Pixel(60, 78).b) << "in the accent's hue";
  Click(60, 95);
  EXPECT_TRUE(Near(Pixel(60, 78), before, 4)) << "a click focuses without the ring";
}

TEST_F(RenderingTest, HoverAndPressShadeAButton) {
  Open(kControls);
  // Inside butn_On but left of its label, so the fill is compared and not the text.
  const Rgb normal = Pixel(20, 85);
  PostMouse(platform::MsgMouseMove, 20, 85);
  Pump();
  const Rgb hover = Pixel(20, 85);
  PostMouse(platform::MsgLButtonDown, 20, 85);
  Pump();
  const Rgb pressed = Pixel(20, 85);
  // Red is the channel compared, and each state must be darker than the one before: normal, hover,
  // pressed.
  EXPECT_LT(hover.r, normal.r);
  EXPECT_LT(pressed.r, hover.r);
  // Ends the press, so the window is not torn down with a button held.
  PostMouse(platform::MsgLButtonUp, 20, 85);
  Pump();
}

TEST_F(RenderingTest, AHiddenControlClearsWhereItWas) {
  Open(kControls);
  SetVisible(Find("butn_On"), 0);
  Pump();
  EXPECT_TRUE(Near(Pixel(60, 95), Background, 4));
}

}  // namespace
}  // namespace skin::render::test
