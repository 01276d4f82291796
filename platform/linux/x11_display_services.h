// The X11 display services of the real program, owned together and plugged
// into a LinuxPlatform in one call.
#pragma once

#include "platform/linux/linux_platform.h"
#include "platform/linux/x11_cursor_service.h"
#include "platform/linux/x11_monitor_service.h"
#include "platform/linux/x11_session.h"
#include "platform/linux/x11_window_service.h"

namespace platform::x11 {

class X11DisplayServices {
 public:
  X11DisplayServices() : m_window(m_session), m_monitors(m_session), m_cursor(m_session) {}
  X11DisplayServices(const X11DisplayServices&) = delete;
  X11DisplayServices& operator=(const X11DisplayServices&) = delete;

  // False without an X display; the services then answer as if nothing
  // exists.
  bool IsOpen() const { return m_session.IsOpen(); }

  void PlugInto(LinuxPlatform& platform) {
    platform.SetDisplayServices(&m_window, &m_monitors, &m_cursor);
  }

  X11WindowService& Window() { return m_window; }
  X11MonitorService& Monitors() { return m_monitors; }
  X11CursorService& Cursor() { return m_cursor; }

 private:
  // Declared first: the services use the session until they are gone.
  X11Session m_session;
  X11WindowService m_window;
  X11MonitorService m_monitors;
  X11CursorService m_cursor;
};

}  // namespace platform::x11
