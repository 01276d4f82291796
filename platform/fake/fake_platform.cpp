/*
 * Adds the default monitor and points the service table at the fakes held by the same object. The
 * table stores their addresses, so it must not be used after that object is gone.
 */
#include "platform/fake/fake_platform.h"

namespace platform::fake {

FakePlatform::FakePlatform() {
  monitors.AddMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true);
  m_services.window = &window;
  m_services.monitors = &monitors;
  m_services.cursor = &cursor;
  m_services.process = &process;
  m_services.sharedMemory = &sharedMemory;
  m_services.folders = &folders;
  m_services.settings = &settings;
  m_services.language = &language;
  m_services.version = &version;
  m_services.debug = &debug;
  m_services.clock = &clock;
  m_services.fileWatch = &fileWatch;
}

}  // namespace platform::fake
