// Combo boxes: a field with a chevron at its end; the edit part inside
// draws the selected text. The open list is an overlay (paint_overlays.cpp).
#include <cairo.h>

#include "skin/controls/combo_box.h"
#include "skin/render/paint_context.h"

namespace skin::render {

void PaintComboBox(PaintContext& ctx, const Control& control, const platform::Rect& r,
                   const Look& look) {
  const auto* combo = As<ComboBox>(&control);
  if (combo == nullptr) return;
  cairo_t* cr = ctx.cr;
  const bool open = ctx.ui->popup.combo.Get() == combo;
  const auto [fill, border] = ControlBoxColours(look);
  FillRounded(cr, r, theme::CornerRadius, fill);
  if (open && look.enabled) {
    StrokeRounded(cr, r, theme::CornerRadius, theme::Accent, 2.0);
  } else {
    StrokeRounded(cr, r, theme::CornerRadius, border);
  }

  const int side = r.Height();
  const double cx = ctx.rightToLeft ? r.left + side / 2.0 : r.right - side / 2.0;
  const double cy = (r.top + r.bottom) / 2.0;
  SetColour(cr, look.enabled ? theme::TextSecondary : theme::TextDisabled);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  const double flip = open ? -1.0 : 1.0;
  cairo_move_to(cr, cx - 4.5, cy - 2.0 * flip);
  cairo_line_to(cr, cx, cy + 2.5 * flip);
  cairo_line_to(cr, cx + 4.5, cy - 2.0 * flip);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
}

}  // namespace skin::render
