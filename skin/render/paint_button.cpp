// Push buttons: plain, primary (accent filled) and the title bar's flat
// buttons with a drawn glyph.
#include <cairo.h>

#include "skin/render/paint_context.h"

namespace skin::render {

namespace {

// Draws the named glyph with strokes around the centre of the rectangle, at a fixed size whatever
// the button's. A name not listed adds no path, so nothing is stroked.
void PaintGlyph(cairo_t* cr, const std::string& glyph, const platform::Rect& r, bool maximised,
                const theme::Colour& colour) {
  const double cx = (r.left + r.right) / 2.0;
  const double cy = (r.top + r.bottom) / 2.0;
  const double s = 5;
  SetColour(cr, colour);
  cairo_set_line_width(cr, 1.2);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  if (glyph == "close") {
    cairo_move_to(cr, cx - s, cy - s);
    cairo_line_to(cr, cx + s, cy + s);
    cairo_move_to(cr, cx + s, cy - s);
    cairo_line_to(cr, cx - s, cy + s);
  } else if (glyph == "minimize") {
    cairo_move_to(cr, cx - s, cy + 0.5);
    // With a whole cy, the half pixel centres the line on one pixel row instead of spreading it
    // evenly over two.
    cairo_line_to(cr, cx + s, cy + 0.5);
  } else if (glyph == "maximize" && maximised) {
    // Two overlapping frames: the window would be restored.
    cairo_rectangle(cr, cx - s + 0.5, cy - s + 2.5, 2 * s - 2, 2 * s - 2);
    // Draws only the part of the back frame that shows: it starts on the front frame's top edge,
    // at cy - 2.5, and ends on its right edge, at cx + 3.5.
    cairo_move_to(cr, cx - s + 2.5, cy - s + 2.5);
    cairo_line_to(cr, cx - s + 2.5, cy - s + 0.5);
    cairo_line_to(cr, cx + s + 0.5, cy - s + 0.5);
    cairo_line_to(cr, cx + s + 0.5, cy + s - 1.5);
    cairo_line_to(cr, cx + s - 1.5, cy + s - 1.5);
  } else if (glyph == "maximize") {
    cairo_rectangle(cr, cx - s + 0.5, cy - s + 0.5, 2 * s, 2 * s);
  }
  cairo_stroke(cr);
  // The cairo context is shared with what is drawn next, so the default cap is put back.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

}  // namespace

void PaintButton(PaintContext& ctx, const Control& button, const platform::Rect& r,
                 const Look& look) {
  cairo_t* cr = ctx.cr;
  const bool titleButton = HasClass(button, "titlebutton");
  const bool close = HasClass(button, "close");
  const bool primary = HasClass(button, "primary");
  theme::Colour text = theme::Text;

  if (titleButton) {
    // A title button has no box at rest or when disabled; only its glyph and caption are drawn
    // then.
    if (look.enabled && (look.pressed || look.hover)) {
      const theme::Colour fill = close ? (look.pressed ? theme::ClosePressed : theme::CloseHover)
                                       : (look.pressed ? theme::TitleButtonPressed
                                                       : theme::TitleButtonHover);
      FillRounded(cr, r, theme::CornerRadius, fill);
      if (close) text = theme::TextOnAccent;
    }
  } else if (primary) {
    theme::Colour fill = theme::Accent;
    // The order sets the priority: disabled hides pressed, and pressed hides hover.
    if (!look.enabled) {
      fill = theme::AccentDisabled;
    } else if (look.pressed) {
      fill = theme::AccentPressed;
    } else if (look.hover) {
      fill = theme::AccentHover;
    }
    FillRounded(cr, r, theme::CornerRadius, fill);
    text = theme::TextOnAccent;
  } else {
    auto [fill, border] = ControlBoxColours(look);
    // A background from the layout replaces the fill in every state, so between rest, hover and
    // press only the border can still differ.
    if (const auto& background = button.Style().backgroundColour) fill = theme::Argb(*background);
    FillRounded(cr, r, theme::CornerRadius, fill);
    StrokeRounded(cr, r, theme::CornerRadius, border);
  }

  // Comes after the branches because it overrides the colour they chose. A disabled primary button
  // keeps the accent text colour, since it is still filled with an accent shade.
  if (!look.enabled) text = primary ? theme::TextOnAccent : theme::TextDisabled;
  if (const std::string* glyph = button.Style().Extra("glyph")) {
    PaintGlyph(cr, *glyph, r, ctx.windowMaximised, text);
  }
  if (!button.Text().empty()) {
    TextParams params;
    params.style = StyleFor(button, theme::FontPixels, primary ? FontWeight::Bold : FontWeight::Normal);
    // Takes the padding off both sides, as the box below does; a button narrower than its padding
    // gets width 0, not a negative one.
    params.width = std::max(0, r.Width() - 2 * theme::TextPadding);
    params.align = AbsoluteAlign(button.Style().align, TextAlign::Center, ctx.rightToLeft);
    PangoLayout* layout = ctx.text->Layout(&button, 0, button.Text(), params);
    const platform::Rect box{r.left + theme::TextPadding, r.top, r.right - theme::TextPadding,
                             r.bottom};
    // Primary and close buttons ignore the layout's text colour: theirs is chosen to go with the
    // fill drawn here. Other buttons may override it.
    const theme::Colour colour =
        primary || (titleButton && close) ? text : TextColourFor(button, text, look.enabled);
    TextRenderer::Draw(cr, layout, box, params.align, VAlign::Middle, colour);
  }
}

}  // namespace skin::render
