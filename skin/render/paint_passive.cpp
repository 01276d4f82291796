// Controls without behaviour of their own: containers, frames (title bars,
// cards, section headers, the grip), static texts and images.
#include <cairo.h>

#include <algorithm>

#include "skin/controls/image.h"
#include "skin/controls/text_view.h"
#include "skin/render/paint_context.h"

namespace skin::render {

namespace {

// A card is filled and bordered even when its style sets no colours; another control paints only
// the colours its style gives, with square corners.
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
  // The max keeps the box from turning inside out: at a width of 20 the right edge would be left +
  // 4, so it stays at left + 16 and the width is 0.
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
  // A control without a parent is the window's root and fills its whole rectangle. A background
  // set in its style wins over the colour chosen by class.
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
  // The class tests run in order and the first match ends the painting, so a frame with two of
  // these classes is drawn as the earlier one. A frame with none of them falls through to the
  // plain background and caption at the end.
  if (HasClass(frame, "titlebar")) {
    FillRect(cr, r, frame.Style().backgroundColour ? theme::Argb(*frame.Style().backgroundColour)
                                                   : theme::TitleBar);
    // The separator takes the bottom pixel row, over the fill and under the caption.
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
    // Leaves one pixel column free on each side, so lines already drawn there stay visible. The
    // caption still uses the full rectangle and lines up with other frames' captions.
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
      // The legs are 4, 8 and 12 pixels long, so the diagonals are parallel and 4 pixels apart
      // along each edge.
      const double d = 4.0 + 4.0 * i;
      if (ctx.rightToLeft) {
        cairo_move_to(cr, r.left + 2, r.bottom - 2 - d);
        cairo_line_to(cr, r.left + 2 + d, r.bottom - 2);
      } else {
        cairo_move_to(cr, r.right - 2, r.bottom - 2 - d);
        cairo_line_to(cr, r.right - 2 - d, r.bottom - 2);
      }
    }
    // The three lines are separate sub-paths of one path, so a single stroke draws them all.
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
  // A control that is not a TextView is still drawn, as one line.
  const bool wrap = view != nullptr && view->WordWrap();
  double pixels = theme::FontPixels;
  theme::Colour colour = theme::Text;
  if (HasClass(control, "heading")) pixels = theme::HeadingPixels;
  if (HasClass(control, "caption")) colour = theme::TextSecondary;
  const bool warning = HasClass(control, "warning");
  // Set after the caption colour, so a control with both classes looks like a warning.
  // TextColourFor may still replace it with the style's own colour or the disabled one.
  if (warning) colour = theme::TextWarning;
  TextParams params;
  params.style = StyleFor(control, pixels, HasClass(control, "heading") || warning ? FontWeight::Bold : FontWeight::Normal);
  // Without wrapping, text longer than this width is cut with an ellipsis.
  params.width = std::max(0, r.Width());
  params.align = AbsoluteAlign(control.Style().align, TextAlign::Start, ctx.rightToLeft);
  params.wrap = wrap;
  PangoLayout* layout = ctx.text->Layout(&control, 0, control.Text(), params);
  // Wrapped text starts at the top, so that when it is too tall the first lines stay visible; a
  // single line is centred.
  TextRenderer::Draw(ctx.cr, layout, r, params.align, wrap ? VAlign::Top : VAlign::Middle,
                     TextColourFor(control, colour, look.enabled));
}

namespace {

// A program's picture (a camera frame): scaled by the fit, the rest of the
// rectangle dark. The pixels are opaque, so they replace what is below
// instead of being blended over it.
void PaintPicture(PaintContext& ctx, const platform::Image& picture, ImageFit fit,
                  const platform::Rect& r) {
  cairo_t* cr = ctx.cr;
  // Multiplied as size_t, because the product of two large 32-bit sizes could overflow an int.
  const auto count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // The size tests come first, since a negative size would make count meaningless. A buffer
  // shorter than count would be read past its end, so the area is just filled dark.
  if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < count) {
    FillRect(cr, r, theme::PictureBackground);
    return;
  }
  // The scale stays 1 unless the fit is Stretch or Fit: the picture keeps its own size and is
  // centred.
  double sx = 1;
  double sy = 1;
  if (fit == ImageFit::Stretch) {
    sx = static_cast<double>(r.Width()) / picture.width;
    sy = static_cast<double>(r.Height()) / picture.height;
  } else if (fit == ImageFit::Fit) {
    // The smaller ratio makes the whole picture fit. A 640x480 picture in a 400x200 area gets
    // min(0.625, 0.417), so it is drawn 267x200.
    sx = sy = std::min(static_cast<double>(r.Width()) / picture.width,
                       static_cast<double>(r.Height()) / picture.height);
  }
  // Whole pixels, so that the picture and the margins never overlap.
  const auto drawnWidth = static_cast<std::int32_t>(picture.width * sx + 0.5);
  const auto drawnHeight = static_cast<std::int32_t>(picture.height * sy + 0.5);
  // An odd remainder goes to the right or bottom: 400 - 267 leaves 133, split into 66 on the left
  // and 67 on the right.
  const std::int32_t left = r.left + (r.Width() - drawnWidth) / 2;
  const std::int32_t top = r.top + (r.Height() - drawnHeight) / 2;
  const platform::Rect drawn{left, top, left + drawnWidth, top + drawnHeight};
  // The margins only: painting the whole rectangle first would write every
  // pixel twice.
  FillRect(cr, {r.left, r.top, r.right, std::max(r.top, drawn.top)}, theme::PictureBackground);
  // The min and max matter when the picture is larger than the area: its edges then lie outside r,
  // and the margin shrinks to nothing instead of being turned inside out.
  FillRect(cr, {r.left, std::min(r.bottom, drawn.bottom), r.right, r.bottom}, theme::PictureBackground);
  FillRect(cr, {r.left, drawn.top, std::max(r.left, drawn.left), drawn.bottom}, theme::PictureBackground);
  FillRect(cr, {std::min(r.right, drawn.right), drawn.top, r.right, drawn.bottom}, theme::PictureBackground);
  // Wrapped, not copied; the window's own pixel layout.
  auto* pixels = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture.pixels.data()));
  // The surface borrows the pixels, so they must stay in place until it is destroyed below. Rows
  // are packed without gaps, hence the stride of width * 4, and RGB24 ignores the top byte of each
  // pixel.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_RGB24, picture.width, picture.height, picture.width * 4);
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    // Cairo returns an error surface and not null on failure, and that too is released with
    // destroy.
    cairo_surface_destroy(source);
    return;
  }
  cairo_save(cr);
  cairo_rectangle(cr, drawn.left, drawn.top, drawn.Width(), drawn.Height());
  // Needed with the SOURCE operator, which also writes where the picture has no pixels: without
  // the clip the paint would erase the margins and everything around them.
  cairo_clip(cr);
  cairo_translate(cr, drawn.left, drawn.top);
  // Scales by the rounded size and not by sx and sy, so that the picture fills its whole-pixel
  // rectangle exactly, such as 267 / 640 where sx is 0.4167.
  cairo_scale(cr, static_cast<double>(drawnWidth) / picture.width,
              static_cast<double>(drawnHeight) / picture.height);
  cairo_set_source_surface(cr, source, 0, 0);
  const bool oneToOne = drawnWidth == picture.width && drawnHeight == picture.height;
  // The filter belongs to the current source pattern, so it has to be set after the source. At
  // full size each pixel is copied as it is; otherwise neighbours are blended.
  cairo_pattern_set_filter(cairo_get_source(cr), oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  // Also puts back the previous source and operator, which drops the context's hold on the surface
  // before it is destroyed.
  cairo_restore(cr);
  cairo_surface_destroy(source);
}

}  // namespace

void PaintImage(PaintContext& ctx, const Control& control, const platform::Rect& r,
                const Look& look) {
  const auto* shown = As<Image>(&control);
  // A picture set by the program wins over the style's image path. It is drawn the same way when
  // the control is disabled.
  if (shown != nullptr && shown->Picture() != nullptr) {
    PaintPicture(ctx, *shown->Picture(), shown->Fit(), r);
    return;
  }
  cairo_surface_t* image = ctx.images->Get(control.Style().imagePath);
  // An empty rectangle could give a scale of 0, which cairo treats as an invalid matrix and which
  // would put the whole context into an error state.
  if (image == nullptr || r.IsEmpty()) return;
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  if (width <= 0 || height <= 0) return;
  const auto* picture = As<Image>(&control);
  // Other controls that show an image get it centred at its own size.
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
  // Moves before scaling, so the offset is in window pixels. An image larger than r gets a
  // negative offset, and nothing here clips it: 80 wide in 50 starts 15 to the left.
  cairo_translate(cr, r.left + (r.Width() - drawnWidth) / 2, r.top + (r.Height() - drawnHeight) / 2);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // A disabled image is faded by painting it at 45 percent opacity.
  cairo_paint_with_alpha(cr, look.enabled ? 1.0 : 0.45);
  cairo_restore(cr);
}

}  // namespace skin::render
