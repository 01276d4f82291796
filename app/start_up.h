// The program from start to end: single instance, toolkit and language,
// the application frame and main window, the message loop, the shut-down.
#pragma once

#include <functional>
#include <string>

#include "app/panel_host.h"
#include "app/program_resources.h"
#include "platform/platform.h"
#include "skin/toolkit.h"

namespace app {

inline constexpr char16_t SettingsFileName[] = u"CovVIveduza.set";
inline constexpr char16_t WindowTitle[] = u"Corvane VIveduza Property";
// The classic show command the program starts with: shown, normal size.
inline constexpr std::int32_t ShowNormalCommand = 1;

struct StartupOptions {
  // Makes the setting panel hosted by the main window; none when empty.
  PanelFactory panelFactory;
  // Runs once the toolkit engine is up, before any window exists: where the
  // display driver is attached to the toolkit.
  std::function<void()> onEngineStarted;
  // When set, every preview stream that ends appends its frame counts here.
  std::string previewStatsPath;
};

// Runs the program on `services` and returns its exit code, always 0. A
// second copy only brings the first copy's main window forward.
int RunProgram(const platform::Platform& services, const StartupOptions& options);

// Pushes the user's interface language into the toolkit (unless the settings
// file says the language is set from elsewhere), then sets the layout
// direction from the toolkit's current language. Returns the right-to-left
// flag, 0 or 1.
int SetUpInterfaceLanguage(const platform::Platform& services);
// The flag as the last SetUpInterfaceLanguage decided it.
int RightToLeftFlag();

void FillAppDescriptor(skin::AppDescriptor& descriptor, ModuleInstance instance,
                       std::int32_t showCommand);

// The resource package beside the program file; empty without a program path.
std::u16string ResourcePackagePath(const platform::Platform& services);

}  // namespace app
