/*
 * Takes a toolkit window from native creation to destruction and turns events on a dialog's named
 * controls into results. Create enters the native handle in the engine's window table, which
 * HasModalDialog scans, and Destroy takes it out again. A click on a role button goes from
 * HandleDialogEvent through ReportResult to the callback, or to RequestClose when there is none.
 * Once the window is marked closing, results are dropped.
 */
#include "skin/window.h"

#include "skin/application.h"
#include "skin/engine.h"
#include "skin/input.h"

namespace skin {

Window::Window(Application* app, WindowRole role, Ref<Control> root, bool rightToLeft)
    : Object(ObjectKind::Window),
      m_app(app),
      m_role(role),
      m_root(std::move(root)),
      m_rightToLeft(rightToLeft) {}

Window::~Window() {
  // Destroy() has normally run; this covers a window that never opened.
  if (m_root) m_root->SetOwnerWindow(nullptr);
}

bool Window::Create(const std::u16string& title, const platform::Rect& rect, Window* owner,
                    Modality modality, Visibility visibility, std::vector<platform::Image> icons) {
  const bool modal = modality == Modality::Modal;
  platform::WindowService* service = Services().window;
  if (service == nullptr || m_native != 0) return false;
  platform::WindowCreateInfo info;
  info.title = title;
  info.rect = rect;
  info.owner = owner != nullptr ? owner->NativeHandle() : 0;
  info.modal = modal;
  // Created hidden and shown as the last step, so the driver's WindowCreated meets a window that
  // is registered and attached to its root but not yet on screen.
  info.visible = false;
  info.icons = std::move(icons);
  info.proc = &ToolkitWindowProc;
  m_native = service->CreateNativeWindow(info);
  if (m_native == 0) return false;
  m_owner = owner;
  m_dialog.modal = modal;
  Engine().windows[m_native] = this;
  if (m_root) m_root->SetOwnerWindow(this);
  if (WindowDriver* driver = GetWindowDriver()) driver->WindowCreated(*this);
  if (visibility == Visibility::Shown) service->ShowWindow(m_native, platform::ShowCommand::Normal);
  return true;
}

void Window::Destroy() {
  if (m_native != 0) {
    if (WindowDriver* driver = GetWindowDriver()) driver->WindowDestroying(*this);
    m_driverState.reset();
    // The member is cleared before the native call, so a Destroy nested inside DestroyNativeWindow
    // finds 0 and skips this block.
    const platform::NativeWindow native = m_native;
    m_native = 0;
    Engine().windows.erase(native);
    if (platform::WindowService* service = Services().window) service->DestroyNativeWindow(native);
  }
  m_driverState.reset();
  m_drag = {};
  if (m_root) {
    m_root->SetOwnerWindow(nullptr);
    m_root.Reset();
  }
}

bool Window::HasModalDialog() const {
  for (const auto& [native, window] : Engine().windows) {
    if (window->Owner() == this && window->Dialog().modal && !window->IsClosing()) return true;
  }
  return false;
}

void Window::ReportResult(std::int32_t result) {
  if (m_closing) return;
  if (m_dialog.resultCallback != nullptr) {
    // Holds this object until the callback returns, even if the callback gives up other references
    // to it.
    Ref<Window> keep(this);
    m_dialog.resultCallback(m_dialog.context, result);
  } else {
    RequestClose(this);
  }
}

void Window::CloseAction() {
  if (IsDialog()) {
    HandleDialogKey(this, platform::VkEscape);
  } else if (platform::WindowService* service = Services().window) {
    service->PostQuitMessage(0);
  }
}

void Window::HandleDialogEvent(Control& source, std::uint32_t code, const void* data) {
  const std::string& name = source.Name();
  // Role names left unset are empty, so an unnamed control would otherwise match one of them.
  if (name.empty() || m_closing) return;
  if (code == EventClick) {
    if (name == m_dialog.firstButton) {
      ReportResult(1);
    } else if (name == m_dialog.secondButton) {
      ReportResult(2);
    } else if (name == m_dialog.closeButton) {
      ReportResult(0);
    }
    return;
  }
  if (name == m_dialog.dragControl) Drag(source, code, data);
}

void Window::Drag(Control& source, std::uint32_t code, const void* data) {
  // No cursor service is passed on, so a dialog's drag never confines the pointer.
  DragServices services;
  services.windows = Services().window;
  DragWindow(services, m_native, &source, code, data, m_drag);
}

}  // namespace skin
