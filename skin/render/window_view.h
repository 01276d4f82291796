// The renderer's state of one toolkit window: its drawing surface, what
// needs drawing, the text cache, and the input router.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window.h"
#include "skin/render/dirty_region.h"
#include "skin/render/geometry.h"
#include "skin/render/image_cache.h"
#include "skin/render/input_router.h"
#include "skin/render/interaction.h"
#include "skin/render/text_renderer.h"
#include "skin/render/tree_painter.h"
#include "skin/window.h"
#include "skin/window_driver.h"

using cairo_surface_t = struct _cairo_surface;

namespace skin::render {

class WindowView final : public WindowDriverState {
 public:
  WindowView(Window& window, ImageCache& images);
  ~WindowView() override;
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  static WindowView* Of(Window& window);

  Window& TheWindow() { return m_window; }
  platform::NativeWindow Native() const { return m_window.NativeHandle(); }
  platform::WindowService* Service() const;
  bool RightToLeft() const { return m_window.RightToLeft(); }
  platform::Size ClientSize() const;
  Interaction& Ui() { return m_ui; }
  TextRenderer& Text();
  InputRouter& Router() { return m_router; }

  Placement Place(const Control& control) const { return PlaceControl(control, RightToLeft()); }
  // The open drop-down list's place, or an empty one.
  PopupGeometry Popup() const;

  // ---- What needs drawing ----
  // A control's state changed (null: the whole window).
  void InvalidateControl(const Control* control);
  void InvalidateRect(const platform::Rect& rect);
  void InvalidateAll() { m_dirty.AddAll(); }
  bool HasDirty() const { return !m_dirty.Empty(); }

  // Draws what needs drawing and presents only that, or the whole window
  // for `presentAll`.
  enum class Present { Dirty, All };
  void Flush(Present present = Present::Dirty);

  // ---- Messages ----
  bool HandleMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam,
                     std::intptr_t* result);
  void Shutdown();

 private:
  bool EnsureSurface();
  void Draw(const std::vector<platform::Rect>& rects, bool whole);
  void Resize(platform::Size size);

  Window& m_window;
  ImageCache& m_images;
  std::unique_ptr<TextRenderer> m_text;
  Interaction m_ui;
  InputRouter m_router;
  DirtyRegion m_dirty;
  DrawnRects m_drawn;
  platform::Rect m_popupDrawn;
  cairo_surface_t* m_surface = nullptr;
  platform::Surface m_surfaceInfo;
  bool m_painted = false;
};

}  // namespace skin::render
