// The toolkit's window driver: draws every toolkit window with cairo and
// pango and routes its input to the controls. The program installs it once,
// right after the engine starts and before the first window exists.
#pragma once

#include <cstdint>

#include "skin/render/image_cache.h"
#include "skin/window_driver.h"

namespace skin::render {

class Renderer final : public WindowDriver {
 public:
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void WindowCreated(Window& window) override;
  void WindowDestroying(Window& window) override;
  bool HandleMessage(Window& window, std::uint32_t message, std::uintptr_t wparam,
                     std::intptr_t lparam, std::intptr_t* result) override;
  void Invalidate(Window& window, const Control* control) override;

 private:
  ImageCache m_images;
};

// Registers the process's renderer with the toolkit; later calls do nothing.
void InstallRenderer();

}  // namespace skin::render
