/*
 * Runs at most one modeless dialog from opening to release. OpenAbout opens it, fills in the
 * version text, places and shapes the window, then attaches an AboutWindow, which binds the title
 * bar and puts AboutWindowProc in front of the window's own procedure. The dialog's result
 * callback and Escape both lead to CloseAbout, while ReleaseAbout serves shut-down. The file-level
 * pointers are the state these functions share, and the procedure and the binding must be given up
 * before the object is deleted.
 */
#include "app/about_window.h"

#include "app/file_version.h"

namespace app {
namespace {

skin::Window* g_aboutDialog = nullptr;
AboutWindow* g_aboutObject = nullptr;
// The services the dialog runs on, for messages that reach AboutWindowProc
// when no object is attached.
const platform::Platform* g_aboutServices = nullptr;

std::intptr_t OnAboutTitleBarHandler(skin::Object* source, std::uint32_t code, const void* data,
                                     void* context) {
  if (context == nullptr) return 0;
  return static_cast<AboutWindow*>(context)->OnAboutTitleBar(source, code, data);
}

const skin::EventMapRow kAboutEventMap[] = {{"DlgTitleBar", OnAboutTitleBarHandler, nullptr}};
// The name has to match the row in kAboutEventMap, because ReleaseBinding clears the handler by
// binding null under the same name.
const skin::EventMapRow kAboutEventUnmap[] = {{"DlgTitleBar", nullptr, nullptr}};

}  // namespace

AboutWindow::AboutWindow(const platform::Platform& services, skin::Window* dialog,
                         skin::Object* rootContainer, platform::NativeWindow window)
    : m_dialog(dialog), m_window(window), m_services(services) {
  if (rootContainer == nullptr) return;
  // The shared table is const and has a null context, for which OnAboutTitleBarHandler just
  // returns 0, so a copy of the row carries this object.
  skin::EventMapRow rows[1] = {kAboutEventMap[0]};
  rows[0].context = this;
  skin::BindEventMap(rootContainer, rows, 1);
  // A non-null pointer also marks the title bar as bound. The reference taken here is given back
  // by ReleaseBinding, not by the defaulted destructor.
  m_rootContainer = rootContainer;
  skin::Tsi0Retain(m_rootContainer);
}

void AboutWindow::ReleaseBinding() {
  if (m_rootContainer == nullptr) return;
  skin::BindEventMap(m_rootContainer, kAboutEventUnmap, 1);
  skin::Tsi0Release(m_rootContainer);
  m_rootContainer = nullptr;
}

void AboutWindow::ReplaceWindowProc(skin::DialogResultCallback callback, void* context) {
  // A null callback keeps the one already set. This comes before the window checks, so the
  // callback can change even when the procedure is already replaced.
  if (callback != nullptr) {
    m_closeCallback = callback;
    m_callbackContext = context;
  }
  platform::WindowService* windows = m_services.window;
  if (windows == nullptr || m_window == 0 || !windows->IsWindow(m_window)) return;
  // A second replacement would save AboutWindowProc as its own predecessor, and forwarding a
  // message would then recurse without end.
  if (m_previousProc != nullptr) return;  // already replaced
  // The user data goes in first, because AboutWindowProc acts on a message only when that value
  // matches the live object.
  m_previousUserData = windows->SetUserData(m_window, reinterpret_cast<std::intptr_t>(this));
  m_previousProc = windows->SetWindowProc(m_window, AboutWindowProc);
}

void AboutWindow::RestoreWindowProc() {
  // A saved procedure means the replacement is in force, so a repeated call does nothing. The
  // saved values are dropped even when the window is already gone.
  if (m_previousProc == nullptr) return;
  platform::WindowService* windows = m_services.window;
  if (windows != nullptr && windows->IsWindow(m_window)) {
    windows->SetUserData(m_window, m_previousUserData);
    windows->SetWindowProc(m_window, m_previousProc);
  }
  m_previousProc = nullptr;
  m_previousUserData = 0;
}

std::intptr_t AboutWindow::OnAboutTitleBar(skin::Object* source, std::uint32_t code,
                                           const void* data) {
  return DragWindow(m_services, m_window, source, code, data, m_tracking);
}

std::intptr_t AboutWindowProc(platform::NativeWindow window, std::uint32_t message,
                              std::uintptr_t wparam, std::intptr_t lparam) {
  const platform::Platform* services = g_aboutServices;
  if (services == nullptr || services->window == nullptr) return 0;
  platform::WindowService& windows = *services->window;
  // Only the live About object is trusted as this window's user data.
  const std::intptr_t userData = windows.GetUserData(window);
  // The user data is only compared, never dereferenced. A value left from another object, or
  // another window's handle, gets the default handling.
  AboutWindow* about = g_aboutObject;
  if (about == nullptr || userData != reinterpret_cast<std::intptr_t>(about) ||
      about->m_window != window)
    return windows.DefWindowProc(window, message, wparam, lparam);

  if ((message == platform::MsgKeyDown || message == platform::MsgSysKeyDown) &&
      wparam == platform::VkEscape && about->m_closeCallback != nullptr) {
    // The callback frees the object; nothing of it may be touched after.
    const skin::DialogResultCallback callback = about->m_closeCallback;
    void* const context = about->m_callbackContext;
    // The callback's value becomes the message result (1 from CloseAbout), and the key is not
    // passed on to the previous procedure.
    return callback(context, 0);
  }
  if (about->m_previousProc == nullptr) return 0;
  return about->m_previousProc(window, message, wparam, lparam);
}

std::int32_t CloseAbout(void* /*context*/, std::int32_t /*result*/) {
  if (g_aboutDialog != nullptr) {
    // Done while the window still exists, so messages sent during the close go to its own
    // procedure and not through the object about to be deleted.
    if (g_aboutObject != nullptr) g_aboutObject->RestoreWindowProc();
    skin::Window* const dialog = g_aboutDialog;
    // Cleared before the close, so a nested call of CloseAbout would not close the same window
    // twice. If that call freed the object, the null test below skips it here.
    g_aboutDialog = nullptr;
    skin::CloseWindow(dialog);
  }
  if (g_aboutObject != nullptr) {
    g_aboutObject->ReleaseBinding();
    delete g_aboutObject;
    g_aboutObject = nullptr;
  }
  g_aboutServices = nullptr;
  return 1;
}

int OpenAbout(const platform::Platform& services, skin::Application* application, void* context) {
  if (g_aboutDialog != nullptr || g_aboutObject != nullptr) return 0;

  skin::DialogDescriptor descriptor;
  descriptor.modal = 0;
  descriptor.layoutFile = u"about.aui";
  descriptor.resultCallback = CloseAbout;
  descriptor.context = context;
  descriptor.firstButton = "butn_OK";
  descriptor.closeButton = "butn_close";
  if (application == nullptr) return 0;

  // Only the address is kept, so the platform has to outlive the dialog.
  g_aboutServices = &services;
  skin::Window* const dialog = skin::OpenDialog(application, descriptor);
  g_aboutDialog = dialog;
  skin::Object* const root = skin::GetRootContainer(dialog);
  skin::Object* const versionText = skin::FindControl(root, "view_version_number");

  if (services.process != nullptr && services.version != nullptr) {
    const std::u16string path = services.process->ModuleFileName();
    // Starts as an empty string. When the path or the version cannot be had, the control keeps the
    // text it came with.
    char16_t version[FileVersionChars] = {};
    if (!path.empty() &&
        GetFileVersionString(*services.version, path.c_str(), version) != 0 &&
        versionText != nullptr)
      skin::SetText(versionText, version);
  }

  const platform::NativeWindow window = skin::GetWindowHandle(dialog);
  // With no reference a dialog centres on its owner, which for every dialog
  // of the toolkit is the main window; the window service has no owner query.
  CentreWindow(services, window, skin::GetWindowHandle(skin::GetMainWindow(application)));
  // Position and shape are set before ShowWindow, so the window is not shown by that call in the
  // wrong place or with square corners.
  ApplyWindowShape(services, window);
  if (window != 0 && services.window != nullptr)
    services.window->ShowWindow(window, platform::ShowCommand::Normal);

  if (dialog != nullptr && root != nullptr) {
    // g_aboutObject must be set before the procedure is replaced, since AboutWindowProc sends
    // everything to the default handling until it finds the object there.
    g_aboutObject = new AboutWindow(services, dialog, root, window);
    g_aboutObject->ReplaceWindowProc(CloseAbout, context);
  }
  return 1;
}

void ReleaseAbout() {
  if (g_aboutObject != nullptr) {
    g_aboutObject->RestoreWindowProc();
    g_aboutObject->ReleaseBinding();
    delete g_aboutObject;
    g_aboutObject = nullptr;
  }
  // The dialog window is destroyed with the application right after.
  g_aboutDialog = nullptr;
  g_aboutServices = nullptr;
}

skin::Window* AboutDialog() { return g_aboutDialog; }
AboutWindow* AboutObject() { return g_aboutObject; }

}  // namespace app
