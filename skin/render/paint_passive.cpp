// Controls without behaviour of their own: containers, frames (title bars,
// cards, section headers, the grip), static texts and images.
#include <cairo.h>

#include <algorithm>

#include "skin/controls/image.h"
#include "skin/controls/text_view.h"
#include "skin/render/paint_context.h"

namespace skin::render {

namespace {

void PaintBackground(PaintContext& ctx, const Control& control, const platform::Rect& r) {
  cairo_t* cr = ctx.cr;
  const ControlStyle& style = control.Style();
  if (HasClass(control, "card")) {
    FillRounded(cr, r, theme::CardRadius,
                style.backgroundColour ? theme::Argb(*style.backgroundColour) : theme::Panel);
    StrokeRounded(cr, r, theme::CardRadius,
                  style.borderColour ? theme::Argb(*style.borderColour) : theme::PanelBorder);
    return;
  }
  if (style.backgroundColour) FillRect(cr, r, theme::Argb(*style.backgroundColour));
  if (style.borderColour) StrokeRounded(cr, r, 0, theme::Argb(*style.borderColour));
}

void PaintCaption(PaintContext& ctx, const Control& control, const platform::Rect& r,
                  const TextStyle& style, const theme::Colour& colour, bool enabled) {
  if (control.Text().empty()) return;
  const platform::Rect box{r.left + 16, r.top, std::max(r.left + 16, r.right - 16), r.bottom};
  TextParams params;
  params.style = style;
  params.width = box.Width();
  params.align = AbsoluteAlign(control.Style().align, TextAlign::Start, ctx.rightToLeft);
  PangoLayout* layout = ctx.text->Layout(&control, 0, control.Text(), params);
  TextRenderer::Draw(ctx.cr, layout, box, params.align, VAlign::Middle,
                     TextColourFor(control, colour, enabled));
}

}  // namespace

void PaintContainer(PaintContext& ctx, const Control& container, const platform::Rect& r,
                    const Look&) {
  cairo_t* cr = ctx.cr;
  if (container.Parent() == nullptr) {
    // The window itself: it has no system frame, so it draws a thin border.
    const bool dialog = HasClass(container, "dialog");
    FillRect(cr, r, container.Style().backgroundColour
                        ? theme::Argb(*container.Style().backgroundColour)
                        : (dialog ? theme::Panel : theme::WindowBackground));
    return;
  }
  PaintBackground(ctx, container, r);
}

void PaintFrame(PaintContext& ctx, const Control& frame, const platform::Rect& r,
                const Look& look) {
  cairo_t* cr = ctx.cr;
  if (HasClass(frame, "titlebar")) {
    FillRect(cr, r, frame.Style().backgroundColour ? theme::Argb(*frame.Style().backgroundColour)
                                                   : theme::TitleBar);
    FillRect(cr, {r.left, r.bottom - 1, r.right, r.bottom}, theme::PanelBorder);
    PaintCaption(ctx, frame, r, StyleFor(frame, theme::FontPixels, FontWeight::Bold), theme::Text,
                 look.enabled);
    return;
  }
  if (HasClass(frame, "accentbar")) {
    FillRect(cr, r, theme::Accent);
    return;
  }
  if (HasClass(frame, "commandbar")) {
    FillRect(cr, r, theme::CommandBar);
    FillRect(cr, {r.left, r.top, r.right, r.top + 1}, theme::PanelBorder);
    return;
  }
  if (HasClass(frame, "sectionheader")) {
    const platform::Rect band{r.left + 1, r.top, r.right - 1, r.bottom};
    FillRect(cr, band, theme::SectionHeader);
    PaintCaption(ctx, frame, r, StyleFor(frame, theme::FontPixels, FontWeight::Bold), theme::TextSecondary,
                 look.enabled);
    return;
  }
  if (HasClass(frame, "grip")) {
    // Three short diagonals in the corner that sits at the window's end.
    SetColour(cr, theme::ControlBorderHover);
    cairo_set_line_width(cr, 1.0);
    for (int i = 0; i < 3; ++i) {
      const double d = 4.0 + 4.0 * i;
      if (ctx.rightToLeft) {
        cairo_move_to(cr, r.left + 2, r.bottom - 2 - d);
        cairo_line_to(cr, r.left + 2 + d, r.bottom - 2);
      } else {
        cairo_move_to(cr, r.right - 2, r.bottom - 2 - d);
        cairo_line_to(cr, r.right - 2 - d, r.bottom - 2);
      }
    }
    cairo_stroke(cr);
    return;
  }
  PaintBackground(ctx, frame, r);
  PaintCaption(ctx, frame, r, StyleFor(frame, theme::FontPixels, FontWeight::Normal), theme::Text,
               look.enabled);
}

void PaintTextView(PaintContext& ctx, const Control& control, const platform::Rect& r,
                   const Look& look) {
  PaintBackground(ctx, control, r);
  if (control.Text().empty()) return;
  const auto* view = As<TextView>(&control);
  const bool wrap = view != nullptr && view->WordWrap();
  double pixels = theme::FontPixels;
  theme::Colour colour = theme::Text;
  if (HasClass(control, "heading")) pixels = theme::HeadingPixels;
  if (HasClass(control, "caption")) colour = theme::TextSecondary;
  const bool warning = HasClass(control, "warning");
  if (warning) colour = theme::TextWarning;
  TextParams params;
  params.style = StyleFor(control, pixels, HasClass(control, "heading") || warning ? FontWeight::Bold : FontWeight::Normal);
  params.width = std::max(0, r.Width());
  params.align = AbsoluteAlign(control.Style().align, TextAlign::Start, ctx.rightToLeft);
  params.wrap = wrap;
  PangoLayout* layout = ctx.text->Layout(&control, 0, control.Text(), params);
  TextRenderer::Draw(ctx.cr, layout, r, params.align, wrap ? VAlign::Top : VAlign::Middle,
                     TextColourFor(control, colour, look.enabled));
}

void PaintImage(PaintContext& ctx, const Control& control, const platform::Rect& r,
                const Look& look) {
  cairo_surface_t* image = ctx.images->Get(control.Style().imagePath);
  if (image == nullptr || r.IsEmpty()) return;
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  if (width <= 0 || height <= 0) return;
  const auto* picture = As<Image>(&control);
  const ImageFit fit = picture != nullptr ? picture->Fit() : ImageFit::Centre;
  double sx = 1;
  double sy = 1;
  if (fit == ImageFit::Stretch) {
    sx = static_cast<double>(r.Width()) / width;
    sy = static_cast<double>(r.Height()) / height;
  } else if (fit == ImageFit::Fit) {
    sx = sy = std::min(static_cast<double>(r.Width()) / width,
                       static_cast<double>(r.Height()) / height);
  }
  const double drawnWidth = width * sx;
  const double drawnHeight = height * sy;
  cairo_t* cr = ctx.cr;
  cairo_save(cr);
  cairo_translate(cr, r.left + (r.Width() - drawnWidth) / 2, r.top + (r.Height() - drawnHeight) / 2);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, look.enabled ? 1.0 : 0.45);
  cairo_restore(cr);
}

}  // namespace skin::render
