// Native windows without a display: every window's geometry, show state,
// shape, procedure, surface and timers are plain state the test can read,
// and the message queue is driven by what the test and the program post.
//
// GetMessage hands out posted messages first, then the quit message, then
// paints and timers, like the classic queue. When nothing is queued it sends
// MsgIdle to every window; if that posts nothing either, it ends the loop
// with kStalledExitCode instead of blocking, and notes that it stalled, so a
// headless message loop always returns. Timers fire only when the test moves
// time on (AdvanceTime) or fires one (FireTimer).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_monitor_service.h"
#include "platform/window.h"

namespace platform::fake {

enum class FakeShowState { Normal, Minimized, Maximized };

struct FakeWindowState {
  std::u16string title;
  Rect rect;          // screen rectangle of the whole window
  Rect normalRect;    // where Restore puts a minimised or maximised window
  NativeWindow owner = 0;
  bool modal = false;
  bool visible = false;
  bool foreign = false;  // a window of another process
  FakeShowState showState = FakeShowState::Normal;
  bool restoreToMaximized = false;  // minimised from the maximised state
  std::vector<Image> icons;
  WindowProc proc = nullptr;
  std::intptr_t userData = 0;
  std::vector<Rect> region;  // empty: the plain rectangle
  int regionChanges = 0;
  bool textInput = false;
  bool paintPending = false;
  std::vector<std::uint8_t> pixels;  // the surface, premultiplied ARGB32
  std::int32_t surfaceWidth = 0;
  std::int32_t surfaceHeight = 0;
  std::vector<std::vector<Rect>> presents;  // dirty lists, in order
};

class FakeWindowService final : public WindowService {
 public:
  static constexpr int kStalledExitCode = -1;

  // Maximising fills the work area of the monitors; timers run on the clock.
  FakeWindowService(const FakeMonitorService* monitors, FakeClock* clock);

  NativeWindow CreateNativeWindow(const WindowCreateInfo& info) override;
  // Owned windows go first; the window receives MsgDestroy before it is gone.
  void DestroyNativeWindow(NativeWindow window) override;
  bool IsWindow(NativeWindow window) const override;

  bool GetWindowRect(NativeWindow window, Rect* rect) const override;
  bool GetClientRect(NativeWindow window, Rect* rect) const override;
  bool MoveWindow(NativeWindow window, std::int32_t left, std::int32_t top) override;
  bool ResizeWindow(NativeWindow window, std::int32_t width, std::int32_t height) override;

  // True when the window exists.
  bool ShowWindow(NativeWindow window, ShowCommand command) override;
  bool IsWindowVisible(NativeWindow window) const override;
  bool IsZoomed(NativeWindow window) const override;
  bool IsIconic(NativeWindow window) const override;
  bool SetWindowTitle(NativeWindow window, const std::u16string& title) override;

  // Every request is recorded, also for windows that do not exist.
  bool SetForegroundWindow(NativeWindow window) override;

  bool SetWindowRegion(NativeWindow window, const std::vector<Rect>& region) override;

  // The window losing the capture receives MsgCaptureChanged.
  NativeWindow SetCapture(NativeWindow window) override;
  bool ReleaseCapture() override;
  NativeWindow GetCapture() const override;

  WindowProc GetWindowProc(NativeWindow window) const override;
  WindowProc SetWindowProc(NativeWindow window, WindowProc proc) override;
  std::intptr_t GetUserData(NativeWindow window) const override;
  std::intptr_t SetUserData(NativeWindow window, std::intptr_t value) override;
  // Gives 0: the program decides what a close request does.
  std::intptr_t DefWindowProc(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam) override;

  bool GetSurface(NativeWindow window, Surface* surface) override;
  void Present(NativeWindow window, const std::vector<Rect>& dirty) override;
  void InvalidateWindow(NativeWindow window) override;

  // Timers repeat until killed.
  bool SetTimer(NativeWindow window, std::uintptr_t id, std::uint32_t milliseconds) override;
  bool KillTimer(NativeWindow window, std::uintptr_t id) override;

  void StartTextInput(NativeWindow window) override;
  void StopTextInput(NativeWindow window) override;
  bool SetClipboardText(const std::u16string& text) override;
  std::u16string GetClipboardText() override { return m_clipboard; }

  bool GetMessage(MessageRecord* message, int* exitCode) override;
  std::intptr_t DispatchMessage(const MessageRecord& message) override;
  std::intptr_t SendMessage(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t lparam) override;
  // Window 0 posts to the queue itself. Keyboard and mouse input for a window
  // that a live modal window is owned by is dropped, as the real system does.
  bool PostMessage(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override;
  void PostQuitMessage(int exitCode) override;
  // Kept aside under a lock; GetMessage moves it into the queue.
  bool PostMessageFromAnyThread(NativeWindow window, std::uint32_t message,
                                std::uintptr_t wparam) override;

  // ---- For the test ----

  const FakeWindowState* Find(NativeWindow window) const;
  std::vector<NativeWindow> Windows() const;  // live windows in creation order
  // A window of another process, shown, with no procedure.
  NativeWindow AddForeignWindow(Rect rect);
  NativeWindow Foreground() const { return m_foreground; }
  const std::vector<NativeWindow>& ForegroundRequests() const { return m_foregroundRequests; }
  const std::deque<MessageRecord>& Queue() const { return m_queue; }
  bool Stalled() const { return m_stalled; }
  // Moves the clock on and posts MsgTimer for every timer that came due.
  void AdvanceTime(std::uint64_t milliseconds);
  // Posts MsgTimer for a running timer now; false when there is none.
  bool FireTimer(NativeWindow window, std::uintptr_t id);
  // Running timers and their intervals.
  std::map<std::pair<NativeWindow, std::uintptr_t>, std::uint32_t> Timers() const;
  // Messages every window procedure was called with, in order.
  const std::vector<MessageRecord>& Delivered() const { return m_delivered; }

 private:
  struct Timer {
    std::uint32_t interval = 0;
    std::uint64_t due = 0;
  };

  FakeWindowState* Get(NativeWindow window);
  const FakeWindowState* Get(NativeWindow window) const;
  std::intptr_t CallProc(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                         std::intptr_t lparam);
  void SetRect(NativeWindow window, FakeWindowState& state, Rect rect);
  void SetVisible(NativeWindow window, FakeWindowState& state, bool visible);
  bool IsBlockedByModal(NativeWindow window) const;
  void PostDueTimers();
  std::optional<std::size_t> TakeIndex(bool paintsAndTimers) const;

  const FakeMonitorService* m_monitors;
  FakeClock* m_clock;
  NativeWindow m_nextId = 0x00A00001;
  std::map<NativeWindow, FakeWindowState> m_windows;
  std::vector<NativeWindow> m_order;
  std::map<std::pair<NativeWindow, std::uintptr_t>, Timer> m_timers;
  std::deque<MessageRecord> m_queue;
  std::mutex m_inboxMutex;
  std::deque<MessageRecord> m_inbox;
  std::optional<int> m_quit;
  bool m_stalled = false;
  NativeWindow m_capture = 0;
  NativeWindow m_foreground = 0;
  std::vector<NativeWindow> m_foregroundRequests;
  std::u16string m_clipboard;
  std::vector<MessageRecord> m_delivered;
};

}  // namespace platform::fake
