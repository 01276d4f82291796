// The preview: a frameless window beside the main window that shows the
// picture of the camera shown, streamed only while the window is on screen
// and not minimised. Frames are decoded on the stream's capture thread; the
// interface thread only takes the newest picture and draws it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/frameless_window.h"
#include "camera/capture_device.h"
#include "camera/frame_mailbox.h"
#include "camera/video_stream.h"
#include "platform/platform.h"
#include "skin/toolkit.h"

namespace app {

inline constexpr char16_t PreviewLayoutFile[] = u"Preview.aui";

// Interface texts (GetUiString numbers).
inline constexpr int TextPreview = 153;
inline constexpr int TextCameraInUseBy = 154;  // %1: the program
inline constexpr int TextCameraInUse = 155;
inline constexpr int TextPictureCannotBeShown = 156;
inline constexpr int TextPictureNotStarted = 157;
inline constexpr int TextNoCamera = 158;
inline constexpr int TextPreviewDisconnected = 144;

// The picture is never made smaller than this by the grip.
inline constexpr std::int32_t PreviewMinimumPictureWidth = 256;
// Until the camera says otherwise, and at most at first: a picture of this
// width beside the main window.
inline constexpr std::int32_t PreviewDefaultPictureWidth = 640;
inline constexpr std::int32_t PreviewDefaultPictureHeight = 480;
// Between the main window and the preview.
inline constexpr std::int32_t PreviewGap = 8;

// Where the preview gets the camera shown from.
class PreviewSource {
 public:
  virtual ~PreviewSource() = default;
  // The capture filter of the camera shown; null while there is none or it
  // is disconnected. Another camera shown, or the one shown back after an
  // unplug, is another filter.
  virtual camera::RefPtr<camera::IBaseFilter> ShownCameraFilter() { return nullptr; }
  virtual bool ShownCameraDisconnected() { return false; }
};

// The window's rectangle for a picture of `picture` size: beside `main`
// (to its right, or to its left in a right-to-left layout, else on the
// other side), on the monitor holding the main window's centre, inside its
// work area, the picture made smaller where that is what fits beside the
// main window; over the main window only when not even the smallest
// picture fits beside it.
platform::Rect PreviewPlacement(const platform::Platform& services, platform::NativeWindow main,
                                platform::Size picture, std::int32_t titleHeight,
                                bool rightToLeft);

// The largest picture of `frame`'s aspect ratio that fits width x height.
platform::Size FitPicture(platform::Size frame, std::int32_t width, std::int32_t height);

class PreviewWindow {
 public:
  PreviewWindow(const platform::Platform& services, skin::Application* application,
                PreviewSource& source);
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  bool IsOpen() const { return m_dialog != nullptr; }
  void Open();
  void Close();
  void Toggle();
  // The camera shown may be another one, gone or back: the picture follows.
  // Cheap when nothing changed, so the main window asks whenever it is idle.
  void FollowCamera();
  // When set, each stream that ends appends its counters to this file (for
  // measurements).
  void SetStatsPath(std::string path) { m_statsPath = std::move(path); }

  // ---- State, for tests ----
  platform::NativeWindow WindowHandle() const { return m_window; }
  skin::Window* Dialog() const { return m_dialog; }
  bool Streaming() const { return m_running; }
  const std::u16string& StateText() const { return m_stateText; }
  const std::shared_ptr<const platform::Image>& ShownPicture() const { return m_shown; }
  camera::FrameMailbox::Counters Counters() const;

  std::intptr_t OnResize(skin::Object* source, std::uint32_t code, const void* data);
  static std::intptr_t PreviewWindowProc(platform::NativeWindow window, std::uint32_t message,
                                         std::uintptr_t wparam, std::intptr_t lparam);
  static std::int32_t OnDialogResult(void* context, std::int32_t result);

 private:
  // Streams when the window is open, on screen and not minimised and a
  // camera is shown; otherwise the stream is closed and the state said.
  void Refresh();
  void StartStream();
  void StopStream();
  // A notice from the capture thread of stream `generation`: the newest
  // state and picture.
  void TakeNotice(std::uint64_t generation);
  void ShowStreamState(const camera::StreamState& state);
  void ShowText(std::u16string text);
  void ClearPicture();
  // The window takes the picture's aspect ratio at the width it has, or
  // the picture's own when that is narrower and the user did not size it.
  void FitToFormat();
  void LayOutStateText();
  void WriteStats(const camera::FrameMailbox::Counters& counters);
  bool OnScreen() const;
  std::int32_t TitleHeight() const;
  void RestoreWindowProc();

  const platform::Platform& m_services;
  skin::Application* m_application;
  PreviewSource& m_source;
  skin::Window* m_dialog = nullptr;
  platform::NativeWindow m_window = 0;
  skin::Object* m_root = nullptr;
  skin::Object* m_picture = nullptr;
  skin::Object* m_state = nullptr;
  platform::WindowProc m_previousProc = nullptr;

  camera::RefPtr<camera::IBaseFilter> m_filter;
  camera::RefPtr<camera::IVideoStream> m_stream;
  std::shared_ptr<camera::FrameMailbox> m_mailbox;
  bool m_running = false;
  // The stream ended by itself (gone, nothing to show, failed): not started
  // again until another camera is shown or the window comes back on screen.
  bool m_ended = false;
  // Counts the streams started, so that a notice of an earlier one is known.
  std::uint64_t m_generation = 0;
  std::shared_ptr<const platform::Image> m_shown;
  std::u16string m_stateText;
  // The picture's size, once the camera said it.
  platform::Size m_frameSize{PreviewDefaultPictureWidth, PreviewDefaultPictureHeight};
  // The user sized the window: a new format keeps its width.
  bool m_userSized = false;
  WindowTracking m_grip;
  std::int32_t m_gripRight = 0;
  std::string m_statsPath;
  // When the stream's first picture was shown (for the counts only).
  std::optional<std::chrono::steady_clock::time_point> m_firstShown;
  camera::FrameMailbox::Counters m_finished;  // of streams that ended
  // Notices of the capture thread find the window through this; once it is
  // gone they are dropped.
  std::shared_ptr<PreviewWindow*> m_self = std::make_shared<PreviewWindow*>(this);
};

}  // namespace app
