// A combo box: a list of items with hints, one selected or none, and its
// edit part, the child control "cedt", which shows the selected item.
#pragma once

#include <string>
#include <vector>

#include "skin/control.h"
#include "skin/controls/edit_box.h"

namespace skin {

struct ComboItem {
  std::u16string text;
  std::u16string hint;
  int textId = -1;  // resource text still to apply
  int hintId = -1;
};

inline constexpr char ComboEditPartName[] = "cedt";

class ComboBox : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::ComboBox;
  }

  ComboBox();

  int Count() const { return static_cast<int>(m_items.size()); }
  const std::vector<ComboItem>& Items() const { return m_items; }
  const std::u16string* ItemText(int index) const;
  // Inserts at `index`; -1 or Count() appends. False for other indexes.
  bool AddItem(int index, std::u16string text);
  // Removing the selected item leaves none selected; one before it keeps
  // the same item selected.
  bool DeleteItem(int index);
  void Reset();

  int Selection() const { return m_selection; }
  // -1 clears the selection; an index out of range clears it and fails.
  bool SetSelection(int index);
  // First item after `start` (-1: from the first) whose text equals `text`
  // ignoring case, wrapping round to the start; -1 when none.
  int FindExact(int start, std::u16string_view text) const;
  bool SetItemHint(int index, std::u16string hint);
  bool ItemHintsEnabled() const { return m_itemHints; }
  void SetItemHintsEnabled(bool enabled) { m_itemHints = enabled; }

  // The list's state for the renderer.
  bool DroppedDown() const { return m_dropped; }
  void SetDroppedDown(bool dropped);
  // The item under the pointer or keyboard in the open list, or -1.
  int HotItem() const { return m_hot; }
  void SetHotItem(int index);

  EditBox* EditPart() const { return m_edit; }

  void SetRect(const platform::Rect& rect) override;
  bool AcceptLayoutElement(std::string_view tag, const LayoutAttributes& attributes) override;
  void AdoptLayoutChild(Ref<Control> child) override;

 protected:
  ~ComboBox() override;
  void ResolveOwnResources(const ResourceResolver& resolver) override;

 private:
  void ShowSelectionInEditPart();
  void PlaceEditPart();

  std::vector<ComboItem> m_items;
  int m_selection = -1;
  int m_hot = -1;
  bool m_itemHints = false;
  bool m_dropped = false;
  EditBox* m_edit = nullptr;  // a child; the children hold the reference
  bool m_editFromLayout = false;
};

}  // namespace skin
