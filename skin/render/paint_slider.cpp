// Sliders: a thin track, the part from the minimum to the thumb in the
// accent colour, and a round thumb.
#include <cairo.h>

#include <cmath>

#include "skin/controls/slider.h"
#include "skin/render/geometry.h"
#include "skin/render/paint_context.h"

namespace skin::render {

void PaintSlider(PaintContext& ctx, const Control& control, const platform::Rect& r,
                 const Look& look) {
  const auto* slider = As<Slider>(&control);
  if (slider == nullptr) return;
  cairo_t* cr = ctx.cr;
  const SliderGeometry g = LayoutSlider(*slider, r, ctx.rightToLeft, slider->TrackPosition());
  const double half = theme::SliderTrackHeight / 2.0;
  // Rounded to a whole pixel so that the thin track has no blurred edge along its length.
  const double crossStart = std::round(g.cross - half);

  auto bar = [&](double from, double to) {
    // On a reversed slider the positions can come in falling order, which would give a negative
    // length.
    if (to < from) std::swap(from, to);
    if (g.horizontal) {
      // Grows by half the thickness at both ends, so the round caps are centred on the end points:
      // with half 2, 10 to 50 covers 8 to 52.
      RoundedRect(cr, from - half, crossStart, to - from + 2 * half, 2 * half, half);
    } else {
      RoundedRect(cr, crossStart, from - half, 2 * half, to - from + 2 * half, half);
    }
  };

  bar(g.start, g.end);
  SetColour(cr, look.enabled ? theme::Track : theme::TrackDisabled);
  cairo_fill(cr);

  // A reversed slider has its minimum at g.end.
  const double minimumEnd = g.reversed ? g.end : g.start;
  bar(minimumEnd, g.thumb);
  SetColour(cr, look.enabled ? theme::Accent : theme::Track);
  cairo_fill(cr);

  const double radius = theme::SliderThumbRadius - (look.enabled ? 0.0 : 1.0);
  const double x = g.horizontal ? g.thumb : g.cross;
  const double y = g.horizontal ? g.cross : g.thumb;
  if (look.enabled && (look.hover || look.pressed)) {
    // The halo comes before the thumb, which then covers its middle.
    cairo_arc(cr, x, y, radius + 4, 0, 2 * M_PI);
    SetColour(cr, theme::Rgb(0x2F6FDE, look.pressed ? 0.22 : 0.12));
    cairo_fill(cr);
  }
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  SetColour(cr, look.enabled && look.pressed ? theme::Accent : theme::ControlFill);
  // Keeps the circle's path for the border stroked below.
  cairo_fill_preserve(cr);
  SetColour(cr, look.enabled ? theme::Accent : theme::ThumbBorderDisabled);
  cairo_set_line_width(cr, 2.0);
  cairo_stroke(cr);
}

}  // namespace skin::render
