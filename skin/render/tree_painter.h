// Draws a window: the control tree back to front, clipped to what needs
// drawing, then the overlays.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/types.h"
#include "skin/control.h"
#include "skin/render/paint_context.h"

namespace skin::render {

// Visible rectangles of the controls as last drawn, so that a control that
// moves or hides also clears where it was.
using DrawnRects = std::unordered_map<const Control*, platform::Rect>;

void PaintWindow(PaintContext& ctx, Control& root, const std::vector<platform::Rect>& dirty,
                 DrawnRects* drawn);

// The look of one control from the interaction state.
Look LookOf(const Control& control, const Interaction& ui);

}  // namespace skin::render
