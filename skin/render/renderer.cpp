/*
 * Passes each window event on to the WindowView that WindowCreated stores in the window; where
 * WindowView::Of finds none, calls have no effect and messages count as not handled.
 */
#include "skin/render/renderer.h"

#include <memory>

#include "skin/render/window_view.h"
#include "skin/window.h"

namespace skin::render {

void Renderer::WindowCreated(Window& window) {
  // The views of all windows get the same image cache.
  window.SetDriverState(std::make_unique<WindowView>(window, m_images));
}

void Renderer::WindowDestroying(Window& window) {
  if (WindowView* view = WindowView::Of(window)) view->Shutdown();
}

bool Renderer::HandleMessage(Window& window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam, std::intptr_t* result) {
  WindowView* view = WindowView::Of(window);
  if (view == nullptr) return false;
  return view->HandleMessage(message, wparam, lparam, result);
}

void Renderer::Invalidate(Window& window, const Control* control) {
  if (WindowView* view = WindowView::Of(window)) view->InvalidateControl(control);
}

void InstallRenderer() {
  // Lives for the whole process: windows may outlive any scope of the program.
  static Renderer* renderer = new Renderer();
  // Skips setting the driver again when it is already this renderer.
  if (GetWindowDriver() != renderer) SetWindowDriver(renderer);
}

}  // namespace skin::render
