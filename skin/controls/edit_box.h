// A one-line text field, editable or read-only, with its selection and
// caret for the renderer.
#pragma once

#include "skin/control.h"

namespace skin {

class EditBox : public Control {
 public:
  static bool IsKindOf(const Object& object) {
    return Control::IsKindOf(object) &&
           static_cast<const Control&>(object).Type() == ControlType::EditBox;
  }

  EditBox() : Control(ControlType::EditBox) {}

  bool HasText() const override { return true; }

  bool ReadOnly() const { return m_readOnly; }
  void SetReadOnly(bool readOnly);
  // Most UTF-16 units the user may type; 0 is no limit of its own.
  std::size_t MaxLength() const { return m_maxLength; }
  void SetMaxLength(std::size_t units) { m_maxLength = units; }

  // The selection runs from the anchor to the caret, in UTF-16 units; both
  // stay inside the text and never between the halves of a surrogate pair.
  std::size_t Anchor() const { return m_anchor; }
  std::size_t Caret() const { return m_caret; }
  void SetSelection(std::size_t anchor, std::size_t caret);
  bool HasSelection() const { return m_anchor != m_caret; }
  // Horizontal scroll of the text in pixels, kept by the renderer.
  std::int32_t ScrollX() const { return m_scrollX; }
  void SetScrollX(std::int32_t x) { m_scrollX = x; }

  void ApplyLayoutAttributes(const LayoutAttributes& attributes) override;

 protected:
  ~EditBox() override;
  void OnTextChanged() override;

 private:
  std::size_t Snap(std::size_t index) const;

  bool m_readOnly = false;
  std::size_t m_maxLength = 0;
  std::size_t m_anchor = 0;
  std::size_t m_caret = 0;
  std::int32_t m_scrollX = 0;
};

}  // namespace skin
