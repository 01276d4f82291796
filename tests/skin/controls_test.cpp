// Control state: text copying rules, combo box items and selection, slider
// ranges and positions, the edit box selection.
#include "skin/controls/button.h"
#include "skin/controls/check_box.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/container.h"
#include "skin/controls/edit_box.h"
#include "skin/controls/frame.h"
#include "skin/controls/slider.h"
#include "skin/controls/text_view.h"
#include "skin_test_support.h"

namespace skin::test {
namespace {

// Carries no state of its own; each test gets a fresh fixture instance and builds the controls it
// needs.
class ControlsTest : public ToolkitTest {};

// "abc" and U+1F600 (a surrogate pair): five UTF-16 units.
const std::u16string kText = u"abc\U0001F600";

// A capacity of zero or less, or a null buffer, asks for the full length and leaves the buffer
// alone. Otherwise the capacity includes the terminator and the result counts the units copied
// without it. Capacity 5 leaves room for four units, but the fourth is the first half of the pair,
// so the copy stops at "abc" and returns 3.
TEST_F(ControlsTest, GetTextAsksTheLengthOrCopiesWithoutSplittingASurrogatePair) {
  struct Case {
    int capacity;
    bool buffer;
    int result;
    std::u16string copied;
  };
  const Case cases[] = {
      {0, false, 5, u"keep"},  {0, true, 5, u"keep"},     {-3, true, 5, u"keep"},
      {10, false, 5, u"keep"}, {10, true, 5, kText},      {6, true, 5, kText},
      {5, true, 3, u"abc"},    {4, true, 3, u"abc"},      {2, true, 1, u"a"},
      {1, true, 0, u""},
  };
  // Detach gives up the smart pointer's reference, so the loop body owns one reference per control
  // and has to end it with Tsi0Release.
  for (Object* control : std::initializer_list<Object*>{MakeRef<EditBox>().Detach(), MakeRef<TextView>().Detach(),
                                                       MakeRef<Button>().Detach(), MakeRef<CheckBox>().Detach()}) {
    ASSERT_EQ(SetText(control, kText.c_str()), 1);
    for (const Case& c : cases) {
      // Refilled for each case, so that a buffer left untouched ("keep") can be told from one
      // given an empty text, as capacity 1 does.
      char16_t buffer[16] = u"keep";
      const int result = GetText(control, c.capacity, c.buffer ? buffer : nullptr);
      EXPECT_EQ(result, c.result) << "capacity " << c.capacity;
      EXPECT_EQ(std::u16string(buffer), c.copied) << "capacity " << c.capacity;
    }
    Tsi0Release(control);
  }
}

TEST_F(ControlsTest, SetTextWithNullClearsAndTextlessTypesRefuseIt) {
  Ref<Control> edit = MakeRef<EditBox>();
  SetText(edit.Get(), u"x");
  EXPECT_EQ(SetText(edit.Get(), nullptr), 1);
  EXPECT_EQ(GetText(edit.Get(), 0, nullptr), 0);
  // The temporary Ref lives until the end of the full expression, which keeps the raw pointer
  // valid during the call.
  EXPECT_EQ(SetText(MakeRef<Slider>().Get(), u"x"), 0);
  // A frame's caption is text too (a title bar shows it).
  EXPECT_EQ(SetText(MakeRef<Frame>().Get(), u"title"), 1);
}

TEST_F(ControlsTest, ComboItemsAddFindDeleteAndReset) {
  Ref<ComboBox> combo = MakeRef<ComboBox>();
  Object* box = combo.Get();
  EXPECT_EQ(ComboGetSel(box), -1);
  EXPECT_EQ(ComboAppendItem(box, u"Daylight"), 1);
  EXPECT_EQ(ComboAppendItem(box, u"Office"), 1);
  EXPECT_EQ(ComboAddItem(box, 0, u"Évening"), 1);  // becomes the first entry
  // Three items exist by now, so index 9 lies past the end and is refused. Together with the null
  // text below, the count of 3 shows that a refused call leaves no entry behind.
  EXPECT_EQ(ComboAddItem(box, 9, u"beyond"), 0);
  EXPECT_EQ(ComboAppendItem(box, nullptr), 0);
  ASSERT_EQ(ComboCount(box), 3);

  char16_t buffer[32];
  // The items now read Évening, Daylight, Office. The capacity rules are those of GetText: 7 units
  // are copied here, capacity 0 asks for the 8 of "Daylight", and capacity 4 leaves room for three
  // units and the terminator.
  EXPECT_EQ(ComboGetItemText(box, 0, 32, buffer), 7);
  EXPECT_EQ(std::u16string(buffer), u"Évening");
  EXPECT_EQ(ComboGetItemText(box, 1, 0, nullptr), 8);
  EXPECT_EQ(ComboGetItemText(box, 2, 4, buffer), 3);
  EXPECT_EQ(std::u16string(buffer), u"Off");
  // Out of range (also -1, nothing selected): an empty text.
  EXPECT_EQ(ComboGetItemText(box, -1, 32, buffer), 0);
  // The buffer still held "Off" from the call before, so a terminator here proves that a bad index
  // overwrites the old text.
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(ComboGetItemText(box, 3, 32, buffer), 0);

  // Exact match ignoring case, beyond ASCII too; the search starts after
  // `start` and wraps round.
  EXPECT_EQ(ComboFindExact(box, -1, u"office"), 2);
  EXPECT_EQ(ComboFindExact(box, -1, u"éVENING"), 0);
  // The one match is the start item itself: the search looks at 1 and 2, wraps to 0 and still
  // finds it.
  EXPECT_EQ(ComboFindExact(box, 0, u"Évening"), 0);
  // A prefix of "Office" is not a match; the whole text has to agree.
  EXPECT_EQ(ComboFindExact(box, -1, u"Offic"), -1);
  EXPECT_EQ(ComboFindExact(box, -1, nullptr), -1);

  // The selection follows its item when items are added or removed before it.
  ASSERT_EQ(ComboSetSel(box, 2), 1);
  // Selecting an item also puts its text in the edit part, so the two have to be kept in step.
  EXPECT_EQ(combo->EditPart()->Text(), u"Office");
  // Inserting at 0 moves "Office" from index 2 to 3, and deleting index 0 moves it back to 2.
  ComboAddItem(box, 0, u"New");
  EXPECT_EQ(ComboGetSel(box), 3);
  ComboDeleteItem(box, 0);
  EXPECT_EQ(ComboGetSel(box), 2);
  // Removing the selected item leaves none selected.
  EXPECT_EQ(ComboDeleteItem(box, 2), 1);
  EXPECT_EQ(ComboGetSel(box), -1);
  EXPECT_EQ(combo->EditPart()->Text(), u"");
  // Two items are left after the removal, so the same index 2 is now out of range.
  EXPECT_EQ(ComboDeleteItem(box, 2), 0);
  EXPECT_EQ(ComboCount(box), 2);

  // An index out of range clears the selection and reports failure.
  ComboSetSel(box, 1);
  // Item 1 was selected just before, which gives the failing call a selection to clear.
  EXPECT_EQ(ComboSetSel(box, 5), 0);
  EXPECT_EQ(ComboGetSel(box), -1);

  ComboSetSel(box, 0);
  EXPECT_EQ(ComboReset(box), 1);
  EXPECT_EQ(ComboCount(box), 0);
  EXPECT_EQ(ComboGetSel(box), -1);
  EXPECT_EQ(ComboFindExact(box, -1, u"Daylight"), -1);
}

TEST_F(ControlsTest, ComboHintsAndEditPart) {
  Ref<ComboBox> combo = MakeRef<ComboBox>();
  // The edit part is an ordinary named child, so a lookup by name from the combo box reaches the
  // same object as EditPart.
  Object* edit = FindControl(combo.Get(), "cedt");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit, combo->EditPart());
  ComboAppendItem(combo.Get(), u"one");
  EXPECT_EQ(SetItemHint(combo.Get(), 0, u"first"), 1);
  // With one item, index 1 is out of range and the hint is refused.
  EXPECT_EQ(SetItemHint(combo.Get(), 1, u"none"), 0);
  EXPECT_EQ(EnableItemHints(combo.Get(), 1), 1);
  EXPECT_TRUE(combo->ItemHintsEnabled());
  EXPECT_EQ(combo->Items()[0].hint, u"first");
  // The edit part has a hint text and switch of its own, apart from the hints kept with the items.
  EXPECT_EQ(SetHintText(edit, u"one"), 1);
  EXPECT_EQ(EnableHint(edit, 1), 1);
  EXPECT_TRUE(combo->EditPart()->HintEnabled());

  // The edit part covers the box but its drop button.
  SetControlRect(combo.Get(), {10, 10, 210, 34});
  // The part's rectangle is relative to the combo box, not to its parent. The box is 200 wide and
  // 24 high, and the part takes 176 of that width, leaving 24 at the right.
  EXPECT_EQ(combo->EditPart()->Rect(), (platform::Rect{0, 0, 176, 24}));
}

TEST_F(ControlsTest, SliderInfoAndPositionStayInsideTheRange) {
  Ref<Slider> slider = MakeRef<Slider>();
  Object* s = slider.Get();
  SliderInfo info;
  info.size = 32;
  info.mask = 0x3F;
  ASSERT_EQ(GetSliderInfo(s, &info), 1);
  EXPECT_EQ(info.size, 32u);
  EXPECT_EQ(info.mask, 0x3Fu);
  info.lowerBound = -10;
  // The upper bound is the lower bound plus the extent, here -10 + 30 = 20, and both ends are
  // valid positions.
  info.extent = 30;  // [-10, 20]
  info.position = 5;
  ASSERT_EQ(SetSliderInfo(s, info), 1);
  EXPECT_EQ(GetSliderPos(s), 5);

  struct Case {
    int set;
    int expected;
  };
  // Both ends, one step past them and the extreme integers: a position outside the range moves to
  // the nearer end.
  for (const Case c : {Case{20, 20}, Case{21, 20}, Case{-10, -10}, Case{-11, -10},
                       Case{INT32_MIN, -10}, Case{INT32_MAX, 20}, Case{0, 0}}) {
    SetSliderPos(s, c.set);
    EXPECT_EQ(GetSliderPos(s), c.expected) << c.set;
  }

  // A narrower range pulls the position in; a negative extent is an empty range.
  info.extent = 5;
  // The range becomes [-10, -5], so the position of 100 written with it ends at -5.
  info.position = 100;
  SetSliderInfo(s, info);
  EXPECT_EQ(GetSliderPos(s), -5);
  // The negative extent is stored as 0, which leaves -10 as the sole possible position.
  info.extent = -4;
  SetSliderInfo(s, info);
  SliderInfo read;
  GetSliderInfo(s, &read);
  EXPECT_EQ(read.extent, 0);
  EXPECT_EQ(read.position, -10);

  // Only the fields named by the mask change.
  SliderInfo positionOnly;
  // The bounds of 500 must be ignored. Were they taken, the lower bound and extent read back would
  // differ from -10 and 0.
  positionOnly.mask = SliderInfoPosition;
  positionOnly.lowerBound = 500;
  positionOnly.extent = 500;
  positionOnly.position = -10;
  SetSliderInfo(s, positionOnly);
  GetSliderInfo(s, &read);
  EXPECT_EQ(read.lowerBound, -10);
  EXPECT_EQ(read.extent, 0);

  // The panel's pattern: read, change the range and position, write back,
  // keep the page and other fields as read.
  info.lowerBound = 0;
  info.extent = 0;
  info.position = 0;
  // A page size set beforehand gives the later read and write back something to preserve.
  info.pageSize = 3;
  SetSliderInfo(s, info);
  SliderInfo panel{};
  panel.size = 32;
  // The mask is an input to the read and says which fields are wanted; 63 is the 0x3F used above.
  panel.mask = 63;
  GetSliderInfo(s, &panel);
  panel.lowerBound = 0;
  panel.extent = 255;
  panel.position = 128;
  SetSliderInfo(s, panel);
  EXPECT_EQ(SliderRefresh(s), 1);
  EXPECT_EQ(GetSliderPos(s), 128);
  EXPECT_EQ(slider->PageSize(), 3);
  EXPECT_EQ(slider->Maximum(), 255);
}

TEST_F(ControlsTest, EditSelectionNeverSplitsASurrogatePair) {
  Ref<EditBox> edit = MakeRef<EditBox>();
  edit->SetText(kText);
  EXPECT_EQ(edit->Caret(), 5u);  // after a program's SetText the caret is at the end
  // The arguments are anchor, then caret. Unit 4 falls inside the pair at 3 and 4, so the caret
  // moves back to 3.
  edit->SetSelection(0, 4);      // between the halves of U+1F600
  EXPECT_EQ(edit->Caret(), 3u);
  // 99 is cut to the text length of 5. The anchor may lie after the caret; the two are not
  // swapped.
  edit->SetSelection(99, 1);
  EXPECT_EQ(edit->Anchor(), 5u);
  EXPECT_EQ(edit->Caret(), 1u);
  // New text drops the old selection: anchor and caret both go to its end, at 2.
  edit->SetText(u"ab");
  EXPECT_EQ(edit->Anchor(), 2u);
  EXPECT_EQ(edit->Caret(), 2u);
}

TEST_F(ControlsTest, CheckBoxState) {
  Ref<Control> box = MakeRef<CheckBox>();
  EXPECT_EQ(GetCheck(box.Get()), 0);
  // Any nonzero value counts as checked but reads back as 1, not as the value passed.
  SetCheck(box.Get(), 5);
  EXPECT_EQ(GetCheck(box.Get()), 1);
  SetCheck(box.Get(), 0);
  EXPECT_EQ(GetCheck(box.Get()), 0);
}

}  // namespace
}  // namespace skin::test

namespace skin::test {
namespace {

TEST_F(ControlsTest, ControlsMadeAtRunTimeJoinATreeInTheLookOfATemplate) {
  const struct {
    int objectClass;
    ControlType type;
  } cases[] = {
      {ButtonObjectClass, ControlType::Button},   {CheckBoxObjectClass, ControlType::CheckBox},
      {SliderObjectClass, ControlType::Slider},   {EditObjectClass, ControlType::EditBox},
      {ComboObjectClass, ControlType::ComboBox},  {TextObjectClass, ControlType::TextView},
      {FrameObjectClass, ControlType::Frame},
  };
  Ref<Control> pane = MakeRef<Container>();
  Ref<Control> model = MakeRef<TextView>();
  model->Style().styleClass = "rowlabel";
  model->Style().extra.emplace_back("anchor", "top,right");
  for (const auto& c : cases) {
    Object* made = Tsi0CreateObj(c.objectClass);
    ASSERT_NE(made, nullptr) << c.objectClass;
    Control* control = As<Control>(made);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Type(), c.type);
    EXPECT_TRUE(control->Visible() && control->Enabled());
    // The creator receives one reference and must release it; joining the tree below adds another.
    EXPECT_EQ(made->RefCount(), 1);
    // The class number makes each name unique in the pane, so the lookup at the end of the loop
    // can find just this control.
    const std::string name = "more_" + std::to_string(c.objectClass);
    EXPECT_EQ(SetControlName(made, name.c_str()), 1);
    EXPECT_EQ(SetParentControl(made, pane.Get(), -1), 1);
    EXPECT_EQ(CopyControlStyle(made, model.Get()), 1);
    EXPECT_EQ(control->Style().styleClass, "rowlabel");
    ASSERT_NE(control->Style().Extra("anchor"), nullptr);
    EXPECT_EQ(*control->Style().Extra("anchor"), "top,right");
    // The tree holds it once its maker lets go.
    EXPECT_EQ(Tsi0Release(made), 1);
    EXPECT_EQ(FindControl(pane.Get(), name.c_str()), made);
  }
  // The name is built from the class number, so this lookup and the one for 259 also pin the
  // numeric values of the combo box and slider classes.
  auto* combo = As<ComboBox>(FindControl(pane.Get(), "more_261"));
  ASSERT_NE(combo, nullptr);
  ASSERT_NE(combo->EditPart(), nullptr);
  EXPECT_TRUE(combo->EditPart()->ReadOnly());
  const auto* slider = As<Slider>(FindControl(pane.Get(), "more_259"));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetOrientation(), Orientation::Horizontal);

  EXPECT_EQ(Tsi0CreateObj(264), nullptr);
  EXPECT_EQ(CopyControlStyle(pane.Get(), nullptr), 0);
  EXPECT_EQ(SetControlName(nullptr, "x"), 0);
  // A name that is too long is accepted and cut to the limit, not refused.
  EXPECT_EQ(SetControlName(pane.Get(), std::string(300, 'n').c_str()), 1);
  EXPECT_EQ(pane->Name().size(), ControlNameLimit);
}

}  // namespace
}  // namespace skin::test
