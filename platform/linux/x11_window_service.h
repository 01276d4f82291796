// Native windows on SDL2 with Xlib underneath: frameless top-level windows
// whose native handle is the X11 window id, the message pump, timers, mouse
// capture, window shapes and the replaceable window procedure. Every call
// belongs on the UI thread, the one that runs the message loop.
//
// One class in parts, each in its own file around the window record
// (x11_window_record.h): x11_windows.cpp (create, show, geometry, shape,
// icons), x11_events.cpp (SDL and X events into messages, capture, double
// clicks, modal filtering), x11_message_loop.cpp (the queue, timers, idle,
// sending and posting), x11_frame_buffer.cpp (surface, shadow surface,
// present) and x11_clipboard.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/linux/click_tracker.h"
#include "platform/linux/timer_queue.h"
#include "platform/linux/x11_window_record.h"
#include "platform/window.h"

union SDL_Event;
struct _XDisplay;
union _XEvent;

namespace platform::x11 {

class X11Session;

class X11WindowService final : public WindowService {
 public:
  explicit X11WindowService(X11Session& session);
  ~X11WindowService() override;
  X11WindowService(const X11WindowService&) = delete;
  X11WindowService& operator=(const X11WindowService&) = delete;

  NativeWindow CreateNativeWindow(const WindowCreateInfo& info) override;
  void DestroyNativeWindow(NativeWindow window) override;
  bool IsWindow(NativeWindow window) const override;

  bool GetWindowRect(NativeWindow window, Rect* rect) const override;
  bool GetClientRect(NativeWindow window, Rect* rect) const override;
  bool MoveWindow(NativeWindow window, std::int32_t left, std::int32_t top) override;
  bool ResizeWindow(NativeWindow window, std::int32_t width, std::int32_t height) override;

  bool ShowWindow(NativeWindow window, ShowCommand command) override;
  bool IsWindowVisible(NativeWindow window) const override;
  bool IsZoomed(NativeWindow window) const override;
  bool IsIconic(NativeWindow window) const override;
  bool SetWindowTitle(NativeWindow window, const std::u16string& title) override;

  bool SetForegroundWindow(NativeWindow window) override;
  bool SetWindowRegion(NativeWindow window, const std::vector<Rect>& region) override;

  NativeWindow SetCapture(NativeWindow window) override;
  bool ReleaseCapture() override;
  NativeWindow GetCapture() const override;

  WindowProc GetWindowProc(NativeWindow window) const override;
  WindowProc SetWindowProc(NativeWindow window, WindowProc proc) override;
  std::intptr_t GetUserData(NativeWindow window) const override;
  std::intptr_t SetUserData(NativeWindow window, std::intptr_t value) override;
  std::intptr_t DefWindowProc(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                              std::intptr_t lparam) override;

  bool GetSurface(NativeWindow window, Surface* surface) override;
  void Present(NativeWindow window, const std::vector<Rect>& dirty) override;
  void InvalidateWindow(NativeWindow window) override;

  bool SetTimer(NativeWindow window, std::uintptr_t id, std::uint32_t milliseconds) override;
  bool KillTimer(NativeWindow window, std::uintptr_t id) override;

  void StartTextInput(NativeWindow window) override;
  void StopTextInput(NativeWindow window) override;
  bool SetClipboardText(const std::u16string& text) override;
  std::u16string GetClipboardText() override;

  bool GetMessage(MessageRecord* message, int* exitCode) override;
  std::intptr_t DispatchMessage(const MessageRecord& message) override;
  std::intptr_t SendMessage(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t lparam) override;
  bool PostMessage(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                   std::intptr_t lparam) override;
  void PostQuitMessage(int exitCode) override;
  bool PostMessageFromAnyThread(NativeWindow window, std::uint32_t message,
                                std::uintptr_t wparam) override;

 private:
  // x11_window_service.cpp: the window table.
  WindowRecord* Find(NativeWindow window);
  const WindowRecord* Find(NativeWindow window) const;
  NativeWindow FromSdlId(std::uint32_t sdlId) const;

  // x11_windows.cpp
  void SetNetWmTypeAndState(NativeWindow window, const WindowRecord& record);
  void SetIcons(NativeWindow window, const std::vector<Image>& icons);
  bool ShowRecord(NativeWindow window, WindowRecord& record, ShowCommand command);
  void NoteGeometry(NativeWindow window);
  void NoteConfigured(NativeWindow window, unsigned long serial);

  // x11_events.cpp
  static int FilterEvent(void* self, SDL_Event* event);
  bool KeepX11Event(_XEvent& event) const;
  void Translate(const SDL_Event& event);
  void TranslateWindowEvent(const SDL_Event& event);
  void TranslateX11Event(const _XEvent& event);
  void TranslatePointer(NativeWindow target, std::uint32_t message, std::uintptr_t wparam,
                        Point root);
  void GrabPointer(NativeWindow window);
  void TakeCaptureBack();
  void DeliverLostRelease(std::uint32_t button, Point root);
  NativeWindow ModalBlocker(NativeWindow window) const;
  void QueueInput(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                  std::intptr_t lparam);

  // x11_message_loop.cpp
  void Queue(NativeWindow window, std::uint32_t message, std::uintptr_t wparam = 0,
             std::intptr_t lparam = 0);
  void TakeEvent(const SDL_Event& event);
  bool QueueDueTimers();
  void SendIdle();
  bool PushEvent(ServiceEvent kind, std::uint32_t sdlId, std::int32_t code, std::uint64_t data1,
                 std::uint64_t data2);
  void KillTimersOf(NativeWindow window);

  X11Session& m_session;
  _XDisplay* m_display = nullptr;  // SDL's own connection, learnt from the first window
  std::uint32_t m_eventBase = 0;
  int m_xinputOpcode = -1;
  std::map<NativeWindow, WindowRecord> m_windows;
  std::map<std::uint32_t, NativeWindow> m_bySdlId;
  TimerQueue m_timers;
  std::deque<MessageRecord> m_ready;
  bool m_idleArmed = true;
  std::uint64_t m_nextOrder = 1;
  NativeWindow m_capture = 0;
  // Left and right buttons pressed on our windows and not yet released, and
  // those of them that were held when the capture was taken.
  std::uint32_t m_buttonsDown = 0;
  std::uint32_t m_captureButtons = 0;
  NativeWindow m_textInput = 0;
  ClickTracker m_clicks;
  Point m_lastRoot;
  bool m_quitAfterFirstFrame = false;  // VIVEDUZA_EXIT_AFTER_FIRST_FRAME=1
};

}  // namespace platform::x11
