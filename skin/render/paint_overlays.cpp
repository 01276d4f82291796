// What is drawn above the control tree: the open drop-down list of a combo
// box and the hint tooltip.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "skin/controls/combo_box.h"
#include "skin/render/geometry.h"
#include "skin/render/paint_context.h"

namespace skin::render {

namespace {
// Slots of a combo's layouts: 0 is the combo's own, items follow.
constexpr int ItemSlot = 1;
// Only the address matters: it is the owner key under which the tooltip's layout is cached.
const char TooltipOwner = 0;

TextParams TooltipParams() {
  TextParams params;
  params.style.pixels = theme::SmallPixels;
  // The limit applies to the whole tooltip, so the text gets what is left between the paddings.
  params.width = theme::TooltipMaxWidth - 2 * theme::TooltipPadding;
  params.wrap = true;
  return params;
}
}  // namespace

void PaintPopup(PaintContext& ctx, const ComboBox& combo, const platform::Rect& comboRect) {
  cairo_t* cr = ctx.cr;
  const PopupGeometry popup =
      LayoutPopup(comboRect, combo.Count(), ctx.ui->popup.first, ctx.window);
  if (popup.visible == 0) return;
  // A soft shadow under the list.
  for (int i = 3; i >= 1; --i) {
    // Three faint layers, largest first and one pixel down. They overlap, so the shadow is darkest
    // near the list, at about 0.10 opacity where all three meet, and fades outwards.
    FillRounded(cr, Offset(Inflate(popup.rect, i), 0, 1), theme::CornerRadius + i,
                theme::Rgb(0x000000, 0.035));
  }
  FillRounded(cr, popup.rect, theme::CornerRadius, theme::Panel);
  cairo_save(cr);
  RoundedRect(cr, popup.rect.left, popup.rect.top, popup.rect.Width(), popup.rect.Height(),
              theme::CornerRadius);
  // Item rows have square corners; the clip stops the highlight of the first or last row from
  // sticking out of the rounded panel.
  cairo_clip(cr);
  for (int index = popup.first; index < popup.first + popup.visible; ++index) {
    const platform::Rect item = PopupItemRect(popup, index);
    const bool hot = index == combo.HotItem();
    const bool selected = index == combo.Selection();
    if (hot) FillRect(cr, item, theme::PopupHot);
    if (selected) {
      // The marker is a three-pixel strip on the side where reading starts.
      const std::int32_t x = ctx.rightToLeft ? item.right - 3 : item.left;
      FillRect(cr, {x, item.top + 6, x + 3, item.bottom - 6}, theme::Accent);
    }
    const std::u16string* text = combo.ItemText(index);
    // A missing text leaves the row with its highlight and marker only.
    if (text == nullptr) continue;
    TextParams params;
    params.style = StyleFor(combo, theme::FontPixels, FontWeight::Normal);
    // Must equal the width of the box below, because Pango aligns and shortens the text within
    // this width.
    params.width = std::max(0, item.Width() - 2 * theme::TextPadding - 2);
    params.align = ctx.rightToLeft ? HAlign::Right : HAlign::Left;
    // The slot follows the item and not the visible row, so an item keeps its key when the list
    // scrolls.
    PangoLayout* layout = ctx.text->Layout(&combo, ItemSlot + index, *text, params);
    const platform::Rect box{item.left + theme::TextPadding + 1, item.top,
                             item.right - theme::TextPadding - 1, item.bottom};
    TextRenderer::Draw(cr, layout, box, params.align, VAlign::Middle,
                       selected ? theme::Accent : theme::Text);
  }
  // Ends the clip before the border is drawn, so that the border's edge is not cut by it.
  cairo_restore(cr);
  StrokeRounded(cr, popup.rect, theme::CornerRadius, theme::ControlBorder);
}

platform::Rect TooltipRect(TextRenderer& text, std::u16string_view hint, platform::Point anchor,
                           platform::Size window) {
  PangoLayout* layout = text.Layout(&TooltipOwner, 0, hint, TooltipParams());
  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  const int pad = theme::TooltipPadding;
  // The layout may wrap at the maximum width, but the tooltip shrinks to the text it really holds.
  const std::int32_t width = std::min(logical.width, theme::TooltipMaxWidth - 2 * pad) + 2 * pad;
  const std::int32_t height = logical.height + 2 * pad - 2;
  std::int32_t left = anchor.x;
  std::int32_t top = anchor.y + 22;
  // Goes above the anchor when there is no room below. With anchor.y 100, height 30 and a window
  // 140 high, top would be 122 and the end 152, past 138, so top becomes 64.
  if (top + height > window.height - 2) top = anchor.y - height - 6;
  // std::clamp needs its upper bound not to be below the lower one; in a window too small for the
  // tooltip the inner max keeps the bound at 2.
  left = std::clamp(left, 2, std::max(2, window.width - width - 2));
  top = std::clamp(top, 2, std::max(2, window.height - height - 2));
  return {left, top, left + width, top + height};
}

void PaintTooltip(PaintContext& ctx, const TooltipState& tooltip) {
  if (!tooltip.shown) return;
  TextParams params = TooltipParams();
  // Uses the final rectangle and not the maximum width: right-aligned text laid out to the maximum
  // would land outside a shrunken tooltip.
  params.width = std::max(0, tooltip.rect.Width() - 2 * theme::TooltipPadding);
  params.align = ctx.rightToLeft ? HAlign::Right : HAlign::Left;
  PangoLayout* layout = ctx.text->Layout(&TooltipOwner, 0, tooltip.text, params);
  FillRounded(ctx.cr, tooltip.rect, theme::CornerRadius, theme::TooltipFill);
  const platform::Rect box = Inflate(tooltip.rect, -theme::TooltipPadding);
  // TooltipRect takes two pixels off the height, so the text starts one pixel higher to keep the
  // space above and below it equal.
  TextRenderer::Draw(ctx.cr, layout, {box.left, box.top - 1, box.right, box.bottom}, params.align,
                     VAlign::Top, theme::TooltipText);
}

}  // namespace skin::render
