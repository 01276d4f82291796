// Check boxes: a rounded square (accent filled with a tick when checked)
// at the start of the line, and the caption after it.
#include <cairo.h>

#include "skin/controls/check_box.h"
#include "skin/render/paint_context.h"

namespace skin::render {

void PaintCheckBox(PaintContext& ctx, const Control& control, const platform::Rect& r,
                   const Look& look) {
  cairo_t* cr = ctx.cr;
  const auto* box = As<CheckBox>(&control);
  // A control that is not a CheckBox is drawn as an unchecked one.
  const bool checked = box != nullptr && box->Checked();
  const int size = theme::CheckBoxSize;
  const std::int32_t top = r.top + (r.Height() - size) / 2;
  // The square sits at the reading start, which is the right edge in a right-to-left window, one
  // pixel in from it.
  const std::int32_t left = ctx.rightToLeft ? r.right - size - 1 : r.left + 1;
  const platform::Rect square{left, top, left + size, top + size};

  if (checked) {
    theme::Colour fill = theme::Accent;
    // Disabled comes first, then pressed, then hover, so a disabled box does not react to the
    // pointer.
    if (!look.enabled) {
      fill = theme::AccentDisabled;
    } else if (look.pressed) {
      fill = theme::AccentPressed;
    } else if (look.hover) {
      fill = theme::AccentHover;
    }
    FillRounded(cr, square, 3.5, fill);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The tick's points are fixed offsets from the square's corner, spanning 4 to 12 across and 5
    // to 11.5 down. They do not follow CheckBoxSize, so a new size needs new points. The tick is
    // not mirrored from right to left.
    cairo_move_to(cr, left + 4.0, top + 8.5);
    cairo_line_to(cr, left + 7.0, top + 11.5);
    cairo_line_to(cr, left + 12.0, top + 5.0);
    cairo_stroke(cr);
    // Cap and join go back to cairo's defaults, as later drawing uses the same context.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  } else {
    theme::Colour fill = theme::ControlFill;
    // The resting border already uses the hover shade, so hover and press have to switch to the
    // accent colour to be seen.
    theme::Colour border = theme::ControlBorderHover;
    if (!look.enabled) {
      fill = theme::ControlDisabled;
      border = theme::ControlBorderDisabled;
    } else if (look.pressed) {
      fill = theme::ControlPressed;
      border = theme::Accent;
    } else if (look.hover) {
      border = theme::Accent;
    }
    FillRounded(cr, square, 3.5, fill);
    // Hover also thickens the border; the enabled test is repeated here because the width is
    // chosen apart from the colours.
    StrokeRounded(cr, square, 3.5, border, look.hover && look.enabled ? 1.5 : 1.0);
  }

  if (!control.Text().empty()) {
    const int gap = size + theme::CheckBoxGap;
    // The caption gets the whole row minus the square and its gap, cut from the side where the
    // square was placed.
    const platform::Rect text = ctx.rightToLeft
                                    ? platform::Rect{r.left, r.top, r.right - gap, r.bottom}
                                    : platform::Rect{r.left + gap, r.top, r.right, r.bottom};
    TextParams params;
    params.style = StyleFor(control, theme::FontPixels, FontWeight::Normal);
    params.width = std::max(0, text.Width());
    // Start is the fallback, so a caption without its own alignment stays next to the square in
    // both reading directions.
    params.align = AbsoluteAlign(control.Style().align, TextAlign::Start, ctx.rightToLeft);
    PangoLayout* layout = ctx.text->Layout(&control, 0, control.Text(), params);
    TextRenderer::Draw(cr, layout, text, params.align, VAlign::Middle,
                       TextColourFor(control, theme::Text, look.enabled));
  }
}

}  // namespace skin::render
