// Engine-wide state of the toolkit: the services, the global settings and
// values, the map of native windows, and deferred window destruction.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "skin/object.h"
#include "skin/resource_package.h"
#include "skin/window.h"

namespace skin {

class Application;

// Posted to a toolkit window from another thread: run the tasks handed to
// the UI thread (PostToUiThread).
inline constexpr std::uint32_t MsgRunPostedTasks = platform::MsgUser + 0x0100;

struct EngineState {
  bool core = false;
  bool engine = false;
  platform::Platform services;
  std::int32_t language = LanguageEnglish;
  std::int32_t layoutDirection = 0;  // 0: not set
  bool rightToLeftOption = false;
  Object* capturedControl = nullptr;  // not counted: cleared when the control goes
  std::unordered_map<platform::NativeWindow, Window*> windows;
  std::vector<Application*> apps;
  int dispatchDepth = 0;
  std::vector<Ref<Window>> pendingClose;
};

EngineState& Engine();
void ResetEngineState();

LanguageCode CurrentLanguage();
// The layout direction setting when set, else the engine option.
bool CurrentRightToLeft();

// Marks a stretch in which window destruction waits: events, messages.
class DispatchScope {
 public:
  DispatchScope();
  ~DispatchScope();
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

// Closes the window now, or once the running event returns.
void RequestClose(Window* window);
// Destroys the window now: native window, driver state, place in its app.
void DestroyWindowNow(Window* window);

std::intptr_t ToolkitWindowProc(platform::NativeWindow native, std::uint32_t message,
                                std::uintptr_t wparam, std::intptr_t lparam);

// A control is going away: it may no longer be the captured control.
void ForgetControl(const Object* control);

}  // namespace skin
