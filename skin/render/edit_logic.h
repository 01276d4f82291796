// Editing a one-line edit box: typing, deleting, moving the caret and the
// selection, and the clipboard. Read-only boxes take only the operations that
// do not change their text. Indexes are UTF-16 units and never split a
// surrogate pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class WindowService;
}

namespace skin {
class EditBox;
}

namespace skin::render {

// Most units a box without a limit of its own takes.
inline constexpr std::size_t EditTextLimit = 4096;

std::size_t EditCapacity(const EditBox& edit);

// Typed or pasted text: line breaks become one space each run, other
// control characters are dropped.
std::u16string CleanInput(std::u16string_view text);

// Replaces the selection with `text`, cut to what the box still takes.
// False (and nothing changed) for a read-only box.
bool InsertText(EditBox& edit, std::u16string_view text);
bool InsertCodePoint(EditBox& edit, std::uint32_t codePoint);
bool DeleteBackward(EditBox& edit);
bool DeleteForward(EditBox& edit);

std::size_t PreviousIndex(std::u16string_view text, std::size_t index);
std::size_t NextIndex(std::u16string_view text, std::size_t index);

enum class CaretMove : std::uint8_t { Backward, Forward, Start, End };
// Moves the caret; `extend` keeps the anchor (Shift). Without `extend` a
// backward or forward move over a selection collapses it to that side.
void MoveCaret(EditBox& edit, CaretMove move, bool extend);
void SelectAll(EditBox& edit);
std::u16string SelectedText(const EditBox& edit);

bool Copy(const EditBox& edit, platform::WindowService& service);
bool Cut(EditBox& edit, platform::WindowService& service);
bool Paste(EditBox& edit, platform::WindowService& service);

// Conversions between UTF-16 indexes and byte offsets of the UTF-8 form.
std::size_t Utf8OffsetOf(std::u16string_view text, std::size_t index);
std::size_t Utf16IndexOf(std::u16string_view text, std::size_t utf8Offset);

}  // namespace skin::render
