// Editing operations on a one-line edit box, without any drawing.
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/controls/edit_box.h"
#include "skin/render/edit_logic.h"

namespace skin::render {
namespace {

// Builds a box in a given state. The text goes in before the selection because anchor and caret
// are indices into it. A maxLength of 0 means no limit.
Ref<EditBox> Box(std::u16string text, std::size_t anchor, std::size_t caret,
                 bool readOnly = false, std::size_t maxLength = 0) {
  Ref<EditBox> edit = MakeRef<EditBox>();
  edit->SetText(std::move(text));
  edit->SetSelection(anchor, caret);
  edit->SetReadOnly(readOnly);
  edit->SetMaxLength(maxLength);
  return edit;
}

TEST(EditLogicTest, TypingReplacesTheSelectionWithinTheLimit) {
  struct Case {
    std::u16string text;
    std::size_t anchor;
    std::size_t caret;
    std::size_t maxLength;
    std::u16string typed;
    std::u16string result;
    std::size_t caretAfter;
  };
  // The selection is removed before the limit is applied: replacing all of "abc" under a limit of
  // 2 leaves room for "xy". With "abc" and a limit of 4 only the "d" of "def" fits. An anchor
  // behind the caret or ahead of it marks the same range. In the last case the typed CR LF becomes
  // one space, the tab another, and the control character is dropped, while the line feed already
  // in the box stays.
  const Case cases[] = {
      {u"", 0, 0, 0, u"a", u"a", 1},
      {u"abc", 1, 1, 0, u"X", u"aXbc", 2},
      {u"abcd", 1, 3, 0, u"X", u"aXd", 2},
      {u"abcd", 3, 1, 0, u"XY", u"aXYd", 3},
      {u"abc", 3, 3, 4, u"def", u"abcd", 4},
      {u"abc", 0, 3, 2, u"xyz", u"xy", 2},
      // A surrogate pair that would not fit whole is left out.
      {u"ab", 2, 2, 3, u"\U0001F600", u"ab", 2},
      {u"a\nb", 0, 0, 0, u"x\r\ny\tz\x01", u"x y za\nb", 5},
  };
  for (const Case& c : cases) {
    Ref<EditBox> edit = Box(c.text, c.anchor, c.caret, false, c.maxLength);
    InsertText(*edit, c.typed);
    EXPECT_EQ(edit->Text(), c.result);
    EXPECT_EQ(edit->Caret(), c.caretAfter);
    EXPECT_FALSE(edit->HasSelection());
  }
}

TEST(EditLogicTest, DeletingTakesWholeSurrogatePairsAndTheSelection) {
  struct Case {
    std::u16string text;
    std::size_t anchor;
    std::size_t caret;
    bool forward;
    std::u16string result;
    std::size_t caretAfter;
  };
  // In "a", emoji, "b" the pair fills indices 1 and 2, so deleting backward from 3 or forward from
  // 1 removes both units and leaves the caret at 1. At either end of the text nothing happens.
  // With a selection, both directions remove just the selection.
  const Case cases[] = {
      {u"abc", 2, 2, false, u"ac", 1},
      {u"abc", 0, 0, false, u"abc", 0},
      {u"abc", 1, 1, true, u"ac", 1},
      {u"abc", 3, 3, true, u"abc", 3},
      {u"a\U0001F600b", 3, 3, false, u"ab", 1},
      {u"a\U0001F600b", 1, 1, true, u"ab", 1},
      {u"abcd", 1, 3, false, u"ad", 1},
      {u"abcd", 3, 1, true, u"ad", 1},
  };
  for (const Case& c : cases) {
    Ref<EditBox> edit = Box(c.text, c.anchor, c.caret);
    if (c.forward) {
      DeleteForward(*edit);
    } else {
      DeleteBackward(*edit);
    }
    EXPECT_EQ(edit->Text(), c.result);
    EXPECT_EQ(edit->Caret(), c.caretAfter);
  }
}

TEST(EditLogicTest, CaretMovesOverPairsAndShiftExtendsTheSelection) {
  Ref<EditBox> edit = Box(u"a\U0001F600b", 0, 0);
  MoveCaret(*edit, CaretMove::Forward, false);
  EXPECT_EQ(edit->Caret(), 1u);
  // The step goes from 1 to 3, as index 2 would split the pair. Shift leaves the anchor at 1.
  MoveCaret(*edit, CaretMove::Forward, true);
  EXPECT_EQ(edit->Caret(), 3u);
  EXPECT_EQ(edit->Anchor(), 1u);
  EXPECT_EQ(SelectedText(*edit), u"\U0001F600");
  MoveCaret(*edit, CaretMove::Backward, false);  // collapses to the selection's start
  EXPECT_EQ(edit->Caret(), 1u);
  EXPECT_FALSE(edit->HasSelection());
  MoveCaret(*edit, CaretMove::End, true);
  EXPECT_EQ(SelectedText(*edit), u"\U0001F600b");
  MoveCaret(*edit, CaretMove::Start, false);
  EXPECT_EQ(edit->Caret(), 0u);
}

TEST(EditLogicTest, ReadOnlyBoxesCopyButNeverChange) {
  platform::fake::FakePlatform fake;
  // The whole text is selected, so each refused call would have had something to change.
  Ref<EditBox> edit = Box(u"value", 0, 5, true);
  EXPECT_FALSE(InsertText(*edit, u"x"));
  EXPECT_FALSE(DeleteBackward(*edit));
  EXPECT_FALSE(DeleteForward(*edit));
  EXPECT_FALSE(Cut(*edit, fake.window));
  fake.window.SetClipboardText(u"pasted");
  EXPECT_FALSE(Paste(*edit, fake.window));
  EXPECT_EQ(edit->Text(), u"value");
  EXPECT_TRUE(Copy(*edit, fake.window));
  EXPECT_EQ(fake.window.GetClipboardText(), u"value");
}

TEST(EditLogicTest, ClipboardCutAndPasteGoThroughThePlatform) {
  platform::fake::FakePlatform fake;
  Ref<EditBox> edit = Box(u"hello world", 0, 5);
  EXPECT_TRUE(Cut(*edit, fake.window));
  EXPECT_EQ(fake.window.GetClipboardText(), u"hello");
  EXPECT_EQ(edit->Text(), u" world");
  // Cutting leaves the caret at the start, so it is moved to make the paste append.
  MoveCaret(*edit, CaretMove::End, false);
  EXPECT_TRUE(Paste(*edit, fake.window));
  EXPECT_EQ(edit->Text(), u" worldhello");
}

TEST(EditLogicTest, Utf8OffsetsMatchTheConvertedText) {
  // The characters take 1, 2, 3, 4 and 1 bytes in UTF-8, so the indices 0, 1, 2, 3, 5 and 6 map to
  // the offsets 0, 1, 3, 6, 10 and 11.
  const std::u16string text = u"aé€\U0001F600z";
  const std::string utf8 = platform::Utf16ToUtf8(text);
  for (std::size_t index = 0; index <= text.size(); index = NextIndex(text, index)) {
    const std::size_t offset = Utf8OffsetOf(text, index);
    EXPECT_EQ(offset, platform::Utf16ToUtf8(text.substr(0, index)).size());
    EXPECT_EQ(Utf16IndexOf(text, offset), index);
    // The end index is checked as well, but no step beyond it is asked for.
    if (index == text.size()) break;
  }
  EXPECT_EQ(Utf8OffsetOf(text, text.size()), utf8.size());
}

}  // namespace
}  // namespace skin::render
