// The message loop: the queue of ready messages, timers, idle time, and
// sending and posting messages.
#include "platform/linux/x11_window_service.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/linux/x11_session.h"

namespace platform::x11 {

namespace {

void* PackPointer(std::uint64_t value) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

std::uint64_t UnpackPointer(const void* value) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
}

bool IsPointerOrKeyInput(std::uint32_t message) {
  return (message >= MsgKeyDown && message <= MsgSysKeyUp) ||
         (message >= MsgMouseMove && message <= MsgMouseWheel);
}

std::uint64_t NowMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

void X11WindowService::Queue(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) {
  m_ready.push_back({window, message, wparam, lparam});
  m_idleArmed = true;
}

bool X11WindowService::GetMessage(MessageRecord* message, int* exitCode) {
  if (!m_session.IsOpen() || m_eventBase == 0) {
    if (exitCode != nullptr) {
      *exitCode = 0;
    }
    return false;
  }
  for (;;) {
    if (!m_ready.empty()) {
      const MessageRecord next = m_ready.front();
      m_ready.pop_front();
      if (next.message == MsgQuit) {
        if (exitCode != nullptr) {
          *exitCode = static_cast<int>(next.wparam);
        }
        if (message != nullptr) {
          *message = next;
        }
        return false;
      }
      if (message != nullptr) {
        *message = next;
      }
      return true;
    }
    SDL_Event event;
    if (SDL_PollEvent(&event) == 1) {
      TakeEvent(event);
      continue;
    }
    // SDL_PollEvent stops at a marker it queued when it last read the X
    // connection; events pushed behind the marker are still waiting.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
      continue;
    }
    if (QueueDueTimers()) {
      continue;
    }
    if (m_idleArmed) {
      // Once per emptied queue: the renderer draws its frame here and sends
      // what it coalesced, then the loop sleeps until something happens.
      m_idleArmed = false;
      SendIdle();
      continue;
    }
    // Blocks on the X connection until an event comes or a timer is due: an
    // idle program uses no processor time.
    const int wait = m_timers.MillisecondsToNext(NowMilliseconds());
    if (wait < 0) {
      if (SDL_WaitEvent(&event) == 1) {
        TakeEvent(event);
        continue;
      }
      if (exitCode != nullptr) {
        *exitCode = 0;
      }
      return false;
    }
    if (SDL_WaitEventTimeout(&event, std::max(wait, 1)) == 1) {
      TakeEvent(event);
    }
  }
}

// The service's own events become messages here; the rest are input.
void X11WindowService::TakeEvent(const SDL_Event& event) {
  const std::uint32_t type = event.type;
  if (m_eventBase != 0 && type >= m_eventBase && type < m_eventBase + kServiceEventCount) {
    switch (type - m_eventBase) {
      case kPosted: {
        const NativeWindow window = event.user.windowID == 0 ? 0 : FromSdlId(event.user.windowID);
        if (event.user.windowID != 0 && window == 0) {
          return;  // posted to a window that is gone
        }
        Queue(window, static_cast<std::uint32_t>(event.user.code),
              static_cast<std::uintptr_t>(UnpackPointer(event.user.data1)),
              static_cast<std::intptr_t>(UnpackPointer(event.user.data2)));
        return;
      }
      case kPaint: {
        const NativeWindow window = UnpackPointer(event.user.data1);
        WindowRecord* record = Find(window);
        if (record != nullptr && record->paintPending) {
          record->paintPending = false;
          Queue(window, MsgPaint);
        }
        return;
      }
      case kPostedAnyThread: {
        // Looked up here, on the loop's thread: the window table is not locked.
        const NativeWindow window = UnpackPointer(event.user.data1);
        if (Find(window) != nullptr) {
          Queue(window, static_cast<std::uint32_t>(event.user.code),
                static_cast<std::uintptr_t>(UnpackPointer(event.user.data2)), 0);
        }
        return;
      }
      case kQuit:
        m_ready.push_back({0, MsgQuit, static_cast<std::uintptr_t>(event.user.code), 0});
        return;
      default:
        return;
    }
  }
  Translate(event);
}

// Timers run on the UI thread: the loop waits on the X connection no longer
// than the next timer is due. SDL's timer thread would have to wake the loop
// through a window, and SDL can pick for that a window that is being
// destroyed at the same moment, which ends the program with an X error.
bool X11WindowService::SetTimer(NativeWindow window, std::uintptr_t id,
                                std::uint32_t milliseconds) {
  if (Find(window) == nullptr) {
    return false;
  }
  m_timers.Set(window, id, milliseconds, NowMilliseconds());
  return true;
}

bool X11WindowService::KillTimer(NativeWindow window, std::uintptr_t id) {
  std::erase_if(m_ready, [&](const MessageRecord& m) {
    return m.window == window && m.message == MsgTimer && m.wparam == id;
  });
  return m_timers.Kill(window, id);
}

void X11WindowService::KillTimersOf(NativeWindow window) { m_timers.KillAllOf(window); }

bool X11WindowService::QueueDueTimers() {
  bool queued = false;
  for (const auto& due : m_timers.TakeDue(NowMilliseconds())) {
    // Named copies: clang 14 cannot capture structured bindings in a lambda.
    const NativeWindow window = due.first;
    const std::uintptr_t id = due.second;
    // Like the classic queue: one timer message at a time, late ticks merge.
    const bool waiting = std::any_of(m_ready.begin(), m_ready.end(), [&](const MessageRecord& m) {
      return m.window == window && m.message == MsgTimer && m.wparam == id;
    });
    if (!waiting) {
      Queue(window, MsgTimer, id);
      queued = true;
    }
  }
  return queued;
}

void X11WindowService::SendIdle() {
  std::vector<std::pair<std::uint64_t, NativeWindow>> windows;
  for (const auto& [id, record] : m_windows) {
    windows.emplace_back(record.order, id);
  }
  std::sort(windows.begin(), windows.end());
  for (const auto& entry : windows) {
    SendMessage(entry.second, MsgIdle, 0, 0);
  }
}

std::intptr_t X11WindowService::DispatchMessage(const MessageRecord& message) {
  if (message.window == 0) {
    return 0;
  }
  return SendMessage(message.window, message.message, message.wparam, message.lparam);
}

std::intptr_t X11WindowService::SendMessage(NativeWindow window, std::uint32_t message,
                                            std::uintptr_t wparam, std::intptr_t lparam) {
  const WindowRecord* record = Find(window);
  if (record == nullptr) {
    return 0;
  }
  WindowProc proc = record->proc;
  if (proc == nullptr) {
    return DefWindowProc(window, message, wparam, lparam);
  }
  return proc(window, message, wparam, lparam);
}

bool X11WindowService::PostMessage(NativeWindow window, std::uint32_t message,
                                   std::uintptr_t wparam, std::intptr_t lparam) {
  if (m_eventBase == 0) {
    return false;
  }
  std::uint32_t sdlId = 0;
  if (window != 0) {
    const WindowRecord* record = Find(window);
    if (record == nullptr) {
      return false;
    }
    sdlId = record->sdlId;
    if (IsPointerOrKeyInput(message) && ModalBlocker(window) != 0) {
      return true;
    }
  }
  return PushEvent(kPosted, sdlId, static_cast<std::int32_t>(message),
                   static_cast<std::uint64_t>(wparam), static_cast<std::uint64_t>(lparam));
}

bool X11WindowService::PostMessageFromAnyThread(NativeWindow window, std::uint32_t message,
                                               std::uintptr_t wparam) {
  // m_eventBase is set before any other thread can exist; SDL_PushEvent is
  // safe from any thread and wakes the loop's wait.
  if (m_eventBase == 0 || window == 0) {
    return false;
  }
  return PushEvent(kPostedAnyThread, 0, static_cast<std::int32_t>(message),
                   static_cast<std::uint64_t>(window), static_cast<std::uint64_t>(wparam));
}

void X11WindowService::PostQuitMessage(int exitCode) {
  if (m_eventBase == 0) {
    return;
  }
  PushEvent(kQuit, 0, exitCode, 0, 0);
}

bool X11WindowService::PushEvent(ServiceEvent kind, std::uint32_t sdlId, std::int32_t code,
                                 std::uint64_t data1, std::uint64_t data2) {
  SDL_Event event{};
  event.type = m_eventBase + kind;
  event.user.windowID = sdlId;
  event.user.code = code;
  event.user.data1 = PackPointer(data1);
  event.user.data2 = PackPointer(data2);
  return SDL_PushEvent(&event) == 1;
}

}  // namespace platform::x11
