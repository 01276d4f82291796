// A toolkit window: a native window, its root container, and for dialogs
// the roles of their buttons and the result callback.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window.h"
#include "skin/control.h"
#include "skin/object.h"
#include "skin/toolkit.h"
#include "skin/window_drag.h"
#include "skin/window_driver.h"

namespace skin {

class Application;

enum class WindowRole : std::uint8_t { Main, Dialog };

struct DialogRoles {
  std::string firstButton;
  std::string secondButton;
  std::string closeButton;
  std::string dragControl;
  DialogResultCallback resultCallback = nullptr;
  void* context = nullptr;
  bool modal = false;
};

class Window : public Object {
 public:
  static bool IsKindOf(const Object& object) { return object.Kind() == ObjectKind::Window; }

  Window(Application* app, WindowRole role, Ref<Control> root, bool rightToLeft);

  platform::NativeWindow NativeHandle() const { return m_native; }
  Control* Root() const { return m_root.Get(); }
  Application* App() const { return m_app; }
  WindowRole Role() const { return m_role; }
  bool IsDialog() const { return m_role == WindowRole::Dialog; }
  const DialogRoles& Dialog() const { return m_dialog; }
  // The window a dialog belongs to (and blocks when modal), or null.
  Window* Owner() const { return m_owner; }
  // A modal dialog of this window is open: its input is blocked.
  bool HasModalDialog() const;
  // Controls are placed mirrored and texts aligned to the right.
  bool RightToLeft() const { return m_rightToLeft; }
  // Smallest client size the window should be given, from the layout.
  platform::Size MinimumSize() const { return m_minimumSize; }
  // CloseWindow was called while an event was running; destruction follows
  // when it returns.
  bool IsClosing() const { return m_closing; }

  WindowDriverState* DriverState() const { return m_driverState.get(); }
  void SetDriverState(std::unique_ptr<WindowDriverState> state) { m_driverState = std::move(state); }

  // ---- Toolkit internals ----
  enum class Modality { Modeless, Modal };
  enum class Visibility { Hidden, Shown };
  bool Create(const std::u16string& title, const platform::Rect& rect, Window* owner,
              Modality modality, Visibility visibility, std::vector<platform::Image> icons = {});
  void SetDialogRoles(DialogRoles roles) { m_dialog = std::move(roles); }
  void SetMinimumSize(platform::Size size) { m_minimumSize = size; }
  void MarkClosing() { m_closing = true; }
  // Destroys the native window and drops the root container.
  void Destroy();
  void DetachFromApp() { m_app = nullptr; }
  void ClearOwner() { m_owner = nullptr; }
  // The dialog's built-in reaction to an event on one of its controls.
  void HandleDialogEvent(Control& source, std::uint32_t code, const void* data);
  // Reports a result to the dialog's callback; with no callback the
  // dialog closes itself.
  void ReportResult(std::int32_t result);
  // MsgClose: a dialog is dismissed (result 0), the main window ends the loop.
  void CloseAction();

 protected:
  ~Window() override;

 private:
  void Drag(Control& source, std::uint32_t code, const void* data);

  Application* m_app;
  WindowRole m_role;
  Ref<Control> m_root;
  bool m_rightToLeft;
  platform::NativeWindow m_native = 0;
  Window* m_owner = nullptr;
  DialogRoles m_dialog;
  platform::Size m_minimumSize;
  bool m_closing = false;
  WindowTracking m_drag;  // the drag control's press
  std::unique_ptr<WindowDriverState> m_driverState;
};

}  // namespace skin
