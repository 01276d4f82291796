/*
 * Turns rectangles, style settings and control state into cairo drawing and text parameters for
 * the painters. RoundedRect only adds a path, so the caller picks whether to fill, stroke or clip
 * it; the Fill and Stroke helpers finish the job and leave the context's source colour changed.
 * The style helpers merge a control's own settings with the caller's defaults.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "skin/render/paint_context.h"

namespace skin::render {

void SetColour(cairo_t* cr, const theme::Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // Opposite corners may not overlap: for w 20, h 6 and radius 8 the result is 3, which makes a
  // pill.
  radius = std::min({radius, w / 2, h / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  constexpr double quarter = M_PI / 2;
  // Without a new sub-path cairo would join the current point to the first arc with a stray line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -quarter, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, quarter);
  cairo_arc(cr, x + radius, y + h - radius, radius, quarter, 2 * quarter);
  cairo_arc(cr, x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

BoxColours ControlBoxColours(const Look& look) {
  // The order decides: disabled beats pressed, and pressed beats hover.
  if (!look.enabled) return {theme::ControlDisabled, theme::ControlBorderDisabled};
  if (look.pressed) return {theme::ControlPressed, theme::ControlBorderHover};
  if (look.hover) return {theme::ControlHover, theme::ControlBorderHover};
  return {theme::ControlFill, theme::ControlBorder};
}

void FillRounded(cairo_t* cr, const platform::Rect& r, double radius, const theme::Colour& fill) {
  if (r.IsEmpty()) return;
  RoundedRect(cr, r.left, r.top, r.Width(), r.Height(), radius);
  SetColour(cr, fill);
  cairo_fill(cr);
}

void StrokeRounded(cairo_t* cr, const platform::Rect& r, double radius,
                   const theme::Colour& colour, double width) {
  if (r.IsEmpty()) return;
  const double half = width / 2;
  // A stroke is centred on its path, so the path moves in by half the width to keep the line
  // inside r. With width 2, a box 100 wide gets a path 98 wide.
  RoundedRect(cr, r.left + half, r.top + half, r.Width() - width, r.Height() - width,
              std::max(0.0, radius - half));
  SetColour(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void FillRect(cairo_t* cr, const platform::Rect& r, const theme::Colour& fill) {
  if (r.IsEmpty()) return;
  cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
  SetColour(cr, fill);
  cairo_fill(cr);
}

void FocusRing(cairo_t* cr, const platform::Rect& r, double radius) {
  // Two pixels out with a two-pixel line, so the ring surrounds r without covering it.
  const platform::Rect ring{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
  StrokeRounded(cr, ring, radius + 2, theme::FocusRing, 2.0);
}

bool HasClass(const Control& control, std::string_view name) {
  std::string_view classes = control.Style().styleClass;
  while (!classes.empty()) {
    const std::size_t space = classes.find(' ');
    // Compares whole space-separated words, so "cards" does not match "card"; on the last word
    // space is npos and substr takes the rest.
    if (classes.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    classes.remove_prefix(space + 1);
  }
  return false;
}

TextStyle StyleFor(const Control& control, double pixels, FontWeight weight) {
  const ControlStyle& style = control.Style();
  TextStyle text;
  text.pixels = style.fontSize > 0 ? style.fontSize : pixels;
  // A style can add bold but cannot take away the caller's.
  text.bold = weight == FontWeight::Bold || style.bold;
  text.family = style.fontFamily;
  text.leftToRight = style.leftToRightText;
  return text;
}

theme::Colour TextColourFor(const Control& control, const theme::Colour& fallback, bool enabled) {
  if (!enabled) return theme::TextDisabled;
  const auto& colour = control.Style().textColour;
  return colour ? theme::Argb(*colour) : fallback;
}

HAlign AbsoluteAlign(TextAlign align, TextAlign fallback, bool rightToLeft) {
  // A fallback that is itself Default ends up as Start.
  if (align == TextAlign::Default) align = fallback;
  switch (align) {
    case TextAlign::Center:
      return HAlign::Centre;
    case TextAlign::End:
      return rightToLeft ? HAlign::Left : HAlign::Right;
    case TextAlign::Default:
    case TextAlign::Start:
      break;
  }
  return rightToLeft ? HAlign::Right : HAlign::Left;
}

}  // namespace skin::render
