// Keeps controls in place when their parent changes size: the layout's
// "anchor" attribute names the parent's edges a control keeps its distance
// to ("left,top,right,bottom"); a control without one stays at the top left,
// unless it filled its parent, which it then keeps filling.
#pragma once

#include "platform/types.h"

namespace skin {
class Control;
}

namespace skin::render {

struct Anchors {
  bool left = true;
  bool top = true;
  bool right = false;
  bool bottom = false;
};

Anchors AnchorsOf(const Control& control, platform::Size parentBefore);

// Moves and sizes the children of `parent`, whose size went from `before`
// to `after`, and so on down the tree.
void ApplyAnchors(Control& parent, platform::Size before, platform::Size after);

}  // namespace skin::render
