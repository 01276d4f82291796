// Input messages turned into control behaviour and events: clicks, check
// boxes, slider drags and keys, the drop-down list, the keyboard, editing,
// and mouse events for the program's own dragging.
#include "render_test_support.h"
#include "skin/controls/edit_box.h"

namespace skin::render::test {
namespace {

using platform::KeyModControl;
using platform::KeyModShift;
using platform::MsgLButtonDown;
using platform::MsgLButtonUp;
using platform::MsgMouseMove;

// The slider's track runs from x = 20 to x = 220 for 0..200: value = x - 20.
constexpr std::string_view kLayout = R"(<window width="400" height="300">
  <frame name="DlgTitleBar" rect="0,0,400,30" class="titlebar">
    <text name="view_title" rect="10,0,200,30" text="Title"/>
  </frame>
  <button name="butn_OK" rect="10,40,100,30" text="OK"/>
  <checkbox name="chck_A" rect="10,80,120,24" text="Alpha"/>
  <slider name="hscrl_S" rect="10,110,220,30" min="0" max="200" pos="0"/>
  <edit name="cedt_E" rect="10,150,150,26"/>
  <combo name="comb_C" rect="170,150,140,26">
    <item text="One"/><item text="Two"/><item text="Three"/>
  </combo>
  <edit name="cedt_RO" rect="10,190,150,26" readOnly="1" text="read only"/>
  <button name="butn_Off" rect="250,40,90,30" text="Off" enabled="0"/>
</window>)";

// Opens the layout above for each test. Input is mostly posted and takes effect when the queue is
// pumped, after which the tests compare the recorded events with the state of the controls.
class InputRoutingTest : public RenderedWindowTest {
 protected:
  void SetUp() override {
    RenderedWindowTest::SetUp();
    Open(kLayout);
    Record({"DlgTitleBar", "butn_OK", "chck_A", "hscrl_S", "cedt_E", "comb_C",
            "butn_Off"});
  }
  std::u16string TextOf(const char* name) {
    return Get<Control>(name).Text();
  }
  // A pointer move handled at once, before the next frame reports it.
  void MoveNow(int x, int y) {
    // Dispatching directly skips the queue, so the control has changed when this returns although
    // no event has been reported yet.
    fake.window.DispatchMessage(
        {native, MsgMouseMove, platform::MouseButtonLeft, platform::PackPoint(x, y)});
  }
};

TEST_F(InputRoutingTest, AClickNeedsPressAndReleaseOnTheSameEnabledButton) {
  struct Case {
    const char* what;
    platform::Point down;
    platform::Point up;
    const char* button;
    std::size_t clicks;
  };
  const Case cases[] = {
      {"inside", {30, 50}, {60, 60}, "butn_OK", 1},
      {"released outside", {30, 50}, {300, 250}, "butn_OK", 0},
      {"pressed outside", {300, 250}, {30, 50}, "butn_OK", 0},
      {"dragged out and back", {30, 50}, {31, 51}, "butn_OK", 1},
      {"disabled", {260, 50}, {260, 50}, "butn_Off", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    PostMouse(MsgLButtonDown, c.down.x, c.down.y);
    // This spot holds no control, so even the plain click leaves the button and has to come back
    // before the release.
    PostMouse(MsgMouseMove, 350, 280);
    PostMouse(MsgMouseMove, c.up.x, c.up.y);
    PostMouse(MsgLButtonUp, c.up.x, c.up.y);
    Pump();
    // Without the second argument Codes leaves the mouse events out, so the size is the number of
    // clicks.
    EXPECT_EQ(Codes(c.button).size(), c.clicks);
  }
}

TEST_F(InputRoutingTest, MouseEventsCarryTheCursorRelativeToTheWindow) {
  Click(30, 50);
  // Passing true adds the mouse events, which come before the click they lead to.
  ASSERT_EQ(Codes("butn_OK", true),
            (std::vector<std::uint32_t>{EventMouseDown, EventMouseUp, EventClick}));
  EXPECT_TRUE(events[0].hasPoint);
  // The button starts at 10, 40, so a point relative to the button would read 20, 10 here.
  EXPECT_EQ(events[0].point.x, 30);
  EXPECT_EQ(events[0].point.y, 50);
}

TEST_F(InputRoutingTest, ACheckBoxTogglesBeforeItsClickIsRaised) {
  Click(20, 92);
  Click(20, 92);
  ASSERT_EQ(Codes("chck_A"), (std::vector<std::uint32_t>{EventClick, EventClick}));
  std::vector<int> checks;
  for (const RecordedEvent& event : events) {
    // Each record keeps the check state seen when its event arrived. The two clicks therefore show
    // 1 and 0, though the box ends at 0.
    if (event.code == EventClick) checks.push_back(event.check);
  }
  EXPECT_EQ(checks, (std::vector<int>{1, 0}));
  EXPECT_EQ(GetCheck(Find("chck_A")), 0);
}

TEST_F(InputRoutingTest, PressesOnPassiveTextGoToTheTitleBarThatListens) {
  // This point lies on the view_title text inside the title bar. The text does not take the press,
  // so its parent receives it.
  PostMouse(MsgLButtonDown, 50, 15);
  // Outside the window: the press keeps the pointer.
  PostMouse(MsgMouseMove, 500, -40);
  PostMouse(MsgLButtonUp, 500, -40);
  Pump();
  ASSERT_EQ(Codes("DlgTitleBar", true),
            (std::vector<std::uint32_t>{EventMouseDown, EventMouseMove, EventMouseUp}));
  // The point is passed on as it is, not clamped to the window, so a program that drags its window
  // can follow the pointer outside it.
  EXPECT_EQ(events[1].point.x, 500);
  EXPECT_EQ(events[1].point.y, -40);
  EXPECT_EQ(fake.window.GetCapture(), 0u) << "the press's capture is released";
}

TEST_F(InputRoutingTest, SliderDragReportsOneMovePerFrameAndTheFinalPositionOnRelease) {
  PostMouse(MsgLButtonDown, 20, 125);  // on the thumb at 0
  PostMouse(MsgMouseMove, 40, 125);
  PostMouse(MsgMouseMove, 60, 128);
  PostMouse(MsgMouseMove, 80, 130);
  // Three moves wait in the queue, but one frame reports just the last of them: 80 - 20 = 60.
  Pump();
  ASSERT_EQ(Codes("hscrl_S"), (std::vector<std::uint32_t>{EventSliderMoving}));
  EXPECT_EQ(events.back().sliderPos, 60);
  EXPECT_EQ(events.back().carriedPos, 60) << "the event carries the position it reports";

  PostMouse(MsgMouseMove, 90, 125);
  // The release lies at its own point, 100, and that counts: the final position is 100 - 20 = 80.
  // The move to 90 gets no event of its own because the release comes before the next frame.
  PostMouse(MsgLButtonUp, 100, 125);
  Pump();
  ASSERT_EQ(Codes("hscrl_S"), (std::vector<std::uint32_t>{EventSliderMoving, EventSliderChanged}));
  EXPECT_EQ(events.back().sliderPos, 80);
  EXPECT_EQ(events.back().carriedPos, 80);
  EXPECT_EQ(GetSliderPos(Find("hscrl_S")), 80);
}

// The program disables a slider whose camera went, in the middle of its
// drag: the thumb stops there, at the last position the program was told of.
TEST_F(InputRoutingTest, ASliderDisabledDuringItsDragStopsAtTheLastReportedPosition) {
  struct Case {
    const char* what;
    bool moveUnreported;  // a move handled but not yet reported at the disabling
    bool movesAfter;
  };
  const Case cases[] = {
      {"between two frames, released at once", false, false},
      {"with a move not yet reported", true, false},
      {"moved on before the release", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one slider, so each starts by undoing the disabling and the position left by
    // the one before.
    SetEnabled(Find("hscrl_S"), 1);
    SetSliderPos(Find("hscrl_S"), 0);
    events.clear();
    PostMouse(MsgLButtonDown, 20, 125);
    PostMouse(MsgMouseMove, 48, 125);
    Pump();
    ASSERT_EQ(Codes("hscrl_S"), (std::vector<std::uint32_t>{EventSliderMoving}));
    // The pointer at 48 means position 28, the last one the program hears of in each case.
    ASSERT_EQ(events.back().sliderPos, 28);
    if (c.moveUnreported) {
      // The thumb is now at 40 while the program still knows 28. Disabling the slider has to take
      // it back to 28.
      MoveNow(60, 125);
      ASSERT_EQ(GetSliderPos(Find("hscrl_S")), 40);
    }
    SetEnabled(Find("hscrl_S"), 0);
    if (c.movesAfter) {
      // These moves reach a slider that is already disabled. They must neither shift the thumb nor
      // raise an event.
      PostMouse(MsgMouseMove, 70, 125);
      PostMouse(MsgMouseMove, 120, 125);
    }
    PostMouse(MsgLButtonUp, 120, 125);
    Pump();
    // The one event is from before the disabling: the release adds no EventSliderChanged, since
    // the drag has already ended.
    EXPECT_EQ(Codes("hscrl_S"), (std::vector<std::uint32_t>{EventSliderMoving}));
    EXPECT_EQ(GetSliderPos(Find("hscrl_S")), 28);
  }

  // The program put the thumb where the camera is as it disabled it: there
  // the thumb stays.
  SetEnabled(Find("hscrl_S"), 1);
  SetSliderPos(Find("hscrl_S"), 0);
  events.clear();
  PostMouse(MsgLButtonDown, 20, 125);
  PostMouse(MsgMouseMove, 48, 125);
  Pump();
  MoveNow(60, 125);
  // Position 25 differs from both the reported 28 and the unreported 40, so the final check shows
  // that disabling keeps what the program set and does not go back to the reported position.
  SetSliderPos(Find("hscrl_S"), 25);
  SetEnabled(Find("hscrl_S"), 0);
  PostMouse(MsgMouseMove, 90, 125);
  PostMouse(MsgLButtonUp, 90, 125);
  Pump();
  EXPECT_EQ(GetSliderPos(Find("hscrl_S")), 25);
}

TEST_F(InputRoutingTest, ASliderClickedWithoutMovingReportsNothing) {
  // Position 0 puts the thumb at x = 20, so this press takes hold of the thumb where it is and
  // changes no value.
  Click(20, 125);
  EXPECT_TRUE(Codes("hscrl_S").empty());
}

TEST_F(InputRoutingTest, APressOnTheTrackPutsTheThumbThere) {
  // A press away from the thumb moves it at once: 120 - 20 = 100. With no drag in between there is
  // a final change and no moving event.
  Click(120, 125);
  ASSERT_EQ(Codes("hscrl_S"), (std::vector<std::uint32_t>{EventSliderChanged}));
  EXPECT_EQ(events.back().sliderPos, 100);
}

TEST_F(InputRoutingTest, KeysOnAFocusedSliderReportEachChange) {
  Click(20, 125);  // focuses it
  struct Case {
    std::uint32_t key;
    int position;
  };
  // Arrow keys step by 1 and the page keys by 20, as in 2 to 22 and 200 to 180. The second VkRight
  // comes at the maximum and stays at 200.
  const Case cases[] = {{platform::VkRight, 1},  {platform::VkUp, 2},    {platform::VkPrior, 22},
                        {platform::VkEnd, 200},  {platform::VkRight, 200}, {platform::VkNext, 180},
                        {platform::VkLeft, 179}, {platform::VkHome, 0}};
  std::size_t expected = 0;
  int previous = 0;
  for (const Case& c : cases) {
    Key(c.key);
    // An event is due only when the position differs from the one before, so the key pressed at
    // 200 adds none.
    if (c.position != previous) ++expected;
    previous = c.position;
    EXPECT_EQ(GetSliderPos(Find("hscrl_S")), c.position);
    EXPECT_EQ(Codes("hscrl_S").size(), expected);
    if (!events.empty()) {
      EXPECT_EQ(events.back().carriedPos, previous);
    }
  }
  for (const std::uint32_t code : Codes("hscrl_S")) EXPECT_EQ(code, EventSliderChanged);
}

TEST_F(InputRoutingTest, ChoosingFromTheDropDownListSelectsAndReportsIt) {
  Click(200, 163);  // opens the list below the box: items from y = 179, 28 high
  EXPECT_TRUE(Codes("comb_C").empty());
  // The first item covers y from 179 to 207 and the second from 207 to 235, so 221 hits "Two".
  Click(200, 221);
  ASSERT_EQ(Codes("comb_C"), (std::vector<std::uint32_t>{EventSelChange}));
  EXPECT_EQ(events.back().selection, 1);
  // The combo shows its choice in a control named cedt, which has to follow the selection.
  EXPECT_EQ(Get<Control>("cedt", Find("comb_C")).Text(), u"Two");
}

TEST_F(InputRoutingTest, ThePointerHighlightsTheItemUnderIt) {
  // With an item selected beforehand, the list has one to highlight as it opens, before the
  // pointer reaches it.
  ComboSetSel(Find("comb_C"), 0);
  Click(200, 163);
  const Rgb hot = Hex(0xE8F0FE);
  // x = 300 is near the right edge of the list, clear of the short item texts, so the pixel shows
  // the item's background.
  EXPECT_TRUE(Near(Pixel(300, 190), hot, 3)) << "the selected item starts hot";
  PostMouse(MsgMouseMove, 200, 220);
  Pump();
  EXPECT_TRUE(Near(Pixel(300, 220), hot, 3));
  EXPECT_FALSE(Near(Pixel(300, 190), hot, 3));
}

TEST_F(InputRoutingTest, APressOutsideTheOpenListOnlyClosesIt) {
  Click(200, 163);
  // The press lies on butn_OK, but the open list uses it up to close itself. The same click works
  // on the button once the list is gone.
  Click(30, 50);
  EXPECT_TRUE(Codes("butn_OK").empty());
  EXPECT_TRUE(Codes("comb_C").empty());
  EXPECT_EQ(ComboGetSel(Find("comb_C")), -1);
  Click(30, 50);
  EXPECT_EQ(Codes("butn_OK").size(), 1u);
}

TEST_F(InputRoutingTest, TheKeyboardWorksTheListAndEscapeClosesIt) {
  Click(200, 163);
  Key(platform::VkDown);
  Key(platform::VkDown);
  // Moving through the open list only shifts the highlight. Escape drops it, so nothing is
  // selected and the next VkDown on the closed box starts at item 0.
  Key(platform::VkEscape);
  EXPECT_TRUE(Codes("comb_C").empty());
  Key(platform::VkDown);  // the closed, focused box steps through its items
  ASSERT_EQ(Codes("comb_C"), (std::vector<std::uint32_t>{EventSelChange}));
  EXPECT_EQ(events.back().selection, 0);
  Key(platform::VkSpace);  // opens it again
  Key(platform::VkDown);
  // The list opened on item 0, VkDown went to item 1, and VkReturn makes that the selection,
  // raising the second event.
  Key(platform::VkReturn);
  ASSERT_EQ(Codes("comb_C").size(), 2u);
  EXPECT_EQ(events.back().selection, 1);
}

TEST_F(InputRoutingTest, TabWalksTheEnabledControlsAndSpaceClicksTheFocusedOne) {
  struct Step {
    std::uint32_t mods;
    const char* expected;
  };
  // butn_Off is disabled, the read-only box takes the focus for copying.
  const Step steps[] = {{0, "butn_OK"}, {0, "chck_A"},        {0, "hscrl_S"},
                        {0, "cedt_E"},  {0, "comb_C"},        {0, "cedt_RO"},
                        {0, "butn_OK"}, {KeyModShift, "cedt_RO"}, {KeyModShift, "comb_C"}};
  for (const Step& step : steps) {
    Key(platform::VkTab, step.mods);
    EXPECT_EQ(FocusName(), step.expected);
  }
  // Three steps back from comb_C pass cedt_E and hscrl_S and end on chck_A.
  Key(platform::VkTab, KeyModShift);
  Key(platform::VkTab, KeyModShift);
  Key(platform::VkTab, KeyModShift);
  ASSERT_EQ(FocusName(), "chck_A");
  Key(platform::VkSpace);
  EXPECT_EQ(GetCheck(Find("chck_A")), 1);
  EXPECT_EQ(Codes("chck_A"), (std::vector<std::uint32_t>{EventClick}));
  Key(platform::VkTab, KeyModShift);
  ASSERT_EQ(FocusName(), "butn_OK");
  // Both keys click a focused button, hence two clicks.
  Key(platform::VkSpace);
  Key(platform::VkReturn);
  EXPECT_EQ(Codes("butn_OK").size(), 2u);
}

TEST_F(InputRoutingTest, TypingAndTheClipboardInAnEditBox) {
  Click(30, 163);
  Type("Héllo ✓");
  EXPECT_EQ(TextOf("cedt_E"), u"Héllo ✓");
  Key(platform::VkHome);
  // Two steps from the start with Shift held select "Hé", which the copy puts on the clipboard.
  Key(platform::VkRight, KeyModShift);
  Key(platform::VkRight, KeyModShift);
  Key(platform::VkC, KeyModControl);
  EXPECT_EQ(fake.window.GetClipboardText(), u"Hé");
  // VkEnd drops the selection first. Otherwise VkBack would delete "Hé" instead of the last
  // character.
  Key(platform::VkEnd);
  Key(platform::VkBack);
  Key(platform::VkV, KeyModControl);
  EXPECT_EQ(TextOf("cedt_E"), u"Héllo Hé");
  Key(platform::VkA, KeyModControl);
  Key(platform::VkX, KeyModControl);
  EXPECT_EQ(TextOf("cedt_E"), u"");
  EXPECT_EQ(fake.window.GetClipboardText(), u"Héllo Hé");
  // The window has text input switched on while an edit box holds the focus.
  EXPECT_TRUE(fake.window.Find(native)->textInput);
}

TEST_F(InputRoutingTest, AReadOnlyBoxSelectsAndCopiesButIgnoresTyping) {
  Click(30, 203);
  Type("x");
  Key(platform::VkBack);
  fake.window.SetClipboardText(u"pasted");
  Key(platform::VkV, KeyModControl);
  EXPECT_EQ(TextOf("cedt_RO"), u"read only");
  Key(platform::VkA, KeyModControl);
  // The copy replaces "pasted" on the clipboard, which shows that the selection worked although
  // typing, deleting and pasting were refused.
  Key(platform::VkC, KeyModControl);
  EXPECT_EQ(fake.window.GetClipboardText(), u"read only");
}

TEST_F(InputRoutingTest, ClickingInTheTextPlacesTheCaretThere) {
  SetText(Find("cedt_E"), u"abcdef");
  Pump();
  Click(19, 163);  // before the first letter
  auto& edit = Get<EditBox>("cedt_E");
  EXPECT_EQ(edit.Caret(), 0u);
  // A click beyond the text goes to the nearest valid index, the length 6.
  Click(155, 163);  // after the last
  EXPECT_EQ(edit.Caret(), 6u);
}

TEST_F(InputRoutingTest, DraggingOverTheTextSelectsIt) {
  SetText(Find("cedt_E"), u"abcdef");
  Pump();
  PostMouse(MsgLButtonDown, 19, 163);
  PostMouse(MsgMouseMove, 90, 163);
  PostMouse(MsgMouseMove, 155, 163);
  PostMouse(MsgLButtonUp, 155, 163);
  Pump();
  auto& edit = Get<EditBox>("cedt_E");
  // The anchor stays where the press was, and the caret follows the pointer to the end.
  EXPECT_EQ(edit.Anchor(), 0u);
  EXPECT_EQ(edit.Caret(), 6u);
  // Typing replaces the selected text, so a lone "x" confirms that the drag covered all six
  // letters.
  Type("x");
  EXPECT_EQ(edit.Text(), u"x");
}

TEST_F(InputRoutingTest, SettingStateRaisesNoEvent) {
  SetCheck(Find("chck_A"), 1);
  SetSliderPos(Find("hscrl_S"), 120);
  SliderInfo info;
  // Reading the info first keeps the other fields as they are, so only the extent changes. At 50
  // it is below the position of 120 just set, and even that raises no event.
  GetSliderInfo(Find("hscrl_S"), &info);
  info.extent = 50;
  SetSliderInfo(Find("hscrl_S"), info);
  ComboSetSel(Find("comb_C"), 2);
  SetText(Find("cedt_E"), u"text");
  SetEnabled(Find("butn_Off"), 1);
  SetVisible(Find("butn_OK"), 0);
  // Events held back until a frame would show up here, so the check comes after pumping.
  Pump();
  EXPECT_TRUE(events.empty());
}

TEST_F(InputRoutingTest, AnyInputSequenceKeepsControlsConsistent) {
  // A fixed pseudo-random mix of presses, moves, wheel steps, keys and
  // typing, also outside the window and while controls change under it.
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t range) {
    // Unsigned arithmetic wraps round, which this generator relies on. Its lowest bits repeat
    // after few steps, so the result is taken from bit 8 upwards.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  const std::uint32_t keys[] = {platform::VkTab,   platform::VkSpace, platform::VkReturn,
                                platform::VkEscape, platform::VkLeft,  platform::VkRight,
                                platform::VkUp,    platform::VkDown,  platform::VkHome,
                                platform::VkEnd,   platform::VkBack,  platform::VkDelete,
                                platform::VkPrior, platform::VkNext,  platform::VkF4,
                                platform::VkA,     platform::VkV,     platform::VkX};
  for (int step = 0; step < 3000; ++step) {
    // x runs from -30 to 429 and y from -30 to 329, so some points fall outside the 400 by 300
    // window on each side.
    const int x = static_cast<int>(next(460)) - 30;
    const int y = static_cast<int>(next(360)) - 30;
    switch (next(9)) {
      case 0:
        PostMouse(MsgLButtonDown, x, y);
        break;
      case 1:
        PostMouse(MsgLButtonUp, x, y);
        break;
      case 2:
      case 3:
        PostMouse(MsgMouseMove, x, y);
        break;
      case 4:
        // Wheel steps range from -2 to 2. The cast through int makes the subtraction signed, so
        // negative steps stay negative.
        Post(platform::MsgMouseWheel, static_cast<std::uintptr_t>(static_cast<int>(next(5)) - 2),
             platform::PackPoint(x, y));
        break;
      case 5:
        Post(platform::MsgKeyDown, keys[next(std::size(keys))],
             static_cast<std::intptr_t>(next(8)));
        break;
      case 6:
        // About one character in three lies beyond 16 bits and takes two UTF-16 units, which tests
        // that caret and text stay in step. The others are 'A' to 'Z'.
        Post(platform::MsgChar, next(3) == 0 ? 0x1F600u : 0x41u + next(26));
        break;
      case 7:
        // The items change at once, while posted input may still be waiting and the list may be
        // open. Appending is more frequent than clearing, so the list usually has items.
        if (next(4) == 0) {
          ComboReset(Find("comb_C"));
        } else {
          ComboAppendItem(Find("comb_C"), u"Item");
        }
        // This can disable the slider in the middle of a drag or enable it again before the
        // release.
        SetEnabled(Find("hscrl_S"), static_cast<int>(next(2)));
        break;
      default:
        Post(next(2) == 0 ? platform::MsgMouseLeave : platform::MsgCaptureChanged);
        break;
    }
    // Pumping about every fourth step lets several messages pile up, so that one frame has to
    // handle them together.
    if (next(4) == 0) Pump();
  }
  Pump();
  const auto& edit = Get<EditBox>("cedt_E");
  // An index equal to the length is valid: it is the place after the last character.
  EXPECT_LE(edit.Caret(), edit.Text().size());
  EXPECT_LE(edit.Anchor(), edit.Text().size());
  const int position = GetSliderPos(Find("hscrl_S"));
  EXPECT_GE(position, 0);
  EXPECT_LE(position, 200);
  // The strict comparison also holds for an emptied list, where no selection is -1 and the count
  // is 0.
  EXPECT_LT(ComboGetSel(Find("comb_C")), ComboCount(Find("comb_C")));
}

}  // namespace
}  // namespace skin::render::test
