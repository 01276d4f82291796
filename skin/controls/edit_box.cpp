/*
 * Keeps the anchor and caret valid for the current text: SetSelection snaps both, and a text
 * change moves both to the end.
 */
#include "skin/controls/edit_box.h"

#include <algorithm>

#include "platform/text.h"

namespace skin {

EditBox::~EditBox() = default;

void EditBox::SetReadOnly(bool readOnly) {
  if (m_readOnly == readOnly) return;
  m_readOnly = readOnly;
  Invalidate();
}

std::size_t EditBox::Snap(std::size_t index) const {
  index = std::min(index, m_text.size());
  // With a text of one surrogate pair, index 1 falls back to 0, while 9 is first cut to 2.
  return platform::SplitsPair(m_text, index) ? index - 1 : index;
}

void EditBox::SetSelection(std::size_t anchor, std::size_t caret) {
  anchor = Snap(anchor);
  caret = Snap(caret);
  if (anchor == m_anchor && caret == m_caret) return;
  m_anchor = anchor;
  m_caret = caret;
  Invalidate();
}

void EditBox::OnTextChanged() {
  // The old positions may lie beyond a shorter text, so they are not kept.
  m_caret = m_text.size();
  m_anchor = m_caret;
  m_scrollX = 0;
}

void EditBox::ApplyLayoutAttributes(const LayoutAttributes& attributes) {
  m_readOnly = attributes.Flag("readOnly", false);
  m_maxLength = static_cast<std::size_t>(
      attributes.Int("maxLength", 0, 0, static_cast<std::int32_t>(LayoutTextLimit)));
}

}  // namespace skin
