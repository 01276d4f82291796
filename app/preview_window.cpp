/*
 * Runs the camera preview: opens its window beside the main one, streams while the window can be
 * seen, and shows a text where there is no picture. Refresh is the hub: opening, size and show
 * messages and FollowCamera lead to it, and it compares the source's filter with the one held to
 * start or stop the stream. Frames go through a mailbox whose notice is posted to the interface
 * thread, where TakeNotice draws the newest. Close undoes what Open bound, in an order that
 * matters, and the destructor relies on it.
 */
#include "app/preview_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "app/start_up.h"
#include "app/ui_string.h"
#include "camera/frame_converter.h"
#include "platform/text.h"

namespace app {
namespace {

// The one preview whose window procedure is replaced.
PreviewWindow* g_preview = nullptr;

// The context is the `this` that Open put in the event row, which turns the plain callback into a
// member call.
std::intptr_t OnResizeHandler(skin::Object* source, std::uint32_t code, const void* data,
                              void* context) {
  if (context == nullptr) return 0;
  return static_cast<PreviewWindow*>(context)->OnResize(source, code, data);
}

// Bound in Close over the row from Open, so that a resize event no longer carries a pointer to the
// preview.
const skin::EventMapRow kPreviewEventUnmap[] = {{"resize", nullptr, nullptr}};

std::u16string UiText(int id) { return GetUiString(id); }

// The work area of the monitor that holds `rect`'s centre, else the
// primary one.
platform::Rect WorkAreaAround(const platform::Platform& services, const platform::Rect& rect) {
  platform::Rect work = services.monitors->PrimaryWorkArea();
  const platform::Point middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  platform::MonitorInfoRecord info;
  if (const platform::MonitorHandle monitor = services.monitors->MonitorFromPoint(middle);
      monitor != 0 && services.monitors->GetMonitorInfo(monitor, &info) && !info.work.IsEmpty()) {
    work = info.work;
  }
  return work;
}

}  // namespace

// Takes the full width first and falls back to the full height when that comes out too tall. A
// 1920 x 1080 frame in 640 x 480 gives 640 x 360; a 640 x 480 frame in 640 x 240 would need a
// height of 480, so it becomes 320 x 240. The products are 64-bit so that large sizes do not
// overflow, and a very flat or narrow frame still gets one pixel. A size that is zero or negative
// yields 0 x 0.
platform::Size FitPicture(platform::Size frame, std::int32_t width, std::int32_t height) {
  if (frame.width <= 0 || frame.height <= 0 || width <= 0 || height <= 0) return {0, 0};
  const std::int64_t byWidth = std::int64_t{width} * frame.height / frame.width;
  if (byWidth <= height) return {width, static_cast<std::int32_t>(std::max<std::int64_t>(byWidth, 1))};
  const std::int64_t byHeight = std::int64_t{height} * frame.width / frame.height;
  return {static_cast<std::int32_t>(std::max<std::int64_t>(byHeight, 1)), height};
}

platform::Rect PreviewPlacement(const platform::Platform& services, platform::NativeWindow main,
                                platform::Size picture, std::int32_t titleHeight,
                                bool rightToLeft) {
  if (services.window == nullptr || services.monitors == nullptr) return {};
  platform::Rect anchor = services.monitors->PrimaryWorkArea();
  // GetWindowRect fills the anchor only when the main window is visible and not minimised;
  // otherwise the anchor stays the primary work area and the preview is centred there.
  const bool haveMain = main != 0 && services.window->IsWindowVisible(main) &&
                        !services.window->IsIconic(main) &&
                        services.window->GetWindowRect(main, &anchor);
  const platform::Rect work = WorkAreaAround(services, anchor);
  // At least 1, because FitPicture would answer 0 x 0 if the title bar used up the whole work
  // area.
  const std::int32_t pictureHeight = std::max(1, work.Height() - titleHeight);
  platform::Size fitted =
      FitPicture(picture, std::min(picture.width, work.Width()), std::min(picture.height, pictureHeight));
  if (!haveMain) {
    const std::int32_t left = work.left + (work.Width() - fitted.width) / 2;
    const std::int32_t top = work.top + (work.Height() - fitted.height - titleHeight) / 2;
    return {left, top, left + fitted.width, top + fitted.height + titleHeight};
  }
  // Say the work area runs from 0 to 1920, the main window from 500 to 1300 and the picture is 640
  // x 480. The room after is 1920 - 1308 = 612 and before it is 492, so neither side takes the
  // whole picture. The roomier side wins and the picture shrinks to 612 x 459, with its left edge
  // at 1308.
  const std::int32_t roomAfter = work.right - (anchor.right + PreviewGap);  // right of the main window
  const std::int32_t roomBefore = anchor.left - PreviewGap - work.left;     // left of it
  // The side a reader's eye goes to next first, the other one next; a side
  // without room for the whole picture takes a smaller one, down to the
  // smallest the grip allows; without even that, over the main window.
  const bool preferAfter = !rightToLeft;
  bool after = preferAfter;
  bool beside = true;
  if ((preferAfter ? roomAfter : roomBefore) >= fitted.width) {
    after = preferAfter;
  } else if ((preferAfter ? roomBefore : roomAfter) >= fitted.width) {
    after = !preferAfter;
  } else {
    const std::int32_t preferredRoom = preferAfter ? roomAfter : roomBefore;
    const std::int32_t otherRoom = preferAfter ? roomBefore : roomAfter;
    // On equal room the preferred side is kept.
    after = otherRoom > preferredRoom ? !preferAfter : preferAfter;
    const std::int32_t room = after ? roomAfter : roomBefore;
    if (room >= PreviewMinimumPictureWidth) {
      fitted = FitPicture(picture, room, std::min(picture.height, pictureHeight));
    } else {
      beside = false;
    }
  }
  const std::int32_t width = fitted.width;
  const std::int32_t height = fitted.height + titleHeight;
  std::int32_t left = 0;
  if (beside) {
    left = after ? anchor.right + PreviewGap : anchor.left - PreviewGap - width;
  } else {
    // Over the main window the preview still goes to the edge of the work area on the chosen side,
    // which covers as little as possible of a main window standing away from that edge.
    left = after ? work.right - width : work.left;
  }
  // The inner max keeps the upper bound from falling below the lower one when the window is larger
  // than the work area, since std::clamp is undefined for such bounds. The window then starts at
  // the left or top edge.
  left = std::clamp(left, work.left, std::max(work.left, work.right - width));
  const std::int32_t top = std::clamp(anchor.top, work.top, std::max(work.top, work.bottom - height));
  return {left, top, left + width, top + height};
}

PreviewWindow::PreviewWindow(const platform::Platform& services, skin::Application* application,
                             PreviewSource& source)
    : m_services(services), m_application(application), m_source(source) {}

// Notices may still be queued for the interface thread. They hold only a weak pointer to m_self,
// so after this they find a null window or an expired pointer and do nothing.
PreviewWindow::~PreviewWindow() {
  Close();
  *m_self = nullptr;
}

void PreviewWindow::Toggle() {
  if (IsOpen()) {
    Close();
  } else {
    Open();
  }
}

// The 40 serves while there is no root container or its title bar cannot be measured, so the
// callers can subtract the title height in either case.
std::int32_t PreviewWindow::TitleHeight() const {
  platform::Rect title;
  if (m_root != nullptr && skin::GetControlRect(skin::FindControl(m_root, "DlgTitleBar"), &title) != 0) {
    return title.Height();
  }
  return 40;
}

void PreviewWindow::Open() {
  if (m_dialog != nullptr || m_application == nullptr || m_services.window == nullptr) return;
  skin::DialogDescriptor descriptor;
  descriptor.modal = 0;
  descriptor.layoutFile = PreviewLayoutFile;
  descriptor.resultCallback = OnDialogResult;
  descriptor.context = this;
  descriptor.closeButton = "butn_close";
  descriptor.dragControl = "DlgTitleBar";
  skin::Window* const dialog = skin::OpenDialog(m_application, descriptor);
  if (dialog == nullptr) return;
  m_dialog = dialog;
  m_window = skin::GetWindowHandle(dialog);
  m_root = skin::GetRootContainer(dialog);
  m_picture = skin::FindControl(m_root, "img_Picture");
  m_state = skin::FindControl(m_root, "view_PreviewState");
  if (m_root != nullptr) {
    // This reference is given back in Close; until then the root can be searched for its title
    // bar.
    skin::Tsi0Retain(m_root);
    const skin::EventMapRow rows[] = {{"resize", OnResizeHandler, this}};
    skin::BindEventMap(m_root, rows, 1);
  }
  // Only one preview at a time has its procedure replaced, because PreviewWindowProc finds its
  // object through g_preview. Another preview opened meanwhile keeps its own procedure and gets no
  // size or show handling from here.
  if (g_preview == nullptr && m_window != 0) {
    g_preview = this;
    m_previousProc = m_services.window->SetWindowProc(m_window, PreviewWindowProc);
  }
  // A size chosen with the grip lasts until the window closes. The frame size is not reset, so a
  // window opened again starts with the shape of the last camera format: 1920 x 1080 gives a
  // picture of 640 x 360.
  m_userSized = false;
  const platform::NativeWindow main = skin::GetWindowHandle(skin::GetMainWindow(m_application));
  const platform::Size picture =
      FitPicture(m_frameSize, std::min(m_frameSize.width, PreviewDefaultPictureWidth), m_frameSize.height);
  const platform::Rect place =
      PreviewPlacement(m_services, main, picture, TitleHeight(), RightToLeftFlag() != 0);
  // The placement is empty when there is no monitor service; the window then stays where the
  // toolkit put it.
  if (!place.IsEmpty()) {
    m_services.window->ResizeWindow(m_window, place.Width(), place.Height());
    m_services.window->MoveWindow(m_window, place.left, place.top);
  }
  ApplyWindowShape(m_services, m_window);
  LayOutStateText();
  ClearPicture();
  Refresh();
}

// The stream is stopped while m_stream is still held, and the procedure is put back while m_window
// still names the window. m_dialog is cleared before CloseWindow, so a call that comes back
// through OnDialogResult returns at the first line instead of closing twice.
void PreviewWindow::Close() {
  if (m_dialog == nullptr) return;
  StopStream();
  m_filter = nullptr;
  m_stream = nullptr;
  m_shown = nullptr;
  RestoreWindowProc();
  if (m_root != nullptr) {
    skin::BindEventMap(m_root, kPreviewEventUnmap, 1);
    skin::Tsi0Release(m_root);
  }
  skin::Window* const dialog = m_dialog;
  m_dialog = nullptr;
  m_root = m_picture = m_state = nullptr;
  m_window = 0;
  m_stateText.clear();
  skin::CloseWindow(dialog);
}

void PreviewWindow::RestoreWindowProc() {
  if (g_preview != this) return;
  // A window that is already destroyed has no procedure to put back, but g_preview must be cleared
  // all the same so that the next preview can take its place.
  if (m_services.window->IsWindow(m_window)) m_services.window->SetWindowProc(m_window, m_previousProc);
  m_previousProc = nullptr;
  g_preview = nullptr;
}

std::int32_t PreviewWindow::OnDialogResult(void* context, std::int32_t /*result*/) {
  // The close button and Escape.
  if (context != nullptr) static_cast<PreviewWindow*>(context)->Close();
  return 1;
}

std::intptr_t PreviewWindow::PreviewWindowProc(platform::NativeWindow window, std::uint32_t message,
                                               std::uintptr_t wparam, std::intptr_t lparam) {
  PreviewWindow* const self = g_preview;
  if (self == nullptr || self->m_window != window) return 0;
  platform::WindowService& windows = *self->m_services.window;
  // Copied before the call, because the previous procedure may lead to Close, which clears the
  // member. It runs first so that the work below follows the window's own handling of the message.
  const platform::WindowProc previous = self->m_previousProc;
  const std::intptr_t result = previous != nullptr ? previous(window, message, wparam, lparam)
                                                   : windows.DefWindowProc(window, message, wparam, lparam);
  // The dialog may have closed itself meanwhile.
  if (g_preview != self) return result;
  switch (message) {
    case platform::MsgSize:
      // While the grip is dragged the shape is left alone at each size step; it is applied once
      // when the drag ends, in OnResize or on the capture message below.
      if (!(self->m_grip.tracking != 0 && windows.GetCapture() == window)) {
        ApplyWindowShape(self->m_services, window);
      }
      self->LayOutStateText();
      self->Refresh();
      break;
    case platform::MsgShowWindow:
      self->Refresh();
      break;
    case platform::MsgCaptureChanged:
      // Losing the capture ends the drag here, as the button's release may then go to another
      // window.
      if (self->m_grip.tracking != 0 && windows.GetCapture() != window) {
        self->m_grip.tracking = 0;
        ApplyWindowShape(self->m_services, window);
      }
      break;
    default:
      break;
  }
  return result;
}

bool PreviewWindow::OnScreen() const {
  return m_window != 0 && m_services.window->IsWindowVisible(m_window) &&
         !m_services.window->IsIconic(m_window);
}

void PreviewWindow::FollowCamera() { Refresh(); }

void PreviewWindow::Refresh() {
  if (m_dialog == nullptr) return;
  camera::RefPtr<camera::IBaseFilter> filter = m_source.ShownCameraFilter();
  // Another filter means another camera, or the same one plugged in again. The old stream is
  // stopped before its filter is replaced, and clearing m_ended gives the new camera its own
  // attempt.
  if (!(filter == m_filter)) {
    StopStream();
    m_filter = std::move(filter);
    m_stream = m_filter ? m_filter->QueryVideoStream() : nullptr;
    m_ended = false;
    ClearPicture();
  }
  if (!m_filter) {
    StopStream();
    ShowText(UiText(m_source.ShownCameraDisconnected() ? TextPreviewDisconnected : TextNoCamera));
    return;
  }
  if (!m_stream) {
    ShowText(UiText(TextPictureCannotBeShown));
    return;
  }
  if (!OnScreen()) {
    // Other programs get the camera while nothing of it is seen; back on
    // screen, a stream that ended is tried again.
    StopStream();
    m_ended = false;
    return;
  }
  // m_ended keeps a failed stream from being started again at every idle call of FollowCamera.
  if (!m_running && !m_ended) StartStream();
}

void PreviewWindow::StartStream() {
  // Each start gets its own number, which its notices carry, so TakeNotice can tell a late notice
  // of stream 3 from one of stream 4.
  const std::uint64_t generation = ++m_generation;
  std::weak_ptr<PreviewWindow*> self = m_self;
  // The outer function runs on the capture thread and touches nothing of the window; it only
  // posts. The weak pointer is locked and followed on the interface thread, where the window is
  // also closed.
  m_mailbox = std::make_shared<camera::FrameMailbox>([self, generation] {
    skin::PostToUiThread([self, generation] {
      if (const auto window = self.lock(); window != nullptr && *window != nullptr) {
        (*window)->TakeNotice(generation);
      }
    });
  });
  m_running = camera::Succeeded(m_stream->Start(m_mailbox, camera::CanConvert));
  // A failed start leaves no mailbox behind. Refresh tries again only after another camera is
  // shown or the window has been off screen.
  if (!m_running) {
    m_mailbox = nullptr;
    m_ended = true;
    ShowText(UiText(TextPictureNotStarted));
  }
}

// Can be called at any time: with no stream running and no mailbox it returns at once, so no
// counters are added twice.
void PreviewWindow::StopStream() {
  if (!m_running && m_mailbox == nullptr) return;
  if (m_mailbox != nullptr) {
    // The mailbox is closed before its counters are read, and they are added to m_finished before
    // it is dropped, so Counters keeps its total. m_firstShown is reset last because WriteStats
    // measures from it.
    m_mailbox->Close();
    const camera::FrameMailbox::Counters counters = m_mailbox->GetCounters();
    m_finished += counters;
    WriteStats(counters);
  }
  if (m_stream) m_stream->Stop();
  m_mailbox = nullptr;
  m_running = false;
  m_firstShown.reset();
}

// The running stream is added on top of the finished ones. None is counted twice, since StopStream
// lets go of the mailbox in the same call that adds its counters.
camera::FrameMailbox::Counters PreviewWindow::Counters() const {
  camera::FrameMailbox::Counters total = m_finished;
  if (m_mailbox != nullptr) total += m_mailbox->GetCounters();
  return total;
}

void PreviewWindow::WriteStats(const camera::FrameMailbox::Counters& counters) {
  if (m_statsPath.empty()) return;
  // Opened for appending, one line per stream. A stream that never showed a picture is written
  // with 0 seconds, and a file that cannot be opened is passed over.
  if (std::FILE* file = std::fopen(m_statsPath.c_str(), "a")) {
    // From the first picture shown to the end of the stream.
    const double seconds =
        m_firstShown ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *m_firstShown).count()
                     : 0.0;
    std::fprintf(file, "received %llu converted %llu damaged %llu dropped %llu shown %llu seconds %.3f\n",
                 static_cast<unsigned long long>(counters.received),
                 static_cast<unsigned long long>(counters.converted),
                 static_cast<unsigned long long>(counters.damaged),
                 static_cast<unsigned long long>(counters.dropped),
                 static_cast<unsigned long long>(counters.taken), seconds);
    std::fclose(file);
  }
}

void PreviewWindow::TakeNotice(std::uint64_t generation) {
  // Drops notices of earlier streams and those that arrive after the stream was stopped.
  if (generation != m_generation || m_mailbox == nullptr) return;
  m_mailbox->Acknowledge();
  // The state is handled before the frame, so that a new format has resized the window by the time
  // its picture is drawn.
  if (const std::optional<camera::StreamState> state = m_mailbox->TakeState()) {
    ShowStreamState(*state);
  }
  // Checked again because ShowStreamState stops the stream, and with it the mailbox, when the
  // stream has ended.
  if (m_mailbox != nullptr && m_mailbox->TakeFrame(m_shown)) {
    if (!m_firstShown && !m_statsPath.empty()) m_firstShown = std::chrono::steady_clock::now();
    skin::SetImagePicture(m_picture, m_shown);
    // A picture that arrives takes away whatever message stood there, such as the one for a busy
    // camera.
    if (!m_stateText.empty()) ShowText({});
  }
}

void PreviewWindow::ShowStreamState(const camera::StreamState& state) {
  using Kind = camera::StreamState::Kind;
  switch (state.kind) {
    case Kind::Starting:
      return;
    case Kind::Streaming: {
      const platform::Size frame{state.format.width, state.format.height};
      // Only positive sizes are stored, since OnResize divides by both. An unchanged size leaves
      // the window as it is.
      if (frame.width > 0 && frame.height > 0 &&
          (frame.width != m_frameSize.width || frame.height != m_frameSize.height)) {
        m_frameSize = frame;
        FitToFormat();
      }
      return;
    }
    // A busy camera does not end the stream: it is neither stopped nor marked as ended, so a
    // picture that comes later is still shown.
    case Kind::Busy: {
      ClearPicture();
      if (state.holders.empty()) {
        ShowText(UiText(TextCameraInUse));
        return;
      }
      std::u16string text = UiText(TextCameraInUseBy);
      // Only the first holder is named, in place of the two characters of the placeholder; a text
      // without a placeholder is shown as it stands.
      const std::size_t at = text.find(u"%1");
      if (at != std::u16string::npos) text.replace(at, 2, platform::Utf8ToUtf16(state.holders.front()));
      ShowText(std::move(text));
      return;
    }
    case Kind::Gone:
    case Kind::Unsupported:
    case Kind::Failed:
      break;
  }
  // The stream has ended by itself.
  StopStream();
  // Without this the next Refresh would start the stream again at once and the text would be
  // replaced.
  m_ended = true;
  ClearPicture();
  const int text = state.kind == Kind::Gone          ? TextPreviewDisconnected
                   : state.kind == Kind::Unsupported ? TextPictureCannotBeShown
                                                     : TextPictureNotStarted;
  ShowText(UiText(text));
}

void PreviewWindow::ShowText(std::u16string text) {
  // Refresh may ask for the same text at every idle call; the comparison spares the toolkit those
  // repeated updates. An empty text hides the control.
  if (text == m_stateText) return;
  m_stateText = std::move(text);
  if (m_state == nullptr) return;
  skin::SetText(m_state, m_stateText.c_str());
  skin::SetVisible(m_state, m_stateText.empty() ? 0 : 1);
}

void PreviewWindow::ClearPicture() {
  // A picture without pixels: the dark background alone.
  m_shown = std::make_shared<platform::Image>();
  skin::SetImagePicture(m_picture, m_shown);
}

// For a 1280 x 720 format in a window 640 wide with a title of 40, the wanted width is 640, the
// picture 640 x 360 and the window 640 x 400. The right edge is kept in a right-to-left layout,
// the left edge otherwise, unless the work area forces a move.
void PreviewWindow::FitToFormat() {
  if (m_window == 0) return;
  platform::Rect rect;
  if (!m_services.window->GetWindowRect(m_window, &rect)) return;
  const std::int32_t title = TitleHeight();
  const platform::Rect work = WorkAreaAround(m_services, rect);
  // The width it has (the user's, or what fitted beside the main window),
  // never wider than the picture itself unless the user made it so.
  const std::int32_t wanted = m_userSized ? rect.Width() : std::min(m_frameSize.width, rect.Width());
  // A width set by the user may exceed the frame's own, so the height is limited separately, to
  // four times the frame's or to what the work area leaves under the title.
  const platform::Size picture =
      FitPicture(m_frameSize, std::min(wanted, work.Width()),
                 std::max(1, std::min(m_frameSize.height * 4, work.Height() - title)));
  const std::int32_t width = std::max(picture.width, 1);
  const std::int32_t height = picture.height + title;
  if (width == rect.Width() && height == rect.Height()) return;
  const bool mirrored = RightToLeftFlag() != 0;
  // A right-to-left window keeps its right edge.
  std::int32_t left = mirrored ? rect.right - width : rect.left;
  left = std::clamp(left, work.left, std::max(work.left, work.right - width));
  const std::int32_t top = std::clamp(rect.top, work.top, std::max(work.top, work.bottom - height));
  m_services.window->ResizeWindow(m_window, width, height);
  if (left != rect.left || top != rect.top) m_services.window->MoveWindow(m_window, left, top);
}

void PreviewWindow::LayOutStateText() {
  if (m_state == nullptr || m_window == 0) return;
  platform::Rect client;
  if (!m_services.window->GetClientRect(m_window, &client)) return;
  const std::int32_t title = TitleHeight();
  constexpr std::int32_t kMargin = 24;
  constexpr std::int32_t kHeight = 64;
  // Centres the text in the area under the title: a client height of 520 and a title of 40 give 40
  // + (520 - 40 - 64) / 2 = 248. In a window too low for it, the text starts right under the
  // title.
  const std::int32_t top = title + std::max(0, (client.Height() - title - kHeight) / 2);
  // The right edge never falls left of the margin, so a very narrow window gives an empty
  // rectangle and not an inverted one.
  skin::SetControlRect(m_state, {kMargin, top, std::max(kMargin, client.Width() - kMargin), top + kHeight});
}

// Handles the drag of the size grip. Mouse down stores the window size relative to the pointer,
// each move derives the new size from those offsets, and the drag ends on mouse up or when the
// capture is lost.
std::intptr_t PreviewWindow::OnResize(skin::Object* source, std::uint32_t code, const void* /*data*/) {
  if (m_window == 0 || m_services.cursor == nullptr) return 0;
  platform::WindowService& windows = *m_services.window;
  switch (code) {
    case skin::EventMouseDown: {
      platform::Point cursor;
      platform::Rect rect;
      if (!m_services.cursor->GetCursorPos(&cursor) || !windows.GetWindowRect(m_window, &rect)) return 0;
      m_grip.tracking = 1;
      // A right-to-left layout has its grip in the bottom-left corner: the
      // left edge follows the pointer and the right edge stays.
      m_gripRight = RightToLeftFlag() != 0 ? rect.right : 0;
      // The offset makes later moves independent of where on the grip the button went down. A
      // window 640 wide gripped at x = 1000 stores -360, and the pointer at 1050 asks for 690.
      // Mirrored, gripped at 300, it stores 940, and the pointer at 250 asks for 690 as well.
      m_grip.pointX = m_gripRight != 0 ? rect.Width() + cursor.x : rect.Width() - cursor.x;
      m_grip.pointY = rect.Height() - cursor.y;
      return 1;
    }
    case skin::EventMouseMove: {
      if (m_grip.tracking == 0) return 0;
      // The drag is over once the window no longer holds the capture. The toolkit's record of the
      // capturing control is cleared only if it still names this grip.
      if (windows.GetCapture() != m_window) {
        if (skin::Tsi0GetGValue(skin::CapturedControl) == source) {
          skin::Tsi0SetGValue(skin::CapturedControl, nullptr);
        }
        m_grip.tracking = 0;
        ApplyWindowShape(m_services, m_window);
        return 0;
      }
      platform::Point cursor;
      if (!m_services.cursor->GetCursorPos(&cursor)) return 0;
      const std::int32_t title = TitleHeight();
      const std::int32_t width = m_gripRight != 0 ? m_grip.pointX - cursor.x : m_grip.pointX + cursor.x;
      const std::int32_t height = m_grip.pointY + cursor.y - title;
      // The picture keeps its aspect ratio: the larger of the two sizes the
      // pointer asks for.
      const double scale = std::max(static_cast<double>(width) / m_frameSize.width,
                                    static_cast<double>(height) / m_frameSize.height);
      const std::int32_t pictureWidth =
          std::max(PreviewMinimumPictureWidth, static_cast<std::int32_t>(m_frameSize.width * scale));
      const std::int32_t pictureHeight = static_cast<std::int32_t>(
          std::int64_t{pictureWidth} * m_frameSize.height / m_frameSize.width);
      // From here on FitToFormat keeps this width when the camera changes its format.
      m_userSized = true;
      if (m_gripRight != 0) {
        platform::Rect rect;
        // The left edge is moved first and the width set after it, so that the right edge ends up
        // where it was when the drag began.
        if (windows.GetWindowRect(m_window, &rect) && rect.left != m_gripRight - pictureWidth) {
          windows.MoveWindow(m_window, m_gripRight - pictureWidth, rect.top);
        }
      }
      windows.ResizeWindow(m_window, pictureWidth, pictureHeight + title);
      return 1;
    }
    case skin::EventMouseUp:
      if (m_grip.tracking == 0) return 0;
      m_grip.tracking = 0;
      // Makes up for the shape updates that PreviewWindowProc left out during the drag.
      ApplyWindowShape(m_services, m_window);
      return 1;
    default:
      return 0;
  }
}

}  // namespace app
