/*
 * Holds the toolkit's single engine state and routes native messages and control events through
 * it. ToolkitWindowProc finds the window by handle, offers the message to the driver first, then
 * handles closing and dialog keys, and leaves the rest to the default procedure. Handlers may
 * close windows that are still in use further up the stack, so dispatching opens a DispatchScope
 * and RequestClose queues the window until the outermost scope ends.
 */
#include "skin/engine.h"

#include <algorithm>

#include "skin/application.h"
#include "skin/control.h"
#include "skin/input.h"
#include "skin/toolkit.h"
#include "skin/window_driver.h"

namespace skin {

namespace {
// Kept outside EngineState, so ResetEngineState leaves the driver installed.
WindowDriver* g_driver = nullptr;
}  // namespace

EngineState& Engine() {
  static EngineState state;
  return state;
}

void ResetEngineState() { Engine() = EngineState{}; }

void SetWindowDriver(WindowDriver* driver) { g_driver = driver; }
WindowDriver* GetWindowDriver() { return g_driver; }

const platform::Platform& Services() { return Engine().services; }

// The setting is a plain integer, so a value that is no known language code falls back to English
// here.
LanguageCode CurrentLanguage() {
  const std::int32_t language = Engine().language;
  return IsLanguageCode(language) ? static_cast<LanguageCode>(language) : LanguageEnglish;
}

bool CurrentRightToLeft() {
  const EngineState& engine = Engine();
  // Any set value other than LayoutRightToLeft means left to right, even when the engine option
  // says otherwise.
  if (engine.layoutDirection != 0) return engine.layoutDirection == LayoutRightToLeft;
  return engine.rightToLeftOption;
}

DispatchScope::DispatchScope() { ++Engine().dispatchDepth; }

DispatchScope::~DispatchScope() {
  EngineState& engine = Engine();
  // Only the outermost scope destroys windows; inner ones just lower the depth.
  if (--engine.dispatchDepth > 0) return;
  while (!engine.pendingClose.empty()) {
    // The queue is moved to a local list first, because destroying a window may run code that
    // queues more and would disturb the walk. The outer loop repeats until nothing is left.
    std::vector<Ref<Window>> pending = std::move(engine.pendingClose);
    engine.pendingClose.clear();
    for (auto& window : pending) DestroyWindowNow(window.Get());
  }
}

void RequestClose(Window* window) {
  EngineState& engine = Engine();
  if (engine.dispatchDepth > 0) {
    // The closing mark keeps a window from being queued twice, and the dispatch code tests it to
    // stop delivering actions to the window.
    if (window->IsClosing()) return;
    window->MarkClosing();
    // The queue entry takes its own reference, so the window lives until the scope gets to it.
    engine.pendingClose.emplace_back(window);
    return;
  }
  DestroyWindowNow(window);
}

void DestroyWindowNow(Window* window) {
  // Leaving the application may drop the last other reference, and the window is still used after
  // that.
  Ref<Window> keep(window);
  EngineState& engine = Engine();
  // Owned dialogs go with their owner.
  std::vector<Window*> owned;
  // Owned windows are collected before any is destroyed, since destroying one may change the map
  // being walked.
  for (const auto& [native, other] : engine.windows) {
    if (other->Owner() == window) owned.push_back(other);
  }
  for (Window* dialog : owned) DestroyWindowNow(dialog);
  // Windows still in the map with this owner drop the link, so they do not keep a pointer to a
  // destroyed window.
  for (const auto& [native, other] : engine.windows) {
    if (other->Owner() == window) other->ClearOwner();
  }
  window->Destroy();
  if (Application* app = window->App()) app->RemoveWindow(window);
  window->DetachFromApp();
}

void ForgetControl(const Object* control) {
  EngineState& engine = Engine();
  if (engine.capturedControl == control) engine.capturedControl = nullptr;
}

Window* WindowFromNative(platform::NativeWindow native) {
  const auto& windows = Engine().windows;
  const auto it = windows.find(native);
  return it != windows.end() ? it->second : nullptr;
}

std::intptr_t ToolkitWindowProc(platform::NativeWindow native, std::uint32_t message,
                                std::uintptr_t wparam, std::intptr_t lparam) {
  platform::WindowService* service = Services().window;
  // The window is found by its handle, never by the user-data word: the
  // program may put its own object there and chain to this procedure.
  Window* found = WindowFromNative(native);
  if (found == nullptr) {
    return service != nullptr ? service->DefWindowProc(native, message, wparam, lparam) : 0;
  }
  // Handled before the scope opens, so a RequestClose made by a task destroys its window at once
  // unless an outer dispatch is running.
  if (message == MsgRunPostedTasks) {
    RunPostedTasks();
    return 0;
  }
  DispatchScope scope;
  // Declared after the scope, so this reference is released before the scope's destructor destroys
  // the queued windows.
  Ref<Window> window(found);
  // When the driver returns true its result is final, and the close and key handling below is
  // skipped. A closing window bypasses the driver.
  if (WindowDriver* driver = GetWindowDriver(); driver != nullptr && !window->IsClosing()) {
    std::intptr_t result = 0;
    if (driver->HandleMessage(*window, message, wparam, lparam, &result)) return result;
  }
  switch (message) {
    case platform::MsgClose:
      if (!window->IsClosing()) window->CloseAction();
      return 0;
    case platform::MsgKeyDown:
    case platform::MsgSysKeyDown:
      if (!window->IsClosing() && HandleDialogKey(window.Get(), static_cast<std::uint32_t>(wparam))) {
        return 0;
      }
      break;
    default:
      break;
  }
  return service != nullptr ? service->DefWindowProc(native, message, wparam, lparam) : 0;
}

// ---- Input ----------------------------------------------------------------

namespace {

bool IsMouseEvent(std::uint32_t code) {
  return code == EventMouseMove || code == EventMouseDown || code == EventMouseUp;
}

}  // namespace

std::intptr_t RaiseEvent(Control* control, std::uint32_t code, const void* data) {
  if (control == nullptr) return 0;
  if (!IsMouseEvent(code) && !control->IsEffectivelyEnabled()) return 0;
  DispatchScope scope;
  Ref<Control> keep(control);
  std::intptr_t result = 0;

  // Copied, so the handler can replace the control's callback while it runs.
  const EventBinding callback = control->Callback();
  if (callback) result = callback.handler(control, code, data, callback.context);

  if (!control->Name().empty()) {
    // The search starts at the parent, so a control's own map is not consulted for its own name. A
    // row found here replaces the callback's result: 5 from the callback and 0 from the row
    // returns 0.
    for (Control* holder = control->Parent(); holder != nullptr; holder = holder->Parent()) {
      if (const EventBinding* row = holder->FindBinding(control->Name())) {
        const EventBinding binding = *row;  // the handler may rebind the map
        result = binding.handler(control, code, data, binding.context);
        break;
      }
    }
  }

  // The window is looked up after the handlers have run, since they may have moved the control or
  // begun closing its window.
  Window* window = control->OwnerWindow();
  if (window != nullptr && window->IsDialog() && !window->IsClosing()) {
    Ref<Window> keepWindow(window);
    window->HandleDialogEvent(*control, code, data);
  }
  return result;
}

// In an open dialog, Enter and Escape count as handled even when no button reacts, so
// ToolkitWindowProc does not pass them on to the default procedure.
bool HandleDialogKey(Window* window, std::uint32_t virtualKey) {
  if (window == nullptr || !window->IsDialog() || window->IsClosing()) return false;
  if (virtualKey != platform::VkReturn && virtualKey != platform::VkEscape) return false;
  DispatchScope scope;
  Ref<Window> keep(window);
  const DialogRoles& roles = window->Dialog();
  Control* root = window->Root();
  const std::string& name =
      virtualKey == platform::VkReturn ? roles.firstButton : roles.closeButton;
  Control* button = (root != nullptr && !name.empty()) ? root->FindDescendant(name) : nullptr;
  if (button != nullptr && button->IsEffectivelyEnabled()) {
    RaiseEvent(button, EventClick, nullptr);
  } else if (virtualKey == platform::VkEscape) {
    // Reached when the close button is unnamed, not found, hidden or disabled, so Escape still
    // gives the dialog a result.
    window->ReportResult(0);
  }
  return true;
}

}  // namespace skin
