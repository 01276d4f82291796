// Scroll panes: their background, and a slim vertical bar over the content
// when it is taller than the viewport.
#include <cairo.h>

#include "skin/controls/scroll_pane.h"
#include "skin/render/geometry.h"
#include "skin/render/paint_context.h"

namespace skin::render {

void PaintScrollPaneBackground(PaintContext& ctx, const Control& pane, const platform::Rect& r,
                               const Look&) {
  if (HasClass(pane, "card")) {
    FillRounded(ctx.cr, r, theme::CardRadius, theme::Panel);
  } else if (const auto& background = pane.Style().backgroundColour) {
    FillRect(ctx.cr, r, theme::Argb(*background));
  }
}

void PaintScrollBar(PaintContext& ctx, const Control& control, const platform::Rect& r) {
  cairo_t* cr = ctx.cr;
  if (HasClass(control, "card")) {
    // The border goes over the content so that scrolled rows look cut by it.
    StrokeRounded(cr, r, theme::CardRadius, theme::PanelBorder);
  }
  const auto* pane = As<ScrollPane>(&control);
  if (pane == nullptr) return;
  const ScrollBarGeometry bar = VerticalScrollBar(*pane, r, ctx.rightToLeft);
  if (!bar.present) return;
  const bool hot = ctx.ui->hoverBar.Get() == pane || ctx.ui->bar.pane.Get() == pane;
  const double radius = theme::ScrollBarWidth / 2.0;
  if (hot) FillRounded(cr, bar.track, radius, theme::Rgb(0x000000, 0.05));
  FillRounded(cr, bar.thumb, radius, hot ? theme::ScrollThumbHover : theme::ScrollThumb);
}

}  // namespace skin::render
