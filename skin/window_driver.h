// The seam between the toolkit's windows and whatever draws them and turns
// input into control events (skin/render). The program registers one
// driver at start-up; without one (headless tests) the toolkit's window
// procedure handles only the essentials: close, and Enter/Escape in dialogs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace skin {

class Control;
class Window;

// Per-window state a driver keeps on the window; destroyed with it.
class WindowDriverState {
 public:
  virtual ~WindowDriverState() = default;
};

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;

  // The window exists (native window created, layout loaded), before it is shown.
  virtual void WindowCreated(Window& window) = 0;
  // The window is about to be destroyed; its native window still exists.
  virtual void WindowDestroying(Window& window) = 0;

  // Every message of a toolkit window comes here first. Return true when
  // handled, with the procedure's result in *result. Messages left
  // unhandled get the toolkit's own handling: MsgClose runs the window's
  // close action and, in a dialog, Enter and Escape (MsgKeyDown or
  // MsgSysKeyDown) activate the first and the close button.
  virtual bool HandleMessage(Window& window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam, std::intptr_t* result) = 0;

  // State shown by `control` (null: the whole window) changed.
  virtual void Invalidate(Window& window, const Control* control) = 0;

  // Decodes an image file of the skin (PNG); the toolkit uses it for the
  // window icons (the descriptor's icon ids, as package images). A driver
  // that cannot decode leaves windows without icons.
  virtual bool DecodeImage(const std::string& /*path*/, platform::Image* /*image*/) {
    return false;
  }
};

// Registers the driver for windows created from now on; null removes it.
// The driver must outlive every window created while it was registered.
void SetWindowDriver(WindowDriver* driver);
WindowDriver* GetWindowDriver();

}  // namespace skin
