// What every painter is given, and the drawing helpers they share.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "skin/control.h"
#include "skin/controls/edit_box.h"
#include "skin/render/image_cache.h"
#include "skin/render/interaction.h"
#include "skin/render/text_renderer.h"
#include "skin/render/theme.h"

namespace skin::render {

struct PaintContext {
  cairo_t* cr = nullptr;
  TextRenderer* text = nullptr;
  ImageCache* images = nullptr;
  const Interaction* ui = nullptr;
  bool rightToLeft = false;
  bool windowMaximised = false;
  platform::Size window;
};

// The state one control is drawn in.
struct Look {
  bool enabled = true;
  bool hover = false;
  bool pressed = false;
  bool focused = false;
};

// Fill and border of a plain button-like box (buttons, combo boxes) in a state.
struct BoxColours {
  theme::Colour fill;
  theme::Colour border;
};
BoxColours ControlBoxColours(const Look& look);

void SetColour(cairo_t* cr, const theme::Colour& colour);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void FillRounded(cairo_t* cr, const platform::Rect& r, double radius, const theme::Colour& fill);
// A 1-pixel border inside the rectangle, on whole pixels.
void StrokeRounded(cairo_t* cr, const platform::Rect& r, double radius,
                   const theme::Colour& colour, double width = 1.0);
void FillRect(cairo_t* cr, const platform::Rect& r, const theme::Colour& fill);
void FocusRing(cairo_t* cr, const platform::Rect& r, double radius);

bool HasClass(const Control& control, std::string_view name);
// The layout's font settings over the given defaults.
enum class FontWeight { Normal, Bold };
TextStyle StyleFor(const Control& control, double pixels, FontWeight weight);
// The layout's text colour, else `fallback`; disabled text is always grey.
theme::Colour TextColourFor(const Control& control, const theme::Colour& fallback, bool enabled);
// Reading-direction alignment made absolute for this window.
HAlign AbsoluteAlign(TextAlign align, TextAlign fallback, bool rightToLeft);

// ---- Painters, one per control type ----
void PaintButton(PaintContext& ctx, const Control& button, const platform::Rect& r, const Look& look);
void PaintCheckBox(PaintContext& ctx, const Control& box, const platform::Rect& r, const Look& look);
void PaintSlider(PaintContext& ctx, const Control& slider, const platform::Rect& r, const Look& look);
void PaintEditBox(PaintContext& ctx, Control& edit, const platform::Rect& r, const Look& look);
void PaintComboBox(PaintContext& ctx, const Control& combo, const platform::Rect& r, const Look& look);
void PaintTextView(PaintContext& ctx, const Control& view, const platform::Rect& r, const Look& look);
void PaintFrame(PaintContext& ctx, const Control& frame, const platform::Rect& r, const Look& look);
void PaintContainer(PaintContext& ctx, const Control& container, const platform::Rect& r, const Look& look);
void PaintImage(PaintContext& ctx, const Control& image, const platform::Rect& r, const Look& look);
void PaintScrollPaneBackground(PaintContext& ctx, const Control& pane, const platform::Rect& r,
                               const Look& look);
void PaintScrollBar(PaintContext& ctx, const Control& pane, const platform::Rect& r);

// Overlays drawn above the tree.
void PaintPopup(PaintContext& ctx, const ComboBox& combo, const platform::Rect& comboRect);
void PaintTooltip(PaintContext& ctx, const TooltipState& tooltip);
// Where a tooltip with this text goes near `anchor` (below the pointer).
platform::Rect TooltipRect(TextRenderer& text, std::u16string_view hint, platform::Point anchor,
                           platform::Size window);

// Inner text box of an edit box: where its text and caret are drawn.
platform::Rect EditTextBox(const Control& edit, const platform::Rect& r);
TextParams EditTextParams(const Control& edit);
// The text index nearest to client x in an edit box drawn in `r`.
std::size_t EditIndexAt(TextRenderer& text, const EditBox& edit, const platform::Rect& r,
                        bool rightToLeft, std::int32_t x);

}  // namespace skin::render
