// Edit boxes: the field, its text scrolled to keep the caret in view, the
// selection and the caret. A combo box's edit part is drawn as bare text.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "skin/controls/combo_box.h"
#include "skin/controls/edit_box.h"
#include "skin/render/edit_logic.h"
#include "skin/render/paint_context.h"

namespace skin::render {

// Used for drawing and for finding the index under the pointer, so both agree on where the text
// begins. The right edge is kept from passing the left: with a padding of 7, a box from 0 to 10
// gives an empty one at 7.
platform::Rect EditTextBox(const Control& edit, const platform::Rect& r) {
  const int pad = As<ComboBox>(edit.Parent()) != nullptr ? theme::TextPadding + 2 : 7;
  return {r.left + pad, r.top, std::max(r.left + pad, r.right - pad), r.bottom};
}

TextParams EditTextParams(const Control& edit) {
  TextParams params;
  params.style = StyleFor(edit, theme::FontPixels, FontWeight::Normal);
  // Text that can be edited keeps its bytes as they are: the caret and the
  // selection are found by their offsets in it.
  const auto* box = As<EditBox>(&edit);
  params.isolateNumbers = box == nullptr || box->ReadOnly() || !edit.Enabled();
  return params;  // one unlimited line: the box scrolls it
}

namespace {

double TextLeft(const EditBox& edit, const platform::Rect& box, platform::Size size,
                bool rightToLeft) {
  // Text that is too wide ignores its alignment and is placed by the scroll alone: a box starting
  // at 10 with a scroll of 30 puts the text at -20.
  if (size.width > box.Width()) return box.left - edit.ScrollX();
  const HAlign align = AbsoluteAlign(edit.Style().align, TextAlign::Start, rightToLeft);
  if (align == HAlign::Right) return box.right - size.width;
  if (align == HAlign::Centre) return box.left + (box.Width() - size.width) / 2.0;
  return box.left;
}

}  // namespace

std::size_t EditIndexAt(TextRenderer& text, const EditBox& edit, const platform::Rect& r,
                        bool rightToLeft, std::int32_t x) {
  const platform::Rect box = EditTextBox(edit, r);
  // Asks for the layout with the same arguments as PaintEditBox, so the index is found in the text
  // as it is drawn.
  PangoLayout* layout = text.Layout(&edit, 0, edit.Text(), EditTextParams(edit));
  const platform::Size size = TextRenderer::Measure(layout);
  const double left = TextLeft(edit, box, size, rightToLeft);
  int index = 0;
  int trailing = 0;
  // Pango wants its own units, PANGO_SCALE to a pixel, and returns a UTF-8 byte index. The y of 0
  // will do because there is only one line.
  pango_layout_xy_to_index(layout, static_cast<int>((x - left) * PANGO_SCALE), 0, &index,
                           &trailing);
  // Turns the byte index into a UTF-16 one: in "aéb" the b is at byte 3 but at index 2.
  std::size_t unit = Utf16IndexOf(edit.Text(), static_cast<std::size_t>(std::max(0, index)));
  // A trailing value above 0 means the point is nearer the character's far edge, so the index
  // moves past it.
  for (int i = 0; i < trailing; ++i) unit = NextIndex(edit.Text(), unit);
  return unit;
}

void PaintEditBox(PaintContext& ctx, Control& control, const platform::Rect& r,
                  const Look& look) {
  auto* edit = As<EditBox>(&control);
  if (edit == nullptr) return;
  cairo_t* cr = ctx.cr;
  const bool comboPart = As<ComboBox>(control.Parent()) != nullptr;
  // In a window without the keyboard, the box that keeps the focus shows neither the focus border
  // nor the caret.
  const bool focused = look.focused && ctx.ui->active;

  // A read-only value that cannot take focus is still read: only a box that
  // is disabled and not read-only looks disabled.
  const bool readableValue = edit->ReadOnly() && !look.enabled;
  const bool looksEnabled = look.enabled || readableValue;
  // The combo box around it has its own field and border, so its edit part draws none.
  if (!comboPart) {
    theme::Colour fill = edit->ReadOnly() ? theme::ReadOnlyFill : theme::ControlFill;
    theme::Colour border = look.hover ? theme::ControlBorderHover : theme::ControlBorder;
    if (readableValue) border = theme::ControlBorder;
    if (!looksEnabled) {
      fill = theme::ControlDisabled;
      border = theme::ControlBorderDisabled;
    }
    if (const auto& background = control.Style().backgroundColour) fill = theme::Argb(*background);
    FillRounded(cr, r, theme::CornerRadius, fill);
    if (focused && look.enabled) {
      StrokeRounded(cr, r, theme::CornerRadius, theme::Accent, 2.0);
    } else {
      StrokeRounded(cr, r, theme::CornerRadius, border);
    }
  }

  const platform::Rect box = EditTextBox(control, r);
  PangoLayout* layout = ctx.text->Layout(&control, 0, edit->Text(), EditTextParams(control));
  const platform::Size size = TextRenderer::Measure(layout);
  // Text wider than the box scrolls so that the caret stays in view; the
  // scroll is kept on the box between frames.
  if (size.width <= box.Width()) {
    // Drops a scroll left from longer text, so that it does not carry over when the text outgrows
    // the box again.
    edit->SetScrollX(0);
  } else {
    PangoRectangle strong;
    // The caret is a UTF-16 index while Pango counts UTF-8 bytes: caret 2 in "aé" is byte 3.
    const auto caretByte = static_cast<int>(Utf8OffsetOf(edit->Text(), edit->Caret()));
    pango_layout_get_cursor_pos(layout, caretByte, &strong, nullptr);
    const int caretX = PANGO_PIXELS(strong.x);
    std::int32_t scroll = edit->ScrollX();
    // Scrolls just enough to put the caret on the last pixel column: box width 100 and caret at
    // 150 give 51, which shows it at 99.
    if (caretX - scroll > box.Width() - 1) scroll = caretX - box.Width() + 1;
    if (caretX - scroll < 0) scroll = caretX;
    // The upper limit pulls the text back after a deletion; the extra pixel leaves room for a
    // caret behind the last character. The text is wider than the box here, so the limit stays
    // above 0, as clamp needs.
    edit->SetScrollX(std::clamp(scroll, 0, size.width - box.Width() + 1));
  }
  // Must follow the scroll update above, because TextLeft reads the scroll from the box.
  const double x = TextLeft(*edit, box, size, ctx.rightToLeft);
  const double y = box.top + (box.Height() - size.height) / 2.0;

  cairo_save(cr);
  // The clip is a pixel wider than the text box on each side so that a caret at its edge is not
  // cut, and it stays off the top and bottom pixel rows.
  cairo_rectangle(cr, box.left - 1, r.top + 1, box.Width() + 2, std::max(0, r.Height() - 2));
  cairo_clip(cr);
  // An ordinary box keeps its selection visible without focus, in a duller colour; a combo box's
  // edit part shows it only with focus.
  if (edit->HasSelection() && (focused || !comboPart)) {
    const auto from = static_cast<int>(
        Utf8OffsetOf(edit->Text(), std::min(edit->Anchor(), edit->Caret())));
    const auto to = static_cast<int>(
        Utf8OffsetOf(edit->Text(), std::max(edit->Anchor(), edit->Caret())));
    const int range[2] = {from, to};
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    int* ranges = nullptr;
    int count = 0;
    // In text of mixed direction one selection can cover several separate stretches, so Pango
    // returns an array of left and right pairs, which the caller must free.
    pango_layout_line_get_x_ranges(line, range[0], range[1], &ranges, &count);
    for (int i = 0; i < count; ++i) {
      const double left = x + PANGO_PIXELS(ranges[2 * i]);
      const double right = x + PANGO_PIXELS(ranges[2 * i + 1]);
      cairo_rectangle(cr, left, y, right - left, size.height);
    }
    g_free(ranges);
    SetColour(cr, focused ? theme::Selection : theme::ControlPressed);
    // Filled before the text is drawn, so that the letters lie on top of the selection.
    cairo_fill(cr);
  }
  SetColour(cr, TextColourFor(control, theme::Text, looksEnabled));
  cairo_move_to(cr, std::round(x), std::round(y));
  pango_cairo_show_layout(cr, layout);
  if (focused && look.enabled && !comboPart) {
    PangoRectangle strong;
    const auto caretByte = static_cast<int>(Utf8OffsetOf(edit->Text(), edit->Caret()));
    pango_layout_get_cursor_pos(layout, caretByte, &strong, nullptr);
    // Rounding and adding half a pixel centres the 1-pixel line on one column, which keeps the
    // caret sharp.
    const double caretX = std::round(x + PANGO_PIXELS(strong.x)) + 0.5;
    cairo_move_to(cr, caretX, y);
    cairo_line_to(cr, caretX, y + size.height);
    SetColour(cr, theme::Text);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }
  // Also lifts the clip set above, which would otherwise cut off whatever is drawn next.
  cairo_restore(cr);
}

}  // namespace skin::render
