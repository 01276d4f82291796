/*
 * Turns window messages into pixels. Input goes to the router, state changes collect as dirty
 * rectangles, and a paint or idle message runs Flush, which draws those rectangles into the
 * window's own memory and presents them. The surface keeps its pixels between frames, so a small
 * change costs a small redraw; a new surface or a new size marks everything dirty. The places
 * recorded while drawing are used by the next invalidation to clear what has moved or closed.
 */
#include "skin/render/window_view.h"

#include <cairo.h>

#include "skin/controls/combo_box.h"
#include "skin/controls/image.h"
#include "skin/input.h"
#include "skin/render/anchor_layout.h"

namespace skin::render {

namespace {
// Hover halos and focus rings reach this far outside a control.
constexpr std::int32_t Halo = 3;
}  // namespace

// Starts fully dirty, as nothing has been drawn yet. The router receives the view before m_dirty
// and the surface fields are constructed.
WindowView::WindowView(Window& window, ImageCache& images)
    : m_window(window), m_images(images), m_router(*this) {
  m_dirty.AddAll();
}

// Frees only cairo's wrapper; the pixels belong to the window.
WindowView::~WindowView() {
  if (m_surface != nullptr) cairo_surface_destroy(m_surface);
}

// Null when the window has no driver state or one of another type.
WindowView* WindowView::Of(Window& window) {
  return dynamic_cast<WindowView*>(window.DriverState());
}

platform::WindowService* WindowView::Service() const { return Services().window; }

// Falls back to the root control's size when the platform gives no client rectangle, then to an
// empty size.
platform::Size WindowView::ClientSize() const {
  platform::Rect client;
  if (platform::WindowService* service = Service();
      service != nullptr && service->GetClientRect(Native(), &client)) {
    return {client.Width(), client.Height()};
  }
  if (const Control* root = m_window.Root()) return {root->Rect().Width(), root->Rect().Height()};
  return {};
}

// Created on first use, with the reading direction the window has then.
TextRenderer& WindowView::Text() {
  if (!m_text) m_text = std::make_unique<TextRenderer>(RightToLeft());
  return *m_text;
}

PopupGeometry WindowView::Popup() const {
  if (!m_ui.popup) return {};
  const Placement place = Place(*m_ui.popup.combo);
  return LayoutPopup(place.rect, m_ui.popup.combo->Count(), m_ui.popup.first, ClientSize());
}

void WindowView::InvalidateControl(const Control* control) {
  if (control == nullptr) {
    m_dirty.AddAll();
    return;
  }
  const Placement place = Place(*control);
  // A picture (a camera frame, many a second) has no halo or focus ring to
  // draw around it: only its own rectangle changes.
  const auto* image = As<Image>(control);
  const std::int32_t halo = image != nullptr && image->Picture() != nullptr ? 0 : Halo;
  // Both the present place and the last drawn one are marked: a control moved from x = 10 to x =
  // 200 must appear at 200 and vanish at 10. A hidden control has only the second.
  if (!place.visible.IsEmpty()) m_dirty.Add(Inflate(place.visible, halo));
  if (const auto it = m_drawn.find(control); it != m_drawn.end()) {
    m_dirty.Add(Inflate(it->second, halo));
  }
  if (m_ui.popup.combo.Get() == control) {
    // The list may have shrunk or moved since it was drawn, so its old area is cleared as well as
    // the new one.
    m_dirty.Add(m_popupDrawn);
    m_dirty.Add(Inflate(Popup().rect, Halo));
  }
}

void WindowView::InvalidateRect(const platform::Rect& rect) { m_dirty.Add(rect); }

// Asks for the window's memory each time and wraps it anew only if its address, size or stride
// changed. False means there is nothing to draw on.
bool WindowView::EnsureSurface() {
  platform::WindowService* service = Service();
  platform::Surface surface;
  if (service == nullptr || !service->GetSurface(Native(), &surface) || surface.pixels == nullptr) {
    return false;
  }
  // Four bytes a pixel: a width of 100 needs a stride of at least 400, and cairo takes only
  // strides that are multiples of 4 here.
  if (surface.stride < surface.width * 4 || surface.stride % 4 != 0) return false;
  if (m_surface != nullptr && surface.pixels == m_surfaceInfo.pixels &&
      surface.width == m_surfaceInfo.width && surface.height == m_surfaceInfo.height &&
      surface.stride == m_surfaceInfo.stride) {
    return true;
  }
  if (m_surface != nullptr) cairo_surface_destroy(m_surface);
  // Drawn straight into the window's memory: no copy before presenting.
  m_surface = cairo_image_surface_create_for_data(surface.pixels, CAIRO_FORMAT_ARGB32,
                                                  surface.width, surface.height, surface.stride);
  if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
    // On failure cairo returns an error surface, not null. Clearing the pointer makes the next
    // call try again.
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    return false;
  }
  // New memory does not hold the earlier drawing, so everything must be drawn again.
  m_surfaceInfo = surface;
  m_dirty.AddAll();
  return true;
}

// Needs the surface that EnsureSurface prepared.
void WindowView::Draw(const std::vector<platform::Rect>& rects, bool whole) {
  Control* root = m_window.Root();
  if (root == nullptr) return;
  TextRenderer& text = Text();
  // Only a full redraw visits the whole visible tree. Sweeping after a partial one would drop the
  // layouts of controls that merely had no need to be drawn.
  if (whole) {
    text.MarkFrame();
    m_drawn.clear();
  }
  cairo_t* cr = cairo_create(m_surface);
  PaintContext ctx;
  ctx.cr = cr;
  ctx.text = &text;
  ctx.images = &m_images;
  ctx.ui = &m_ui;
  ctx.rightToLeft = RightToLeft();
  ctx.windowMaximised = Service() != nullptr && Service()->IsZoomed(Native());
  ctx.window = {m_surfaceInfo.width, m_surfaceInfo.height};
  PaintWindow(ctx, *root, rects, &m_drawn);
  cairo_destroy(cr);
  // Cairo may hold drawing back; the flush puts it in the window's memory before Flush presents
  // it.
  cairo_surface_flush(m_surface);
  // Kept so that the area can be cleared after the list closes, when Popup() no longer gives a
  // place.
  m_popupDrawn = m_ui.popup ? Inflate(Popup().rect, Halo + 1) : platform::Rect{};
  if (whole) text.Sweep();
}

void WindowView::Flush(Present present) {
  if (m_window.Root() == nullptr || (present == Present::Dirty && m_dirty.Empty())) return;
  // A hidden window keeps what needs drawing until it is shown and painted.
  platform::WindowService* service = Service();
  if (service == nullptr || !service->IsWindowVisible(Native()) || !EnsureSurface()) return;
  // Read after EnsureSurface, which may mark everything dirty, and before Take hands out the
  // rectangles.
  const bool whole = m_dirty.All();
  const platform::Rect bounds{0, 0, m_surfaceInfo.width, m_surfaceInfo.height};
  const std::vector<platform::Rect> rects = m_dirty.Take(bounds);
  if (!rects.empty()) Draw(rects, whole);
  if (present == Present::All) {
    service->Present(Native(), {bounds});
  } else if (!rects.empty()) {
    service->Present(Native(), rects);
  }
}

void WindowView::Resize(platform::Size size) {
  Control* root = m_window.Root();
  if (root == nullptr || size.width <= 0 || size.height <= 0) return;
  // The old size must be read before SetRect replaces it, because ApplyAnchors works from both.
  // Sizes of zero or less are ignored above and leave the layout as it was.
  const platform::Size before{root->Rect().Width(), root->Rect().Height()};
  if (before == size) return;
  m_router.ClosePopup();
  root->SetRect({0, 0, size.width, size.height});
  ApplyAnchors(*root, before, size);
  m_dirty.AddAll();
}

bool WindowView::HandleMessage(std::uint32_t message, std::uintptr_t wparam,
                               std::intptr_t lparam, std::intptr_t* result) {
  *result = 0;
  switch (message) {
    case platform::MsgPaint:
      // Initial focus is set once, at the first paint.
      if (!m_painted) {
        m_painted = true;
        m_router.InitialFocus();
      }
      m_router.OnFrame();
      // The surface keeps what was drawn: an exposed window only needs it
      // shown again, and whatever changed meanwhile drawn.
      Flush(Present::All);
      return true;
    case platform::MsgIdle:
      // Runs before Flush, so anything it marks dirty is drawn in the same pass.
      m_router.OnFrame();
      Flush();
      return true;
    case platform::MsgSize: {
      const platform::Point size = platform::UnpackPoint(lparam);
      Resize({size.x, size.y});
      return false;
    }
    default:
      return m_router.Handle(message, wparam, lparam);
  }
}

void WindowView::Shutdown() { m_router.Shutdown(); }

}  // namespace skin::render
