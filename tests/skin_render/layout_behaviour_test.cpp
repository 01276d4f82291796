// Window-level behaviour: dialog keys, scroll panes, mirrored input,
// resizing with anchors, and hints after the hover delay.
#include "render_test_support.h"
#include "skin/controls/edit_box.h"
#include "skin/controls/scroll_pane.h"

namespace skin::render::test {
namespace {

using platform::MsgLButtonDown;
using platform::MsgLButtonUp;
using platform::MsgMouseMove;

class LayoutBehaviourTest : public RenderedWindowTest {
 protected:
  // The toolkit calls back through a plain function pointer, so the fixture travels as the context
  // pointer. Results are appended, not overwritten, which lets a test notice a dialog that answers
  // twice.
  static std::int32_t OnResult(void* context, std::int32_t result) {
    static_cast<LayoutBehaviourTest*>(context)->results.push_back(result);
    return 1;
  }
  // Needs Open first, because the dialog is opened on the fixture's app. The layout is written
  // before OpenDialog reads it, and the Pump lets the dialog draw and settle its focus before the
  // caller looks at it.
  Window* OpenNameDialog() {
    WriteFile("Name.aui", R"(<dialog width="300" height="140">
      <frame name="vcata" rect="0,0,300,30" class="titlebar" text="Name"/>
      <edit name="cedt_profilename" rect="10,40,280,26"/>
      <combo name="comb_D" rect="10,70,150,26"><item text="A"/><item text="B"/></combo>
      <button name="butn_OK" rect="80,100,90,30" text="OK"/>
      <button name="butn_Cancel" rect="190,100,90,30" text="Cancel"/>
      <button name="butn_Close" rect="270,0,30,30" class="titlebutton close" glyph="close"/>
    </dialog>)");
    DialogDescriptor descriptor;
    descriptor.modal = 1;
    descriptor.layoutFile = u"Name.aui";
    descriptor.resultCallback = &OnResult;
    descriptor.context = this;
    // The buttons are bound by the names used in the layout above. The tests expect Enter to give
    // 1, the first button, and Escape to give 0.
    descriptor.firstButton = "butn_OK";
    descriptor.secondButton = "butn_Cancel";
    descriptor.closeButton = "butn_Close";
    Window* dialog = OpenDialog(app, descriptor);
    Pump();
    return dialog;
  }
  // Posts to the dialog's own handle, whereas the base class's Key posts to the main window. Only
  // the key press is sent, so the answer has to come from that and not from the release.
  void DialogKey(Window* dialog, std::uint32_t key) {
    fake.window.PostMessage(GetWindowHandle(dialog), platform::MsgKeyDown, key, 0);
    Pump();
  }

  std::vector<std::int32_t> results;
};

TEST_F(LayoutBehaviourTest, ADialogStartsInItsEditBoxAndEnterOrEscapeAnswerIt) {
  Open(R"(<window width="400" height="300"/>)");
  struct Case {
    std::uint32_t key;
    std::int32_t result;
  };
  for (const Case c : {Case{platform::VkReturn, 1}, Case{platform::VkEscape, 0}}) {
    // Emptied for each case, so the comparison below also proves that one key gives exactly one
    // result.
    results.clear();
    Window* dialog = OpenNameDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FocusName(dialog), "cedt_profilename");
    DialogKey(dialog, c.key);
    EXPECT_EQ(results, (std::vector<std::int32_t>{c.result}));
    CloseWindow(dialog);
    Pump();
  }
}

TEST_F(LayoutBehaviourTest, EscapeClosesAnOpenListBeforeItAnswersTheDialog) {
  Open(R"(<window width="400" height="300"/>)");
  Window* dialog = OpenNameDialog();
  const platform::NativeWindow handle = GetWindowHandle(dialog);
  // The combo covers x 10..160 and y 70..96, so a press and release at (50, 83) open its list and
  // give the first Escape something to close.
  fake.window.PostMessage(handle, MsgLButtonDown, platform::MouseButtonLeft,
                          platform::PackPoint(50, 83));
  fake.window.PostMessage(handle, MsgLButtonUp, 0, platform::PackPoint(50, 83));
  Pump();
  // This Escape is used up by the open list and must leave results empty; the next one finds no
  // list and answers the dialog with 0.
  DialogKey(dialog, platform::VkEscape);
  EXPECT_TRUE(results.empty());
  DialogKey(dialog, platform::VkEscape);
  EXPECT_EQ(results, (std::vector<std::int32_t>{0}));
}

TEST_F(LayoutBehaviourTest, TheWindowBlockedByAModalDialogTakesNoInput) {
  Open(R"(<window width="400" height="300">
    <button name="butn_A" rect="10,200,100,30"/>
  </window>)");
  Record({"butn_A"});
  OpenNameDialog();
  // Sent directly instead of queued, since no Pump follows before the check. The point lies inside
  // butn_A (10..110, 200..230), so without the dialog it would be an ordinary click.
  fake.window.SendMessage(native, MsgLButtonDown, platform::MouseButtonLeft,
                          platform::PackPoint(30, 210));
  fake.window.SendMessage(native, MsgLButtonUp, 0, platform::PackPoint(30, 210));
  // The recorder also stores raw mouse events, so an empty list means that not even the press got
  // through.
  EXPECT_TRUE(events.empty());
}

// The content ends at 120 + 30 = 150 in a viewport 100 high, which leaves 50 pixels to scroll.
// butn_Below stands outside the pane and must stay clickable whatever the offset is.
constexpr std::string_view kScrolling = R"(<window width="300" height="200">
  <scrollpane name="scpn" rect="0,0,300,100" hscroll="0" vscroll="1">
    <button name="butn_Top" rect="10,10,100,30"/>
    <button name="butn_Low" rect="10,120,100,30"/>
  </scrollpane>
  <button name="butn_Below" rect="10,160,100,30"/>
</window>)";

TEST_F(LayoutBehaviourTest, ControlsOutsideTheViewportAreNotHitUntilScrolledIn) {
  Open(kScrolling);
  Record({"butn_Low", "butn_Below", "butn_Top"});
  Click(30, 130);  // where butn_Low would be: below the pane
  EXPECT_TRUE(Codes("butn_Low").empty());

  // A negative amount scrolls towards the end; the cast carries its sign through the unsigned
  // parameter. The point is over the pane, and the offset stops at 150 - 100 = 50.
  Post(platform::MsgMouseWheel, static_cast<std::uintptr_t>(-2), platform::PackPoint(150, 50));
  Pump();
  auto& pane = Get<ScrollPane>("scpn");
  EXPECT_EQ(pane.ContentOffset().y, 50) << "clamped to the end of the content";
  Click(30, 75);  // butn_Low now stands at 70..100
  EXPECT_EQ(Codes("butn_Low").size(), 1u);
  Click(30, 170);
  EXPECT_EQ(Codes("butn_Below").size(), 1u);
}

TEST_F(LayoutBehaviourTest, TheScrollBarThumbDragsTheContent) {
  Open(kScrolling);
  auto& pane = Get<ScrollPane>("scpn");
  // Bar at x 289..297; thumb at the top of the track (y 3..), 100 * 100 / 150 high.
  PostMouse(MsgLButtonDown, 293, 10);
  // The thumb is about 66 pixels high, so the press at y 10 has taken hold of it and this move
  // drags it 30 pixels down.
  PostMouse(MsgMouseMove, 293, 40);
  Pump();
  EXPECT_EQ(fake.window.GetCapture(), native) << "the drag keeps the pointer";
  PostMouse(MsgLButtonUp, 293, 40);
  Pump();
  EXPECT_EQ(fake.window.GetCapture(), 0u);
  // The content is 1.5 times as high as the viewport, so it has to travel further than the 30
  // pixels the thumb was dragged.
  EXPECT_GT(pane.ContentOffset().y, 30);
  Click(293, 8);  // the track above the thumb pages up
  // The offset can be 50 at most, less than the height of the viewport, so a single page brings
  // the content back to its start.
  EXPECT_EQ(pane.ContentOffset().y, 0);
}

TEST_F(LayoutBehaviourTest, InputInAMirroredWindowFindsTheMirroredControl) {
  Open(R"(<window width="300" height="100">
    <button name="butn_A" rect="10,20,100,40"/>
  </window>)",
       true);
  Record({"butn_A"});
  // Mirroring puts the button at 300 - 10 - 100 = 190, so it spans 190..290. Its unmirrored place
  // at x 60 must be dead, and x 240 must hit it.
  Click(60, 40);
  EXPECT_TRUE(Codes("butn_A").empty());
  Click(240, 40);
  EXPECT_EQ(Codes("butn_A").size(), 1u);
}

TEST_F(LayoutBehaviourTest, ASliderOfAMirroredWindowHasItsMinimumAtTheRight) {
  Open(R"(<window width="300" height="100">
    <slider name="hscrl_S" rect="0,20,220,30" min="0" max="200" pos="0"/>
  </window>)",
       true);
  // Mirrored: the slider spans 80..300, the minimum at x = 290.
  Record({"hscrl_S"});
  // From the minimum at 290 the travel runs 200 pixels leftwards for 200 units, so x 190 is (290 -
  // 190) = 100 units along.
  Click(190, 35);
  EXPECT_EQ(GetSliderPos(Find("hscrl_S")), 100);
  // The click has left the focus on the slider, so the key reaches it and moves it one step from
  // 100.
  Key(platform::VkLeft);
  EXPECT_EQ(GetSliderPos(Find("hscrl_S")), 101) << "left moves towards the maximum";
}

TEST_F(LayoutBehaviourTest, ArrowKeysFollowTheDirectionOfHebrewText) {
  Open(R"(<window width="300" height="100">
    <edit name="cedt_E" rect="10,20,200,26" text="שלום"/>
  </window>)",
       true);
  // The edit box is the one control that can take the focus here, so a single Tab reaches it.
  Key(platform::VkTab);
  auto& edit = Get<EditBox>("cedt_E");
  Key(platform::VkHome);
  Key(platform::VkLeft);  // leftwards is onwards in right-to-left text
  // The caret is an index into the stored text, not a place on the screen: after Home it is 0, and
  // one step onwards makes it 1 although it moved to the left.
  EXPECT_EQ(edit.Caret(), 1u);
  Key(platform::VkRight);
  EXPECT_EQ(edit.Caret(), 0u);
}

TEST_F(LayoutBehaviourTest, ResizingMovesAndStretchesAnchoredControls) {
  Open(R"(<window width="300" height="200">
    <frame name="bar" rect="0,0,300,30" anchor="left,top,right">
      <button name="butn_Close" rect="260,0,40,30" anchor="top,right"/>
    </frame>
    <container name="Main" rect="0,30,300,130" anchor="left,top,right,bottom">
      <container name="panel" rect="0,0,300,130">
        <button name="butn_Fill" rect="10,10,280,110" anchor="left,top,right,bottom"/>
      </container>
    </container>
    <button name="butn_Ok" rect="200,165,90,30" anchor="right,bottom"/>
    <button name="butn_Fixed" rect="10,165,90,30"/>
  </window>)");
  // The window grows by 100 across and 60 down. A right or bottom anchor alone moves a control by
  // that much, as butn_Ok goes from (200, 165) to (300, 225); opposite anchors together stretch
  // it, as Main goes from 130 to 190 high.
  fake.window.ResizeWindow(native, 400, 260);
  Pump();
  struct Case {
    const char* name;
    platform::Rect rect;
  };
  // Rectangles are relative to the parent, with right and bottom as edges and not sizes. panel
  // names no anchor but covers its container exactly, and is expected to go on covering it, while
  // butn_Fixed, also without one, stays where it was.
  const Case cases[] = {
      {"bar", {0, 0, 400, 30}},         {"butn_Close", {360, 0, 400, 30}},
      {"Main", {0, 30, 400, 220}},      {"panel", {0, 0, 400, 190}},
      {"butn_Fill", {10, 10, 390, 180}}, {"butn_Ok", {300, 225, 390, 255}},
      {"butn_Fixed", {10, 165, 100, 195}},
  };
  for (const Case& c : cases) {
    platform::Rect rect;
    ASSERT_TRUE(GetControlRect(Find(c.name), &rect));
    EXPECT_EQ(rect, c.rect) << c.name;
  }
  EXPECT_EQ(Presents().back(), (std::vector<platform::Rect>{{0, 0, 400, 260}}));
}

TEST_F(LayoutBehaviourTest, AHintShowsAfterTheHoverDelayAndGoesWithThePointer) {
  Open(R"(<window width="300" height="200">
    <button name="butn_A" rect="10,10,100,30"/>
    <button name="butn_B" rect="10,100,100,30"/>
  </window>)");
  SetHintText(Find("butn_A"), u"Apply the settings");
  EnableHint(Find("butn_A"), 1);
  // The strip lies between butn_A, which ends at 40, and butn_B, which starts at 100, so it is
  // plain background until a hint is drawn over it.
  const int before = DarkestIn({10, 52, 150, 70});
  PostMouse(MsgMouseMove, 20, 20);
  Pump();
  // Running messages does not move the fake clock, so the timer is still pending here and its
  // interval can be read.
  EXPECT_EQ(fake.window.Timers().size(), 1u);
  EXPECT_EQ(fake.window.Timers().begin()->second, HintDelayMilliseconds);
  EXPECT_EQ(DarkestIn({20, 50, 150, 60}), before) << "not before the delay";

  fake.window.AdvanceTime(HintDelayMilliseconds);
  Pump();
  // The timer must be gone once it has fired, or the hint would be raised again and again.
  EXPECT_TRUE(fake.window.Timers().empty());
  EXPECT_TRUE(Near(Pixel(24, 45), Hex(0x2B3036), 6)) << "the tooltip under the pointer";

  PostMouse(MsgMouseMove, 20, 110);
  Pump();
  // The wide tolerance makes this negative check stricter: the pixel has to be well away from the
  // tooltip's colour, not merely a shade off.
  EXPECT_FALSE(Near(Pixel(24, 45), Hex(0x2B3036), 40));
  EXPECT_TRUE(fake.window.Timers().empty()) << "the other button has no hint";
}

TEST_F(LayoutBehaviourTest, ComboItemHintsShowOnTheOpenList) {
  Open(R"(<window width="300" height="200">
    <combo name="comb_C" rect="10,10,200,26"><item text="One"/><item text="Two"/></combo>
  </window>)");
  EnableItemHints(Find("comb_C"), 1);
  // Items count from 0, so this hint belongs to "Two", the item the pointer goes to below.
  SetItemHint(Find("comb_C"), 1, u"The second profile");
  Click(50, 23);
  PostMouse(MsgMouseMove, 50, 70);  // item 1 spans 66..94
  Pump();
  ASSERT_EQ(fake.window.Timers().size(), 1u);
  fake.window.AdvanceTime(HintDelayMilliseconds);
  Pump();
  // The same spot relative to the pointer as in the button's test: 4 to the right and 25 below,
  // here from (50, 70).
  EXPECT_TRUE(Near(Pixel(54, 95), Hex(0x2B3036), 6));
}

}  // namespace
}  // namespace skin::render::test
