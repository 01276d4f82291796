/*
 * Pins the rules of the in-memory window service that other tests use in place of a real desktop.
 * Messages reach a test by two paths: GetMessage hands out queued ones, which Drain collects
 * without dispatching, while some are sent straight to LoggingProc and end up in m_log. Time moves
 * only when a test calls AdvanceTime. The fixture points the global log at its own vector before
 * each test and clears it afterwards, because a window procedure is a plain function with no
 * object of its own.
 */
#include "platform/fake/fake_window_service.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace platform::fake {
namespace {

// Window procedures are plain functions; the test reaches its log through
// a pointer the test sets.
std::vector<MessageRecord>* g_log = nullptr;
FakeWindowService* g_service = nullptr;

// The fixed result 7 lets a test tell a call that reached this procedure from the 0 that dispatch
// gives without one.
std::intptr_t LoggingProc(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                          std::intptr_t lparam) {
  if (g_log != nullptr) g_log->push_back({window, message, wparam, lparam});
  return 7;
}

class FakeWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &m_log;
    g_service = &m_platform.window;
  }
  void TearDown() override {
    // m_log is destroyed before m_platform, being declared after it. With the pointer cleared, a
    // procedure called that late would not write to a dead vector.
    g_log = nullptr;
    g_service = nullptr;
  }

  NativeWindow Create(Rect rect, NativeWindow owner = 0, bool modal = false) {
    WindowCreateInfo info;
    info.rect = rect;
    info.owner = owner;
    info.modal = modal;
    info.proc = &LoggingProc;
    return m_platform.window.CreateNativeWindow(info);
  }
  // Takes messages until GetMessage returns false, either for a quit or because nothing is left,
  // and keeps the exit code that tells the two apart. Nothing is dispatched, so the window's
  // procedure does not see these messages.
  std::vector<std::uint32_t> Drain() {
    std::vector<std::uint32_t> messages;
    MessageRecord m;
    int code = 0;
    while (m_platform.window.GetMessage(&m, &code)) messages.push_back(m.message);
    m_exitCode = code;
    return messages;
  }

  FakePlatform m_platform;
  FakeWindowService& m_windows = m_platform.window;
  std::vector<MessageRecord> m_log;
  int m_exitCode = 0;
};

TEST_F(FakeWindows, QueueOrderIsPostedThenQuitThenPaintsAndTimers) {
  const NativeWindow w = Create({0, 0, 100, 100});
  m_windows.SetTimer(w, 5, 10);
  m_windows.InvalidateWindow(w);
  m_windows.InvalidateWindow(w);  // one paint, however often asked
  m_windows.AdvanceTime(10);
  m_windows.PostMessage(w, MsgUser, 1, 2);
  m_windows.PostQuitMessage(3);
  m_windows.PostMessage(w, MsgUser + 1, 0, 0);
  // The message posted after the quit still arrives before it. The paint and the timer message,
  // though asked for first, wait behind the quit and come out in the second drain.
  EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{MsgUser, MsgUser + 1}));
  EXPECT_EQ(m_exitCode, 3);
  EXPECT_FALSE(m_windows.Stalled());
  EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{MsgPaint, MsgTimer}));
  // The second loop has no quit to end it, so it stops with the stalled code in place of 3.
  EXPECT_EQ(m_exitCode, FakeWindowService::kStalledExitCode);
  EXPECT_TRUE(m_windows.Stalled());
}

TEST_F(FakeWindows, AnEmptyQueueSendsIdleAndThenEndsTheLoop) {
  const NativeWindow w = Create({0, 0, 10, 10});
  MessageRecord m;
  int code = 0;
  EXPECT_FALSE(m_windows.GetMessage(&m, &code));
  EXPECT_EQ(code, FakeWindowService::kStalledExitCode);
  // The idle message is sent directly to the procedure and is not returned by GetMessage, so it
  // shows only in the log.
  ASSERT_EQ(m_log.size(), 1u);
  EXPECT_EQ(m_log[0].window, w);
  EXPECT_EQ(m_log[0].message, MsgIdle);
}

TEST_F(FakeWindows, DispatchRunsTheCurrentProcedure) {
  const NativeWindow w = Create({0, 0, 10, 10});
  // SetWindowProc returns the procedure it replaces, which is how a caller can put the old one
  // back. SetUserData below returns the old value in the same way.
  EXPECT_EQ(m_windows.SetWindowProc(w, nullptr), &LoggingProc);
  EXPECT_EQ(m_windows.DispatchMessage({w, MsgUser, 0, 0}), 0);
  EXPECT_EQ(m_windows.SetWindowProc(w, &LoggingProc), nullptr);
  EXPECT_EQ(m_windows.DispatchMessage({w, MsgUser, 4, 5}), 7);
  EXPECT_EQ(m_windows.SetUserData(w, 42), 0);
  EXPECT_EQ(m_windows.SetUserData(w, 43), 42);
  EXPECT_EQ(m_windows.GetUserData(w), 43);
}

TEST_F(FakeWindows, ShowStatesRestoreWhereTheWindowWas) {
  // The window at x = 2000 to 2600 lies wholly on this monitor, so maximising must use its work
  // area, which ends at y = 1000 and not at 1024.
  m_platform.monitors.AddMonitor({1920, 0, 3200, 1024}, {1920, 0, 3200, 1000}, false);
  const NativeWindow w = Create({2000, 100, 2600, 500});
  ASSERT_TRUE(m_windows.ShowWindow(w, ShowCommand::Maximize));
  Rect rect;
  m_windows.GetWindowRect(w, &rect);
  EXPECT_EQ(rect, (Rect{1920, 0, 3200, 1000}));  // the work area of its own monitor
  EXPECT_TRUE(m_windows.IsZoomed(w));

  m_windows.ShowWindow(w, ShowCommand::Minimize);
  EXPECT_TRUE(m_windows.IsIconic(w));
  // A minimised window still counts as visible; only Hide changes that.
  EXPECT_TRUE(m_windows.IsWindowVisible(w));
  m_windows.ShowWindow(w, ShowCommand::Restore);  // back to maximised
  EXPECT_TRUE(m_windows.IsZoomed(w));
  // The first Restore undid the minimising; this second one undoes the maximising and must bring
  // back the original rectangle.
  m_windows.ShowWindow(w, ShowCommand::Restore);
  EXPECT_FALSE(m_windows.IsZoomed(w));
  m_windows.GetWindowRect(w, &rect);
  EXPECT_EQ(rect, (Rect{2000, 100, 2600, 500}));

  m_windows.ShowWindow(w, ShowCommand::Hide);
  EXPECT_FALSE(m_windows.IsWindowVisible(w));
  EXPECT_FALSE(m_windows.ShowWindow(w + 1000, ShowCommand::Normal));
}

TEST_F(FakeWindows, GeometryChangesArriveAsMessages) {
  // The starting size is 100 by 200, so each of the next two calls is a real change.
  const NativeWindow w = Create({10, 20, 110, 220});
  m_windows.MoveWindow(w, 30, 40);
  m_windows.ResizeWindow(w, 300, 200);
  m_windows.MoveWindow(w, 30, 40);  // no change, no message
  std::vector<MessageRecord> seen;
  MessageRecord m;
  while (m_windows.GetMessage(&m, nullptr)) seen.push_back(m);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, MsgMove);
  // Both messages carry two numbers packed in lparam: the new position for a move, the new width
  // and height for a resize.
  EXPECT_EQ(UnpackPoint(seen[0].lparam), (Point{30, 40}));
  EXPECT_EQ(seen[1].message, MsgSize);
  EXPECT_EQ(UnpackPoint(seen[1].lparam), (Point{300, 200}));
  Rect client;
  m_windows.GetClientRect(w, &client);
  EXPECT_EQ(client, (Rect{0, 0, 300, 200}));
}

TEST_F(FakeWindows, CaptureLossIsAnnounced) {
  const NativeWindow a = Create({0, 0, 10, 10});
  const NativeWindow other = m_windows.AddForeignWindow({50, 50, 60, 60});
  EXPECT_EQ(m_windows.SetCapture(a), 0u);
  EXPECT_EQ(m_windows.GetCapture(), a);
  EXPECT_EQ(m_windows.SetCapture(other), a);  // another window takes it
  ASSERT_FALSE(m_log.empty());
  // The loss is in the log without any GetMessage call, so it is sent at once by SetCapture. It
  // goes to the window that lost the capture.
  EXPECT_EQ(m_log.back().message, MsgCaptureChanged);
  EXPECT_EQ(m_log.back().window, a);
  EXPECT_TRUE(m_windows.ReleaseCapture());
  EXPECT_EQ(m_windows.GetCapture(), 0u);
  EXPECT_EQ(m_windows.SetCapture(a + 999), 0u);
}

TEST_F(FakeWindows, AModalDialogBlocksInputToItsOwner) {
  const NativeWindow owner = Create({0, 0, 100, 100});
  const NativeWindow dialog = Create({10, 10, 60, 60}, owner, true);
  m_windows.PostMessage(owner, MsgLButtonDown, 0, 0);
  m_windows.PostMessage(owner, MsgUser, 0, 0);
  m_windows.PostMessage(dialog, MsgKeyDown, VkEscape, 0);
  // Only input is held off: the owner's MsgUser gets through while its button press does not. That
  // press is dropped, not kept for later, since the drain after the dialog has gone shows the new
  // press alone.
  EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{MsgUser, MsgKeyDown}));
  m_windows.DestroyNativeWindow(dialog);
  m_windows.PostMessage(owner, MsgLButtonDown, 0, 0);
  EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{MsgLButtonDown}));
}

TEST_F(FakeWindows, DestroyingAWindowTakesItsOwnedWindowsAndMessages) {
  const NativeWindow owner = Create({0, 0, 100, 100});
  const NativeWindow owned = Create({10, 10, 60, 60}, owner);
  m_windows.SetCapture(owned);
  m_windows.SetTimer(owner, 1, 100);
  m_windows.PostMessage(owner, MsgUser, 0, 0);
  // Clears what the setup logged, so that the count below covers only the destruction.
  m_log.clear();
  m_windows.DestroyNativeWindow(owner);
  // The owned window goes first, then its owner. The owned window held the capture, yet no
  // MsgCaptureChanged is sent for it, so exactly two records remain.
  ASSERT_EQ(m_log.size(), 2u);
  EXPECT_EQ(m_log[0].window, owned);
  EXPECT_EQ(m_log[0].message, MsgDestroy);
  EXPECT_EQ(m_log[1].window, owner);
  EXPECT_FALSE(m_windows.IsWindow(owner));
  EXPECT_FALSE(m_windows.IsWindow(owned));
  EXPECT_EQ(m_windows.GetCapture(), 0u);
  EXPECT_TRUE(m_windows.Timers().empty());
  EXPECT_TRUE(m_windows.Queue().empty());
}

TEST_F(FakeWindows, TimersFireWhenTimeMovesOn) {
  const NativeWindow w = Create({0, 0, 10, 10});
  m_windows.SetTimer(w, 9, 50);
  m_windows.AdvanceTime(49);
  EXPECT_TRUE(m_windows.Queue().empty());
  // The 50 ms are reached by 49 + 1, so time adds up over separate calls.
  m_windows.AdvanceTime(1);
  ASSERT_EQ(m_windows.Queue().size(), 1u);
  // The timer's number travels in wparam.
  EXPECT_EQ(m_windows.Queue().front().wparam, 9u);
  m_windows.AdvanceTime(500);  // a timer message is never queued twice
  EXPECT_EQ(m_windows.Queue().size(), 1u);
  // Killing the timer also takes back its message that is already queued, so no late tick can
  // arrive.
  EXPECT_TRUE(m_windows.KillTimer(w, 9));
  EXPECT_TRUE(m_windows.Queue().empty());
  EXPECT_FALSE(m_windows.FireTimer(w, 9));
}

TEST_F(FakeWindows, TheSurfaceFollowsTheClientSize) {
  const NativeWindow w = Create({0, 0, 4, 3});
  Surface surface;
  ASSERT_TRUE(m_windows.GetSurface(w, &surface));
  EXPECT_EQ(surface.width, 4);
  EXPECT_EQ(surface.height, 3);
  // The stride is in bytes: 4 pixels of 4 bytes each make 16.
  EXPECT_EQ(surface.stride, 16);
  surface.pixels[0] = 0xFF;
  m_windows.Present(w, {{0, 0, 1, 1}});
  // The byte written through the surface is in the window's own pixels, so the surface is a view
  // of them and not a copy.
  EXPECT_EQ(m_windows.Find(w)->pixels[0], 0xFF);
  ASSERT_EQ(m_windows.Find(w)->presents.size(), 1u);

  m_windows.ResizeWindow(w, 8, 2);
  // The surface is fetched again after the resize, because the pixel store now has the new size, 8
  // * 2 * 4 = 64 bytes, and the earlier view described the old one.
  ASSERT_TRUE(m_windows.GetSurface(w, &surface));
  EXPECT_EQ(surface.width, 8);
  EXPECT_EQ(m_windows.Find(w)->pixels.size(), 8u * 2u * 4u);
  // With a width of 0 there is nothing to draw on, so GetSurface returns false and callers must
  // check for it.
  m_windows.ResizeWindow(w, 0, 2);
  EXPECT_FALSE(m_windows.GetSurface(w, &surface));
}

}  // namespace
}  // namespace platform::fake
