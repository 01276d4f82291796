/*
 * Paints a window in one pass: PaintWindow limits cairo to the dirty pieces, walks the control
 * tree from the root, then adds the drop-down list, the tooltip and the window border on top. The
 * walk carries three things down from parent to child: the position in window coordinates, the
 * visible area left by the ancestors, and whether they are all enabled. Subtrees that touch no
 * dirty piece are skipped. Along the way it records where controls are visible, which the caller
 * can use later to clear a place a control has left.
 */
#include "skin/render/tree_painter.h"

#include <cairo.h>

#include "skin/controls/combo_box.h"
#include "skin/controls/image.h"
#include "skin/controls/scroll_pane.h"
#include "skin/render/control_input.h"
#include "skin/render/geometry.h"

namespace skin::render {

namespace {

// Lives for one PaintWindow call and owns nothing; `drawn` may be null when no record is wanted.
struct TreeWalk {
  PaintContext& ctx;
  const std::vector<platform::Rect>& dirty;
  DrawnRects* drawn;

  bool NeedsDrawing(const platform::Rect& area) const {
    for (const platform::Rect& piece : dirty) {
      if (Intersects(piece, area)) return true;
    }
    return false;
  }

  // `rect` is the control's full place in the window, `clip` what its parent leaves visible. The
  // painters get the full `rect`, so a half-scrolled control keeps its shape and is merely cut
  // off.
  void Paint(Control& control, const platform::Rect& rect, const platform::Rect& clip,
             bool enabled) {
    if (!control.Visible()) return;
    const platform::Rect area = Intersect(rect, clip);
    // Recorded before the dirty test, so a visited control that needs no drawing still has its
    // place noted. A hidden or fully clipped one keeps its earlier entry.
    if (drawn != nullptr && !area.IsEmpty()) (*drawn)[&control] = area;
    if (area.IsEmpty() || !NeedsDrawing(area)) return;
    // A disabled parent disables its whole subtree, whatever the children say themselves.
    enabled = enabled && control.Enabled();
    Look look = LookOf(control, *ctx.ui);
    look.enabled = enabled;

    cairo_t* cr = ctx.cr;
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.Width(), area.Height());
    cairo_clip(cr);
    // A camera frame hides all of its parent below it: drawing the parent
    // there first would write those pixels twice on every frame.
    if (!HiddenByPicture(control, rect, area)) PaintSelf(control, rect, look);
    // Children paint inside the parent's saved clip, and later ones cover earlier ones. A child at
    // (10, 5) in a parent at (100, 50) lands at (110, 55).
    for (const auto& child : control.Children()) {
      const platform::Rect childRect =
          Offset(ChildRectInParent(*child, ctx.rightToLeft), rect.left, rect.top);
      Paint(*child, childRect, area, enabled);
    }
    // After the children, so that the content does not cover the bar.
    if (control.Type() == ControlType::ScrollPane) PaintScrollBar(ctx, control, rect);
    cairo_restore(cr);

    // Drawn once the control's own clip is gone, because the ring reaches outside the control; the
    // parent's visible area limits it instead.
    if (look.focused && enabled && ctx.ui->focusVisible && ctx.ui->active &&
        InputOf(control.Type()).focusRing) {
      cairo_save(cr);
      cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
      cairo_clip(cr);
      FocusRing(cr, rect, theme::CornerRadius);
      cairo_restore(cr);
    }
  }

  // Whether every piece to draw of `control` lies under a child showing a
  // picture, which covers its rectangle with opaque pixels.
  bool HiddenByPicture(const Control& control, const platform::Rect& rect,
                       const platform::Rect& area) const {
    for (const auto& child : control.Children()) {
      const auto* image = As<Image>(child.Get());
      if (image == nullptr || !image->Visible() || image->Picture() == nullptr) continue;
      const platform::Rect cover =
          Offset(ChildRectInParent(*child, ctx.rightToLeft), rect.left, rect.top);
      // A single picture must cover everything: two that each hide half do not count. With a cover
      // from x = 10 to 90, a piece from 20 to 40 is hidden, but one from 0 to 20 is not. Pieces
      // outside `area` do not matter.
      bool all = true;
      for (const platform::Rect& piece : dirty) {
        const platform::Rect part = Intersect(piece, area);
        if (!part.IsEmpty() && Intersect(part, cover) != part) all = false;
      }
      if (all) return true;
    }
    return false;
  }

  void PaintSelf(Control& control, const platform::Rect& rect, const Look& look) {
    switch (control.Type()) {
      case ControlType::Container:
        PaintContainer(ctx, control, rect, look);
        break;
      case ControlType::Button:
        PaintButton(ctx, control, rect, look);
        break;
      case ControlType::CheckBox:
        PaintCheckBox(ctx, control, rect, look);
        break;
      case ControlType::Slider:
        PaintSlider(ctx, control, rect, look);
        break;
      case ControlType::EditBox: {
        Look part = look;
        // The combo's edit part shows the combo's state, not its own.
        if (const auto* combo = As<ComboBox>(control.Parent())) {
          part = LookOf(*combo, *ctx.ui);
          // LookOf does not set `enabled`, so the value inherited through the walk is carried
          // over.
          part.enabled = look.enabled;
        }
        PaintEditBox(ctx, control, rect, part);
        break;
      }
      case ControlType::ComboBox:
        PaintComboBox(ctx, control, rect, look);
        break;
      case ControlType::TextView:
        PaintTextView(ctx, control, rect, look);
        break;
      case ControlType::ScrollPane:
        PaintScrollPaneBackground(ctx, control, rect, look);
        break;
      case ControlType::Frame:
        PaintFrame(ctx, control, rect, look);
        break;
      case ControlType::Image:
        PaintImage(ctx, control, rect, look);
        break;
    }
  }
};

}  // namespace

// While one control is pressed no other shows hover: dragging from button A onto B leaves B plain.
// `enabled` is left to the caller, as it depends on the ancestors.
Look LookOf(const Control& control, const Interaction& ui) {
  Look look;
  look.hover = ui.hover.Get() == &control && (!ui.pressed || ui.pressed.Get() == &control);
  look.pressed = ui.pressed.Get() == &control && ui.pressedInside;
  look.focused = ui.focus.Get() == &control;
  return look;
}

void PaintWindow(PaintContext& ctx, Control& root, const std::vector<platform::Rect>& dirty,
                 DrawnRects* drawn) {
  cairo_t* cr = ctx.cr;
  const platform::Rect bounds{0, 0, ctx.window.width, ctx.window.height};
  cairo_save(cr);
  // The rectangles form one path, so the clip is their union; with no pieces nothing gets drawn.
  for (const platform::Rect& piece : dirty) {
    cairo_rectangle(cr, piece.left, piece.top, piece.Width(), piece.Height());
  }
  cairo_clip(cr);
  // Whatever the tree leaves uncovered (a window larger than its layout).
  const platform::Rect rootRect{0, 0, root.Rect().Width(), root.Rect().Height()};
  if (Intersect(rootRect, bounds) != bounds) FillRect(cr, bounds, theme::WindowBackground);

  TreeWalk walk{ctx, dirty, drawn};
  walk.Paint(root, rootRect, Intersect(rootRect, bounds), true);

  if (const PopupState& popup = ctx.ui->popup; popup) {
    const Placement place = PlaceControl(*popup.combo, ctx.rightToLeft);
    PaintPopup(ctx, *popup.combo, place.rect);
  }
  PaintTooltip(ctx, ctx.ui->tooltip);
  // Last, so that neither controls nor overlays cover the border.
  StrokeRounded(cr, bounds, 0, theme::WindowBorder);
  cairo_restore(cr);
}

}  // namespace skin::render
