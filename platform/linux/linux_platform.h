// The real services of the program on Linux, gathered into a Platform. The
// display services (windows, monitors, cursor) are made by their own code
// and plugged in with SetDisplayServices.
#pragma once

#include "platform/cached_version_service.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_debug_output.h"
#include "platform/linux/linux_file_watch_service.h"
#include "platform/linux/linux_folder_service.h"
#include "platform/linux/linux_language_service.h"
#include "platform/linux/linux_process_service.h"
#include "platform/linux/linux_settings_file_service.h"
#include "platform/linux/linux_shared_memory_service.h"
#include "platform/linux/linux_version_service.h"
#include "platform/platform.h"

namespace platform {

class LinuxPlatform {
 public:
  LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  // The services stay owned by the caller and must outlive this object's use.
  void SetDisplayServices(WindowService* window, MonitorService* monitors, CursorService* cursor);

  const Platform& Services() const { return m_services; }

 private:
  LinuxProcessService m_process;
  LinuxSharedMemoryService m_sharedMemory;
  LinuxFolderService m_folders;
  LinuxSettingsFileService m_settings;
  LinuxLanguageService m_language;
  LinuxVersionService m_version;
  CachedVersionService m_cachedVersion{m_version};
  LinuxDebugOutput m_debug;
  LinuxClock m_clock;
  LinuxFileWatchService m_fileWatch;
  Platform m_services;
};

}  // namespace platform
