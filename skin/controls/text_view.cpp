/*
 * Reads word wrapping from the layout's "wrap" attribute, off by default.
 */
#include "skin/controls/text_view.h"

namespace skin {

TextView::~TextView() = default;

void TextView::ApplyLayoutAttributes(const LayoutAttributes& attributes) {
  m_wordWrap = attributes.Flag("wrap", false);
}

}  // namespace skin
