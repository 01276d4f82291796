/*
 * Carries out editing commands on an edit box's text and selection. Each change of text ends in
 * Replace, which stores the new text and collapses the selection behind it; typed and pasted text
 * gets there through InsertText, which cleans it and cuts it to the room left. The selection is an
 * anchor and a caret in either order, so ranges are read through SelectionStart and SelectionEnd.
 */
#include "skin/render/edit_logic.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/window.h"
#include "skin/controls/edit_box.h"

namespace skin::render {

namespace {

// Selecting backwards puts the caret before the anchor: anchor 7 and caret 3 give the range 3 to
// 7.
std::size_t SelectionStart(const EditBox& edit) { return std::min(edit.Anchor(), edit.Caret()); }
std::size_t SelectionEnd(const EditBox& edit) { return std::max(edit.Anchor(), edit.Caret()); }

// Needs from <= to, both within the text. The text is set first because the caret counts in the
// new text: putting two units in place of 2..5 leaves it at 4.
void Replace(EditBox& edit, std::size_t from, std::size_t to, std::u16string_view with) {
  std::u16string text = edit.Text();
  text.replace(from, to - from, with);
  edit.SetText(std::move(text));
  const std::size_t caret = from + with.size();
  edit.SetSelection(caret, caret);
}

}  // namespace

std::size_t EditCapacity(const EditBox& edit) {
  // Zero means the box sets no limit; a limit above EditTextLimit is lowered to it.
  const std::size_t own = edit.MaxLength();
  return own == 0 ? EditTextLimit : std::min(own, EditTextLimit);
}

std::u16string CleanInput(std::u16string_view text) {
  std::u16string clean;
  clean.reserve(text.size());
  // Stays set through a run of breaks, so "a\r\n\nb" becomes "a b"; tabs are not joined and give
  // one space each.
  bool inBreak = false;
  for (const char16_t c : text) {
    if (c == u'\r' || c == u'\n') {
      if (!inBreak) clean.push_back(u' ');
      inBreak = true;
      continue;
    }
    inBreak = false;
    if (c == u'\t') {
      clean.push_back(u' ');
    } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
      clean.push_back(c);
    }
  }
  return clean;
}

bool InsertText(EditBox& edit, std::u16string_view typed) {
  if (edit.ReadOnly()) return false;
  const std::u16string clean = CleanInput(typed);
  const std::size_t from = SelectionStart(edit);
  const std::size_t to = SelectionEnd(edit);
  // Selected units are about to go and count as room: with a capacity of 10, 8 units of text and 3
  // selected, 5 are kept and 5 more fit.
  const std::size_t kept = edit.Text().size() - (to - from);
  // Text already over the capacity would make the unsigned difference wrap to a huge number.
  const std::size_t room = EditCapacity(edit) > kept ? EditCapacity(edit) - kept : 0;
  const std::u16string_view fitting(clean.data(), platform::FitUnits(clean, room));
  // With a selection, an empty insertion still goes on and removes it.
  if (fitting.empty() && from == to) return false;
  Replace(edit, from, to, fitting);
  return true;
}

bool InsertCodePoint(EditBox& edit, std::uint32_t codePoint) {
  // Stops tab and line break characters here, since CleanInput would turn them into spaces.
  if (codePoint < 0x20 || codePoint == 0x7F) return false;
  const std::u16string units = platform::CodePointToUtf16(codePoint);
  return !units.empty() && InsertText(edit, units);
}

std::size_t PreviousIndex(std::u16string_view text, std::size_t index) {
  index = std::min(index, text.size());
  if (index == 0) return 0;
  --index;
  // With a pair in units 1 and 2, a step back from 3 lands on 2, inside the pair, and goes on to
  // 1.
  return platform::SplitsPair(text, index) ? index - 1 : index;
}

std::size_t NextIndex(std::u16string_view text, std::size_t index) {
  if (index >= text.size()) return text.size();
  ++index;
  // The mirror case: from 1 the step lands on 2 and goes on to 3.
  return platform::SplitsPair(text, index) ? index + 1 : index;
}

bool DeleteBackward(EditBox& edit) {
  if (edit.ReadOnly()) return false;
  if (edit.HasSelection()) {
    Replace(edit, SelectionStart(edit), SelectionEnd(edit), {});
    return true;
  }
  const std::size_t caret = edit.Caret();
  if (caret == 0) return false;
  Replace(edit, PreviousIndex(edit.Text(), caret), caret, {});
  return true;
}

bool DeleteForward(EditBox& edit) {
  if (edit.ReadOnly()) return false;
  if (edit.HasSelection()) {
    Replace(edit, SelectionStart(edit), SelectionEnd(edit), {});
    return true;
  }
  const std::size_t caret = edit.Caret();
  if (caret >= edit.Text().size()) return false;
  Replace(edit, caret, NextIndex(edit.Text(), caret), {});
  return true;
}

void MoveCaret(EditBox& edit, CaretMove move, bool extend) {
  const std::u16string& text = edit.Text();
  std::size_t caret = edit.Caret();
  // The collapse is the whole move: with 2..5 selected, Backward ends at 2, not 1.
  if (!extend && edit.HasSelection() &&
      (move == CaretMove::Backward || move == CaretMove::Forward)) {
    caret = move == CaretMove::Backward ? SelectionStart(edit) : SelectionEnd(edit);
    edit.SetSelection(caret, caret);
    return;
  }
  switch (move) {
    case CaretMove::Backward:
      caret = PreviousIndex(text, caret);
      break;
    case CaretMove::Forward:
      caret = NextIndex(text, caret);
      break;
    case CaretMove::Start:
      caret = 0;
      break;
    case CaretMove::End:
      caret = text.size();
      break;
  }
  // An anchor equal to the caret leaves nothing selected.
  edit.SetSelection(extend ? edit.Anchor() : caret, caret);
}

void SelectAll(EditBox& edit) { edit.SetSelection(0, edit.Text().size()); }

std::u16string SelectedText(const EditBox& edit) {
  const std::size_t from = SelectionStart(edit);
  const std::size_t to = SelectionEnd(edit);
  return edit.Text().substr(from, to - from);
}

bool Copy(const EditBox& edit, platform::WindowService& service) {
  if (!edit.HasSelection()) return false;
  return service.SetClipboardText(SelectedText(edit));
}

bool Cut(EditBox& edit, platform::WindowService& service) {
  if (edit.ReadOnly() || !edit.HasSelection()) return false;
  // The text is removed only after the clipboard took it, so a failed write loses nothing.
  if (!service.SetClipboardText(SelectedText(edit))) return false;
  Replace(edit, SelectionStart(edit), SelectionEnd(edit), {});
  return true;
}

bool Paste(EditBox& edit, platform::WindowService& service) {
  if (edit.ReadOnly()) return false;
  const std::u16string text = service.GetClipboardText();
  if (text.empty()) return false;
  return InsertText(edit, text);
}

std::size_t Utf8OffsetOf(std::u16string_view text, std::size_t index) {
  index = std::min(index, text.size());
  // An index inside a pair counts the whole pair.
  if (platform::SplitsPair(text, index)) ++index;
  return platform::Utf8Size(text.substr(0, index));
}

std::size_t Utf16IndexOf(std::u16string_view text, std::size_t utf8Offset) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  // Whole characters are stepped over, so an offset inside one rounds up to its end, and one past
  // the text gives its size.
  while (i < text.size() && bytes < utf8Offset) {
    const std::size_t next = NextIndex(text, i);
    bytes += platform::Utf8Size(text.substr(i, next - i));
    i = next;
  }
  return i;
}

}  // namespace skin::render
