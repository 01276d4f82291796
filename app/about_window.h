// The modeless About dialog: one at a time, the program file's version in
// it, dragged by its title bar and closed by its buttons or Escape.
#pragma once

#include <cstdint>

#include "app/frameless_window.h"
#include "platform/platform.h"
#include "skin/toolkit.h"

namespace app {

class AboutWindow {
 public:
  // Binds the dialog's title bar to this object when `rootContainer` is given.
  AboutWindow(const platform::Platform& services, skin::Window* dialog,
              skin::Object* rootContainer, platform::NativeWindow window);
  ~AboutWindow() = default;
  AboutWindow(const AboutWindow&) = delete;
  AboutWindow& operator=(const AboutWindow&) = delete;

  // Unbinds the title bar and lets go of the root container.
  void ReleaseBinding();
  // Routes the dialog window's messages through AboutWindowProc, which calls
  // `callback` (context, 0) on Escape.
  void ReplaceWindowProc(skin::DialogResultCallback callback, void* context);
  // Puts back the window procedure and user data saved by ReplaceWindowProc.
  void RestoreWindowProc();

  std::intptr_t OnAboutTitleBar(skin::Object* source, std::uint32_t code, const void* data);

  platform::NativeWindow WindowHandle() const { return m_window; }
  skin::Window* Dialog() const { return m_dialog; }

 private:
  friend std::intptr_t AboutWindowProc(platform::NativeWindow window, std::uint32_t message,
                                       std::uintptr_t wparam, std::intptr_t lparam);

  skin::Object* m_rootContainer = nullptr;
  skin::Window* m_dialog = nullptr;
  skin::DialogResultCallback m_closeCallback = nullptr;
  void* m_callbackContext = nullptr;
  platform::NativeWindow m_window = 0;
  WindowTracking m_tracking;
  platform::WindowProc m_previousProc = nullptr;
  std::intptr_t m_previousUserData = 0;
  const platform::Platform& m_services;
};

std::intptr_t AboutWindowProc(platform::NativeWindow window, std::uint32_t message,
                              std::uintptr_t wparam, std::intptr_t lparam);

// Result callback of the dialog and the Escape action: closes the dialog and
// frees its object. Always 1.
std::int32_t CloseAbout(void* context, std::int32_t result);

// Opens the dialog unless one is open; `context` is handed to CloseAbout.
// Returns 1 when a dialog was asked for.
int OpenAbout(const platform::Platform& services, skin::Application* application, void* context);

// At shut-down: gives the dialog window its own procedure back and frees the
// object; the window itself goes with the application.
void ReleaseAbout();

// The open dialog and its object, or null.
skin::Window* AboutDialog();
AboutWindow* AboutObject();

}  // namespace app
