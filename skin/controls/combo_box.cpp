/*
 * Keeps the item list, the selected and hot indexes and the edit part in step. Whenever the
 * selection or the item texts change, ShowSelectionInEditPart copies the selected text, or an
 * empty one, into the edit part. That part is an ordinary child reached through a plain pointer:
 * the constructor makes one, and AdoptLayoutChild may swap in another from the layout. Item texts
 * start as literals, and ResolveOwnResources replaces them by id.
 */
#include "skin/controls/combo_box.h"

#include <algorithm>

#include "platform/text.h"
#include "skin/resource_resolver.h"

namespace skin {

ComboBox::ComboBox() : Control(ControlType::ComboBox) {
  Ref<EditBox> edit = MakeRef<EditBox>();
  edit->SetName(ComboEditPartName);
  edit->SetReadOnly(true);
  m_edit = edit.Get();
  // The local reference keeps the edit box alive until the child list takes its own; m_edit is
  // then valid as long as the box stays a child.
  m_edit->SetParent(this, -1);
}

ComboBox::~ComboBox() = default;

const std::u16string* ComboBox::ItemText(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &m_items[static_cast<std::size_t>(index)].text;
}

bool ComboBox::AddItem(int index, std::u16string text) {
  if (index == -1) index = Count();
  if (index < 0 || index > Count()) return false;
  ComboItem item;
  item.text = std::move(text);
  m_items.insert(m_items.begin() + index, std::move(item));
  // Keeps the same item selected: with selection 2, inserting at 1 or 2 makes it 3, and inserting
  // at 3 leaves it. A selection of -1 never matches, as the index is at least 0 here.
  if (m_selection >= index) ++m_selection;
  if (m_hot >= index) ++m_hot;
  Invalidate();
  return true;
}

bool ComboBox::DeleteItem(int index) {
  if (index < 0 || index >= Count()) return false;
  m_items.erase(m_items.begin() + index);
  if (m_selection == index) {
    m_selection = -1;
    ShowSelectionInEditPart();
  } else if (m_selection > index) {
    --m_selection;
  }
  if (m_hot >= Count()) m_hot = -1;
  Invalidate();
  return true;
}

void ComboBox::Reset() {
  m_items.clear();
  // Cleared before the edit part is refreshed, so that ItemText returns null and the part goes
  // blank.
  m_selection = -1;
  m_hot = -1;
  ShowSelectionInEditPart();
  Invalidate();
}

bool ComboBox::SetSelection(int index) {
  const bool valid = index >= -1 && index < Count();
  // With three items, index 5 clears the selection and returns false, while -1 clears it and
  // returns true.
  const int selection = valid ? index : -1;
  if (selection != m_selection) {
    m_selection = selection;
    ShowSelectionInEditPart();
    Invalidate();
  }
  return valid;
}

int ComboBox::FindExact(int start, std::u16string_view text) const {
  const int count = Count();
  if (count == 0) return -1;
  // With four items and start 2 the order is 3, 0, 1, 2, so the start item is tested last; start 3
  // wraps to 0.
  const int first = (start < 0 || start >= count - 1) ? 0 : start + 1;
  for (int step = 0; step < count; ++step) {
    const int index = (first + step) % count;
    if (platform::EqualsNoCase(m_items[static_cast<std::size_t>(index)].text, text)) return index;
  }
  return -1;
}

bool ComboBox::SetItemHint(int index, std::u16string hint) {
  if (index < 0 || index >= Count()) return false;
  ComboItem& item = m_items[static_cast<std::size_t>(index)];
  item.hint = std::move(hint);
  // Dropping the id stops ResolveOwnResources from replacing this hint.
  item.hintId = -1;
  return true;
}

void ComboBox::SetDroppedDown(bool dropped) {
  if (m_dropped == dropped) return;
  m_dropped = dropped;
  m_hot = dropped ? m_selection : -1;
  Invalidate();
}

void ComboBox::SetHotItem(int index) {
  const int hot = (index >= 0 && index < Count()) ? index : -1;
  if (hot == m_hot) return;
  m_hot = hot;
  Invalidate();
}

void ComboBox::ShowSelectionInEditPart() {
  if (m_edit == nullptr) return;
  const std::u16string* text = ItemText(m_selection);
  m_edit->SetText(text != nullptr ? *text : std::u16string());
}

void ComboBox::PlaceEditPart() {
  // An edit part from the layout keeps the rectangle it was given there.
  if (m_edit == nullptr || m_editFromLayout) return;
  // The drop button is a square at the end of the box.
  const std::int32_t width = std::max(0, Rect().Width() - Rect().Height());
  // Relative to the combo: a box of 200 by 24 leaves 176 for the text, and one narrower than its
  // height leaves 0.
  m_edit->SetRect({0, 0, width, Rect().Height()});
}

void ComboBox::SetRect(const platform::Rect& rect) {
  // Runs first because PlaceEditPart reads the stored, normalised rectangle.
  Control::SetRect(rect);
  PlaceEditPart();
}

bool ComboBox::AcceptLayoutElement(std::string_view tag, const LayoutAttributes& attributes) {
  if (tag != "item") return false;
  ComboItem item;
  const TextRef text = attributes.Text("text", "textId");
  item.text = text.literal;
  item.textId = text.id;
  const TextRef hint = attributes.Text("hint", "hintId");
  item.hint = hint.literal;
  item.hintId = hint.id;
  m_items.push_back(std::move(item));
  if (attributes.Flag("selected", false)) {
    // The item is already in the list, so Count() - 1 is its index; if several are marked, the
    // last one wins.
    m_selection = Count() - 1;
    ShowSelectionInEditPart();
  }
  return true;
}

void ComboBox::AdoptLayoutChild(Ref<Control> child) {
  // A layout may give the edit part its own rectangle and style.
  if (child->Name() == ComboEditPartName && child->Type() == ControlType::EditBox) {
    // Drops the child list's reference to the old part, which may destroy it, so m_edit is
    // replaced at once.
    if (m_edit != nullptr) m_edit->SetParent(nullptr, -1);
    m_edit = static_cast<EditBox*>(child.Get());
    m_editFromLayout = true;
    m_edit->SetParent(this, 0);
    ShowSelectionInEditPart();
    return;
  }
  Control::AdoptLayoutChild(std::move(child));
}

void ComboBox::ResolveOwnResources(const ResourceResolver& resolver) {
  Control::ResolveOwnResources(resolver);
  for (ComboItem& item : m_items) {
    if (item.textId >= 0) resolver.FindText(item.textId, &item.text);
    if (item.hintId >= 0) resolver.FindText(item.hintId, &item.hint);
  }
  // Needed even when the selection index is unchanged, because its text may have been replaced.
  ShowSelectionInEditPart();
}

}  // namespace skin
