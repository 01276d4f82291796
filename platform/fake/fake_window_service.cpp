/*
 * Simulates a window system in memory: a map from id to window state, a list of ids in creation
 * order and one message queue. Changes of rectangle or visibility go through SetRect and
 * SetVisible, which queue the matching messages, while CallProc runs a window procedure on the
 * spot and records the call. GetMessage takes a record off the queue, and the program hands it to
 * DispatchMessage to reach the procedure. The inbox alone is guarded by a lock; the rest of the
 * state belongs to the thread that runs the loop.
 */
#include "platform/fake/fake_window_service.h"

#include <algorithm>
#include <utility>

namespace platform::fake {
namespace {

// Both ranges are inclusive and count every value between their ends as input, so this rests on
// the numeric order of the message constants.
bool IsInput(std::uint32_t message) {
  return (message >= MsgKeyDown && message <= MsgSysKeyUp) ||
         (message >= MsgMouseMove && message <= MsgMouseWheel);
}

}  // namespace

FakeWindowService::FakeWindowService(const FakeMonitorService* monitors, FakeClock* clock)
    : m_monitors(monitors), m_clock(clock) {}

// The pointer leads into a map node: it survives other windows coming and going but not the
// window's own destruction, so look it up again after running a procedure.
FakeWindowState* FakeWindowService::Get(NativeWindow window) {
  const auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

const FakeWindowState* FakeWindowService::Get(NativeWindow window) const {
  const auto it = m_windows.find(window);
  return it == m_windows.end() ? nullptr : &it->second;
}

const FakeWindowState* FakeWindowService::Find(NativeWindow window) const { return Get(window); }

std::vector<NativeWindow> FakeWindowService::Windows() const { return m_order; }

// Gives 0 when an owner is named that is not a live window. Ids come from a counter that only goes
// up, so a destroyed window's id is not handed out again.
NativeWindow FakeWindowService::CreateNativeWindow(const WindowCreateInfo& info) {
  if (info.owner != 0 && !IsWindow(info.owner)) return 0;
  const NativeWindow id = m_nextId++;
  FakeWindowState& state = m_windows[id];
  state.title = info.title;
  state.rect = info.rect;
  state.normalRect = info.rect;
  state.owner = info.owner;
  state.modal = info.modal;
  state.icons = info.icons;
  state.proc = info.proc;
  m_order.push_back(id);
  // The state starts hidden, so SetVisible sees a change and queues MsgShowWindow and a paint;
  // setting the field directly would skip both.
  if (info.visible) SetVisible(id, state, true);
  return id;
}

NativeWindow FakeWindowService::AddForeignWindow(Rect rect) {
  const NativeWindow id = m_nextId++;
  FakeWindowState& state = m_windows[id];
  state.rect = rect;
  state.normalRect = rect;
  state.visible = true;
  state.foreign = true;
  m_order.push_back(id);
  return id;
}

void FakeWindowService::DestroyNativeWindow(NativeWindow window) {
  if (!IsWindow(window)) return;
  // The ids are collected first because each nested call erases from m_order, which would break a
  // loop running over it.
  std::vector<NativeWindow> owned;
  for (NativeWindow w : m_order) {
    if (m_windows.at(w).owner == window) owned.push_back(w);
  }
  // A procedure run here may already have destroyed another window of this list; the check at the
  // top makes that second call harmless.
  for (NativeWindow w : owned) DestroyNativeWindow(w);
  // Sent while the window is still in the map, so its procedure can still read its rectangle, user
  // data and the rest.
  CallProc(window, MsgDestroy, 0, 0);
  if (!IsWindow(window)) return;  // the procedure destroyed it itself
  if (m_capture == window) m_capture = 0;
  if (m_foreground == window) m_foreground = 0;
  // Timers and queued records go with the window, so GetMessage does not hand out messages for an
  // id that is gone. Records still in the inbox are filtered when GetMessage moves them.
  std::erase_if(m_timers, [window](const auto& t) { return t.first.first == window; });
  std::erase_if(m_queue, [window](const MessageRecord& m) { return m.window == window; });
  std::erase(m_order, window);
  m_windows.erase(window);
}

bool FakeWindowService::IsWindow(NativeWindow window) const { return Get(window) != nullptr; }

bool FakeWindowService::GetWindowRect(NativeWindow window, Rect* rect) const {
  const FakeWindowState* state = Get(window);
  if (state == nullptr || rect == nullptr) return false;
  *rect = state->rect;
  return true;
}

bool FakeWindowService::GetClientRect(NativeWindow window, Rect* rect) const {
  const FakeWindowState* state = Get(window);
  if (state == nullptr || rect == nullptr) return false;
  *rect = {0, 0, state->rect.Width(), state->rect.Height()};
  return true;
}

// Queues MsgMove only when the top left corner changed and MsgSize only when the width or height
// did: going from {10, 10, 110, 60} to {20, 10, 120, 60} keeps 100 by 50 and posts MsgMove alone.
// normalRect is left to the callers.
void FakeWindowService::SetRect(NativeWindow window, FakeWindowState& state, Rect rect) {
  const Rect old = state.rect;
  state.rect = rect;
  if (old.left != rect.left || old.top != rect.top) {
    PostMessage(window, MsgMove, 0, PackPoint(rect.left, rect.top));
  }
  if (old.Width() != rect.Width() || old.Height() != rect.Height()) {
    PostMessage(window, MsgSize, 0, PackPoint(rect.Width(), rect.Height()));
    if (state.visible) InvalidateWindow(window);
  }
}

bool FakeWindowService::MoveWindow(NativeWindow window, std::int32_t left, std::int32_t top) {
  FakeWindowState* state = Get(window);
  if (state == nullptr) return false;
  SetRect(window, *state,
          {left, top, left + state->rect.Width(), top + state->rect.Height()});
  // Only a window in the normal state updates the rectangle to restore to; moving a maximised one
  // must not overwrite it.
  if (state->showState == FakeShowState::Normal) state->normalRect = state->rect;
  return true;
}

bool FakeWindowService::ResizeWindow(NativeWindow window, std::int32_t width,
                                     std::int32_t height) {
  FakeWindowState* state = Get(window);
  // A size of zero is accepted, but GetSurface then fails for the window until it has an area
  // again.
  if (state == nullptr || width < 0 || height < 0) return false;
  SetRect(window, *state,
          {state->rect.left, state->rect.top, state->rect.left + width, state->rect.top + height});
  if (state->showState == FakeShowState::Normal) state->normalRect = state->rect;
  return true;
}

void FakeWindowService::SetVisible(NativeWindow window, FakeWindowState& state, bool visible) {
  if (state.visible == visible) return;
  state.visible = visible;
  PostMessage(window, MsgShowWindow, visible ? 1 : 0, 0);
  if (visible) InvalidateWindow(window);
}

bool FakeWindowService::ShowWindow(NativeWindow window, ShowCommand command) {
  FakeWindowState* state = Get(window);
  if (state == nullptr) return false;
  switch (command) {
    case ShowCommand::Hide:
      SetVisible(window, *state, false);
      break;
    case ShowCommand::Normal:
    case ShowCommand::Restore:
      // Minimising leaves rect as it was, so SetRect may find no change of size; the restored
      // message is therefore posted here.
      if (state->showState == FakeShowState::Minimized) {
        PostMessage(window, MsgSize, SizeRestored, PackPoint(state->rect.Width(), state->rect.Height()));
      }
      if (state->showState == FakeShowState::Minimized && state->restoreToMaximized) {
        // The rectangle is still the maximised one. A window maximised, minimised and restored is
        // thus maximised again, and a second Restore takes it to normalRect.
        state->showState = FakeShowState::Maximized;
      } else if (state->showState != FakeShowState::Normal) {
        state->showState = FakeShowState::Normal;
        SetRect(window, *state, state->normalRect);
      }
      state->restoreToMaximized = false;
      SetVisible(window, *state, true);
      break;
    case ShowCommand::Minimize:
      // Minimising twice must not run this again: the second pass would see Minimized and forget
      // that the window came from the maximised state.
      if (state->showState != FakeShowState::Minimized) {
        state->restoreToMaximized = state->showState == FakeShowState::Maximized;
        state->showState = FakeShowState::Minimized;
        PostMessage(window, MsgSize, SizeMinimized, PackPoint(state->rect.Width(), state->rect.Height()));
      }
      SetVisible(window, *state, true);
      break;
    case ShowCommand::Maximize: {
      // Saved only from the normal state; maximising an already maximised window would otherwise
      // store the work area as the place to restore to.
      if (state->showState == FakeShowState::Normal) state->normalRect = state->rect;
      state->showState = FakeShowState::Maximized;
      state->restoreToMaximized = false;
      // The monitor is chosen by the centre of the current rectangle: {100, 100, 500, 400} asks
      // for the point (300, 250). If that monitor gives no information the primary work area is
      // used, and without a monitor service the window keeps its rectangle.
      Rect work = m_monitors != nullptr ? m_monitors->PrimaryWorkArea() : state->rect;
      if (m_monitors != nullptr) {
        const Point centre{(state->rect.left + state->rect.right) / 2,
                           (state->rect.top + state->rect.bottom) / 2};
        MonitorInfoRecord info;
        if (m_monitors->GetMonitorInfo(m_monitors->MonitorFromPoint(centre), &info)) {
          work = info.work;
        }
      }
      SetRect(window, *state, work);
      SetVisible(window, *state, true);
      break;
    }
    // Unlike Normal, this keeps a minimised or maximised state. No command here changes the
    // foreground window.
    case ShowCommand::ShowNoActivate:
      SetVisible(window, *state, true);
      break;
  }
  return true;
}

bool FakeWindowService::IsWindowVisible(NativeWindow window) const {
  const FakeWindowState* state = Get(window);
  return state != nullptr && state->visible;
}

bool FakeWindowService::IsZoomed(NativeWindow window) const {
  const FakeWindowState* state = Get(window);
  return state != nullptr && state->showState == FakeShowState::Maximized;
}

bool FakeWindowService::IsIconic(NativeWindow window) const {
  const FakeWindowState* state = Get(window);
  return state != nullptr && state->showState == FakeShowState::Minimized;
}

bool FakeWindowService::SetWindowTitle(NativeWindow window, const std::u16string& title) {
  FakeWindowState* state = Get(window);
  if (state == nullptr) return false;
  state->title = title;
  return true;
}

bool FakeWindowService::SetForegroundWindow(NativeWindow window) {
  m_foregroundRequests.push_back(window);
  if (!IsWindow(window)) return false;
  m_foreground = window;
  return true;
}

bool FakeWindowService::SetWindowRegion(NativeWindow window, const std::vector<Rect>& region) {
  FakeWindowState* state = Get(window);
  if (state == nullptr) return false;
  state->region = region;
  // Counts calls, not differences: setting an equal region again still adds one.
  ++state->regionChanges;
  return true;
}

NativeWindow FakeWindowService::SetCapture(NativeWindow window) {
  if (!IsWindow(window)) return 0;
  const NativeWindow previous = m_capture;
  // Stored before the old holder is told, so its procedure already sees the new window in
  // GetCapture. Capturing again for the same window sends nothing.
  m_capture = window;
  if (previous != 0 && previous != window) {
    CallProc(previous, MsgCaptureChanged, 0, static_cast<std::intptr_t>(window));
  }
  return previous;
}

bool FakeWindowService::ReleaseCapture() {
  const NativeWindow previous = m_capture;
  // Cleared before the call, so a procedure that releases the capture again while handling
  // MsgCaptureChanged finds none and is not called a second time.
  m_capture = 0;
  if (previous != 0) CallProc(previous, MsgCaptureChanged, 0, 0);
  return true;
}

NativeWindow FakeWindowService::GetCapture() const { return m_capture; }

WindowProc FakeWindowService::GetWindowProc(NativeWindow window) const {
  const FakeWindowState* state = Get(window);
  return state == nullptr ? nullptr : state->proc;
}

// Gives back the procedure it replaces, so a caller can forward messages to it or put it back
// later.
WindowProc FakeWindowService::SetWindowProc(NativeWindow window, WindowProc proc) {
  FakeWindowState* state = Get(window);
  if (state == nullptr) return nullptr;
  return std::exchange(state->proc, proc);
}

std::intptr_t FakeWindowService::GetUserData(NativeWindow window) const {
  const FakeWindowState* state = Get(window);
  return state == nullptr ? 0 : state->userData;
}

std::intptr_t FakeWindowService::SetUserData(NativeWindow window, std::intptr_t value) {
  FakeWindowState* state = Get(window);
  if (state == nullptr) return 0;
  return std::exchange(state->userData, value);
}

std::intptr_t FakeWindowService::DefWindowProc(NativeWindow, std::uint32_t, std::uintptr_t,
                                               std::intptr_t) {
  return 0;
}

bool FakeWindowService::GetSurface(NativeWindow window, Surface* surface) {
  FakeWindowState* state = Get(window);
  if (state == nullptr || surface == nullptr) return false;
  const std::int32_t width = state->rect.Width();
  const std::int32_t height = state->rect.Height();
  if (width <= 0 || height <= 0) return false;
  // The buffer is made on first use and replaced only when the size differs, so drawing persists
  // between calls; a new size starts from all zeros. A 100 by 50 window gets 20000 bytes with 400
  // to a row. A pointer handed out earlier does not outlast such a change.
  if (state->surfaceWidth != width || state->surfaceHeight != height) {
    state->surfaceWidth = width;
    state->surfaceHeight = height;
    state->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  }
  *surface = {state->pixels.data(), width, height, width * 4};
  return true;
}

void FakeWindowService::Present(NativeWindow window, const std::vector<Rect>& dirty) {
  FakeWindowState* state = Get(window);
  if (state != nullptr) state->presents.push_back(dirty);
}

// Several invalidations merge into one queued paint. GetMessage clears the flag when it takes that
// paint, before the procedure runs, so invalidating while painting queues a new one.
void FakeWindowService::InvalidateWindow(NativeWindow window) {
  FakeWindowState* state = Get(window);
  if (state == nullptr || state->paintPending) return;
  state->paintPending = true;
  m_queue.push_back({window, MsgPaint, 0, 0});
}

bool FakeWindowService::SetTimer(NativeWindow window, std::uintptr_t id,
                                 std::uint32_t milliseconds) {
  if (!IsWindow(window)) return false;
  // An interval of 0 becomes 1. Setting an id that already runs replaces its interval and counts
  // afresh from now. Without a clock the timer never comes due and only FireTimer can post it.
  const std::uint32_t interval = std::max<std::uint32_t>(milliseconds, 1);
  const std::uint64_t now = m_clock != nullptr ? m_clock->NowMilliseconds() : 0;
  m_timers[{window, id}] = {interval, now + interval};
  return true;
}

bool FakeWindowService::KillTimer(NativeWindow window, std::uintptr_t id) {
  // A tick already queued is removed too, so the program gets none after killing the timer. The
  // result tells only whether the timer was running.
  std::erase_if(m_queue, [&](const MessageRecord& m) {
    return m.window == window && m.message == MsgTimer && m.wparam == id;
  });
  return m_timers.erase({window, id}) > 0;
}

void FakeWindowService::StartTextInput(NativeWindow window) {
  if (FakeWindowState* state = Get(window)) state->textInput = true;
}

void FakeWindowService::StopTextInput(NativeWindow window) {
  if (FakeWindowState* state = Get(window)) state->textInput = false;
}

bool FakeWindowService::SetClipboardText(const std::u16string& text) {
  m_clipboard = text;
  return true;
}

// With false, finds the first record that is neither a paint nor a timer. With true, gives the
// front of the queue, whatever it is.
std::optional<std::size_t> FakeWindowService::TakeIndex(bool paintsAndTimers) const {
  for (std::size_t i = 0; i < m_queue.size(); ++i) {
    const std::uint32_t m = m_queue[i].message;
    if (paintsAndTimers || (m != MsgPaint && m != MsgTimer)) return i;
  }
  return std::nullopt;
}

void FakeWindowService::PostDueTimers() {
  if (m_clock == nullptr) return;
  const std::uint64_t now = m_clock->NowMilliseconds();
  for (auto& entry : m_timers) {
    Timer& timer = entry.second;
    if (timer.due > now) continue;
    const NativeWindow window = entry.first.first;
    const std::uintptr_t id = entry.first.second;
    // At most one tick per timer is added while one waits, and the next due time counts from now:
    // a timer of 10 set at time 0 and advanced by 35 in one step posts a single MsgTimer and is
    // next due at 45.
    const bool pending = std::any_of(m_queue.begin(), m_queue.end(), [&](const MessageRecord& m) {
      return m.window == window && m.message == MsgTimer && m.wparam == id;
    });
    if (!pending) m_queue.push_back({window, MsgTimer, id, 0});
    timer.due = now + timer.interval;
  }
}

// Queues a tick even when one is already waiting and leaves the due time alone, so the timer's own
// schedule is not shifted.
bool FakeWindowService::FireTimer(NativeWindow window, std::uintptr_t id) {
  if (!m_timers.contains({window, id})) return false;
  m_queue.push_back({window, MsgTimer, id, 0});
  return true;
}

std::map<std::pair<NativeWindow, std::uintptr_t>, std::uint32_t> FakeWindowService::Timers() const {
  std::map<std::pair<NativeWindow, std::uintptr_t>, std::uint32_t> timers;
  for (const auto& [key, timer] : m_timers) timers[key] = timer.interval;
  return timers;
}

void FakeWindowService::AdvanceTime(std::uint64_t milliseconds) {
  if (m_clock == nullptr) return;
  m_clock->Advance(milliseconds);
  PostDueTimers();
}

bool FakeWindowService::GetMessage(MessageRecord* message, int* exitCode) {
  m_stalled = false;
  while (true) {
    {
      // The lock is held only for the move. An idle handler further down may call
      // PostMessageFromAnyThread on this same thread, which would deadlock if the lock were still
      // held.
      std::lock_guard lock(m_inboxMutex);
      for (const MessageRecord& posted : m_inbox) {
        if (IsWindow(posted.window)) m_queue.push_back(posted);
      }
      m_inbox.clear();
    }
    std::optional<std::size_t> index = TakeIndex(false);
    if (!index && m_quit) {
      if (exitCode != nullptr) *exitCode = *m_quit;
      // The quit request is used up here, so a later GetMessage can run a new loop instead of
      // ending at once.
      m_quit.reset();
      return false;
    }
    if (!index) index = TakeIndex(true);
    if (index) {
      // Copied before the erase, which destroys the queue's own record.
      const MessageRecord taken = m_queue[*index];
      m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(*index));
      if (taken.message == MsgPaint) {
        if (FakeWindowState* state = Get(taken.window)) state->paintPending = false;
      }
      if (message != nullptr) *message = taken;
      return true;
    }
    // Runs over a copy because idle handlers may create or destroy windows; the check skips those
    // destroyed earlier in the same round.
    for (NativeWindow w : std::vector<NativeWindow>(m_order)) {
      if (IsWindow(w)) CallProc(w, MsgIdle, 0, 0);
    }
    if (!m_queue.empty() || m_quit) continue;
    m_stalled = true;
    if (exitCode != nullptr) *exitCode = kStalledExitCode;
    return false;
  }
}

std::intptr_t FakeWindowService::CallProc(NativeWindow window, std::uint32_t message,
                                          std::uintptr_t wparam, std::intptr_t lparam) {
  FakeWindowState* state = Get(window);
  if (state == nullptr) return 0;
  // Recorded before the procedure runs, so messages it sends in turn appear after this one, and
  // also when the window has no procedure. The procedure may destroy the window, so state must not
  // be touched after the call.
  m_delivered.push_back({window, message, wparam, lparam});
  if (state->proc == nullptr) return 0;
  return state->proc(window, message, wparam, lparam);
}

std::intptr_t FakeWindowService::DispatchMessage(const MessageRecord& message) {
  return CallProc(message.window, message.message, message.wparam, message.lparam);
}

std::intptr_t FakeWindowService::SendMessage(NativeWindow window, std::uint32_t message,
                                             std::uintptr_t wparam, std::intptr_t lparam) {
  return CallProc(window, message, wparam, lparam);
}

// Looks at direct ownership only, and a modal window counts for as long as it exists, shown or
// hidden.
bool FakeWindowService::IsBlockedByModal(NativeWindow window) const {
  return std::any_of(m_windows.begin(), m_windows.end(), [window](const auto& entry) {
    return entry.second.owner == window && entry.second.modal;
  });
}

bool FakeWindowService::PostMessage(NativeWindow window, std::uint32_t message,
                                    std::uintptr_t wparam, std::intptr_t lparam) {
  if (window != 0 && !IsWindow(window)) return false;
  // Dropped input still reports success, so the caller cannot tell it from a queued message.
  if (window != 0 && IsInput(message) && IsBlockedByModal(window)) return true;
  m_queue.push_back({window, message, wparam, lparam});
  return true;
}

// Calling this again before GetMessage delivers the quit replaces the earlier exit code.
void FakeWindowService::PostQuitMessage(int exitCode) { m_quit = exitCode; }

// Reports success without checking the window, since the window map is not guarded by this lock;
// GetMessage makes that check on its own thread.
bool FakeWindowService::PostMessageFromAnyThread(NativeWindow window, std::uint32_t message,
                                                 std::uintptr_t wparam) {
  std::lock_guard lock(m_inboxMutex);
  m_inbox.push_back({window, message, wparam, 0});
  return true;
}

}  // namespace platform::fake
