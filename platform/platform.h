// The set of services the program runs on; chosen once at start-up
// (platform/linux for the real program, platform/fake for tests).
#pragma once

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/debug_output.h"
#include "platform/file_watch.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "platform/monitor.h"
#include "platform/process.h"
#include "platform/settings_file.h"
#include "platform/shared_memory.h"
#include "platform/version_block.h"
#include "platform/window.h"

namespace platform {

struct Platform {
  WindowService* window = nullptr;
  MonitorService* monitors = nullptr;
  CursorService* cursor = nullptr;
  ProcessService* process = nullptr;
  SharedMemoryService* sharedMemory = nullptr;
  FolderService* folders = nullptr;
  SettingsFileService* settings = nullptr;
  LanguageService* language = nullptr;
  VersionService* version = nullptr;
  DebugOutput* debug = nullptr;
  Clock* clock = nullptr;
  FileWatchService* fileWatch = nullptr;
};

}  // namespace platform
