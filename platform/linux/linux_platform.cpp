/*
 * Builds the Linux services and fills the Platform table with pointers to them; the three display
 * entries are set by SetDisplayServices.
 */
#include "platform/linux/linux_platform.h"

#include <unistd.h>

namespace platform {

// Members are built in declaration order, so m_process can already give the path m_sharedMemory
// needs.
LinuxPlatform::LinuxPlatform()
    : m_sharedMemory(m_process.ModuleFileName(), ::getuid(), ProcessEnvironment()) {
  m_services.process = &m_process;
  m_services.sharedMemory = &m_sharedMemory;
  m_services.folders = &m_folders;
  m_services.settings = &m_settings;
  m_services.language = &m_language;
  // The caching wrapper is published, not the m_version it reads through.
  m_services.version = &m_cachedVersion;
  m_services.debug = &m_debug;
  m_services.clock = &m_clock;
  m_services.fileWatch = &m_fileWatch;
}

void LinuxPlatform::SetDisplayServices(WindowService* window, MonitorService* monitors,
                                       CursorService* cursor) {
  m_services.window = window;
  m_services.monitors = monitors;
  m_services.cursor = cursor;
}

}  // namespace platform
