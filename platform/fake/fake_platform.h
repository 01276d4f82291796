// Every platform service as an in-memory fake, wired together: one primary
// monitor of 1920 x 1080 with a 40-pixel panel at the bottom, an English
// (United States) user, a program at /usr/bin/viveduza-property, and
// nothing else until the test sets it up.
#pragma once

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_cursor_service.h"
#include "platform/fake/fake_debug_output.h"
#include "platform/fake/fake_file_watch_service.h"
#include "platform/fake/fake_folder_service.h"
#include "platform/fake/fake_language_service.h"
#include "platform/fake/fake_monitor_service.h"
#include "platform/fake/fake_process_service.h"
#include "platform/fake/fake_settings_file_service.h"
#include "platform/fake/fake_shared_memory_service.h"
#include "platform/fake/fake_version_service.h"
#include "platform/fake/fake_window_service.h"
#include "platform/platform.h"

namespace platform::fake {

struct FakePlatform {
  FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // The services as the program receives them; a test may point one of
  // them elsewhere before handing them on.
  Platform& Services() { return m_services; }
  const Platform& Services() const { return m_services; }

  FakeClock clock;
  FakeMonitorService monitors;
  FakeCursorService cursor;
  FakeWindowService window{&monitors, &clock};
  FakeProcessService process;
  FakeSharedMemoryService sharedMemory;
  FakeFolderService folders;
  FakeSettingsFileService settings;
  FakeLanguageService language;
  FakeVersionService version;
  FakeDebugOutput debug;
  FakeFileWatchService fileWatch;

 private:
  Platform m_services;
};

}  // namespace platform::fake
