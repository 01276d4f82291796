// Native windows: creation, geometry, show states, capture, regions, the
// replaceable window procedure and the message pump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

// Message numbers follow the classic desktop convention so that window
// procedures read naturally; only these are ever delivered.
enum Message : std::uint32_t {
  MsgNull = 0x0000,
  MsgDestroy = 0x0002,
  MsgMove = 0x0003,         // window moved; lparam = PackPoint(left, top)
  MsgSize = 0x0005,         // client size or show state changed; lparam = PackPoint(w, h),
                            // wparam = SizeRestored or SizeMinimized
  MsgActivate = 0x0006,     // wparam 1 active, 0 inactive
  MsgSetFocus = 0x0007,
  MsgKillFocus = 0x0008,
  MsgPaint = 0x000F,        // the window's surface needs drawing
  MsgClose = 0x0010,        // the window manager asked to close
  MsgQuit = 0x0012,         // never dispatched; ends GetMessage
  MsgShowWindow = 0x0018,
  MsgKeyDown = 0x0100,      // wparam = virtual key, lparam = KeyMod* bits
  MsgKeyUp = 0x0101,
  MsgChar = 0x0102,         // wparam = one Unicode code point of typed text
  MsgSysKeyDown = 0x0104,   // key down with Alt held
  MsgSysKeyUp = 0x0105,
  MsgTimer = 0x0113,        // wparam = timer id
  MsgMouseMove = 0x0200,    // lparam = PackPoint(client x, y); wparam = MouseButton* bits
  MsgLButtonDown = 0x0201,
  MsgLButtonUp = 0x0202,
  MsgLButtonDblClk = 0x0203,
  MsgRButtonDown = 0x0204,
  MsgRButtonUp = 0x0205,
  MsgMouseWheel = 0x020A,   // wparam = signed wheel steps (up positive), lparam = client point
  MsgCaptureChanged = 0x0215,
  MsgMouseLeave = 0x02A3,
  MsgIdle = 0x7F00,         // the queue ran empty; sent to every window before sleeping
  MsgUser = 0x8000,
};

// Virtual keys used by the program (classic values).
enum VirtualKey : std::uint32_t {
  VkBack = 0x08, VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkControl = 0x11,
  VkMenu = 0x12, VkEscape = 0x1B, VkSpace = 0x20, VkPrior = 0x21, VkNext = 0x22,
  VkEnd = 0x23, VkHome = 0x24, VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27,
  VkDown = 0x28, VkDelete = 0x2E, VkA = 0x41, VkC = 0x43, VkV = 0x56, VkX = 0x58,
  VkF4 = 0x73,
};

enum : std::uint32_t { KeyModShift = 1, KeyModControl = 2, KeyModAlt = 4 };
// MsgSize's wparam: the window was minimised (its size is unchanged), or is
// shown at a size again.
enum : std::uintptr_t { SizeRestored = 0, SizeMinimized = 1 };
enum : std::uint32_t { MouseButtonLeft = 1, MouseButtonRight = 2, MouseButtonMiddle = 4 };

constexpr std::intptr_t PackPoint(std::int32_t x, std::int32_t y) {
  return static_cast<std::intptr_t>(
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
      static_cast<std::uint32_t>(x));
}
constexpr Point UnpackPoint(std::intptr_t lparam) {
  auto v = static_cast<std::uint64_t>(lparam);
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(v)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(v >> 32))};
}

using WindowProc = std::intptr_t (*)(NativeWindow window, std::uint32_t message,
                                     std::uintptr_t wparam, std::intptr_t lparam);

enum class ShowCommand {
  Hide,
  Normal,     // show and restore
  Minimize,
  Maximize,
  Restore,    // back from minimised or maximised
  ShowNoActivate,
};

// A premultiplied ARGB32 image (cairo's and SDL's common 32-bit layout).
struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, row-major
};

struct WindowCreateInfo {
  std::u16string title;
  Rect rect;                    // screen rectangle of the whole window
  NativeWindow owner = 0;       // dialogs: stays above its owner
  bool modal = false;           // blocks input to the owner while it lives
  bool visible = false;
  std::vector<Image> icons;     // window icons, any sizes
  WindowProc proc = nullptr;    // initial window procedure
};

// The window's drawing surface: premultiplied ARGB32, `stride` bytes a row.
// Valid until the next call that may resize the window.
struct Surface {
  std::uint8_t* pixels = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;
};

struct MessageRecord {
  NativeWindow window = 0;
  std::uint32_t message = MsgNull;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
};

class WindowService {
 public:
  virtual ~WindowService() = default;

  virtual NativeWindow CreateNativeWindow(const WindowCreateInfo& info) = 0;
  virtual void DestroyNativeWindow(NativeWindow window) = 0;
  virtual bool IsWindow(NativeWindow window) const = 0;

  // Screen rectangle of the whole window, and the client rectangle (0, 0, w, h).
  virtual bool GetWindowRect(NativeWindow window, Rect* rect) const = 0;
  virtual bool GetClientRect(NativeWindow window, Rect* rect) const = 0;
  // Move or size without changing z-order and without activating.
  virtual bool MoveWindow(NativeWindow window, std::int32_t left, std::int32_t top) = 0;
  virtual bool ResizeWindow(NativeWindow window, std::int32_t width, std::int32_t height) = 0;

  virtual bool ShowWindow(NativeWindow window, ShowCommand command) = 0;
  virtual bool IsWindowVisible(NativeWindow window) const = 0;
  virtual bool IsZoomed(NativeWindow window) const = 0;   // maximised
  virtual bool IsIconic(NativeWindow window) const = 0;   // minimised
  virtual bool SetWindowTitle(NativeWindow window, const std::u16string& title) = 0;

  // Bring a window, possibly of another process, to the front.
  virtual bool SetForegroundWindow(NativeWindow window) = 0;

  // Window shape as a union of rectangles in client coordinates; an empty
  // list restores the plain rectangle.
  virtual bool SetWindowRegion(NativeWindow window, const std::vector<Rect>& region) = 0;

  virtual NativeWindow SetCapture(NativeWindow window) = 0;  // returns the previous holder
  virtual bool ReleaseCapture() = 0;
  virtual NativeWindow GetCapture() const = 0;

  virtual WindowProc GetWindowProc(NativeWindow window) const = 0;
  virtual WindowProc SetWindowProc(NativeWindow window, WindowProc proc) = 0;  // returns the old one
  virtual std::intptr_t GetUserData(NativeWindow window) const = 0;
  virtual std::intptr_t SetUserData(NativeWindow window, std::intptr_t value) = 0;
  virtual std::intptr_t DefWindowProc(NativeWindow window, std::uint32_t message,
                                      std::uintptr_t wparam, std::intptr_t lparam) = 0;

  // Drawing: the surface to draw into, then the parts to show.
  virtual bool GetSurface(NativeWindow window, Surface* surface) = 0;
  virtual void Present(NativeWindow window, const std::vector<Rect>& dirty) = 0;
  // Asks for a MsgPaint.
  virtual void InvalidateWindow(NativeWindow window) = 0;

  // One-shot or repeating timers deliver MsgTimer to the window.
  virtual bool SetTimer(NativeWindow window, std::uintptr_t id, std::uint32_t milliseconds) = 0;
  virtual bool KillTimer(NativeWindow window, std::uintptr_t id) = 0;

  virtual void StartTextInput(NativeWindow window) = 0;
  virtual void StopTextInput(NativeWindow window) = 0;
  virtual bool SetClipboardText(const std::u16string& text) = 0;
  virtual std::u16string GetClipboardText() = 0;

  // Message pump. GetMessage blocks until a message or the quit message
  // arrives; false after the quit message (its code in *exitCode).
  virtual bool GetMessage(MessageRecord* message, int* exitCode) = 0;
  // Runs the window's current procedure.
  virtual std::intptr_t DispatchMessage(const MessageRecord& message) = 0;
  virtual std::intptr_t SendMessage(NativeWindow window, std::uint32_t message,
                                    std::uintptr_t wparam, std::intptr_t lparam) = 0;
  virtual bool PostMessage(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                           std::intptr_t lparam) = 0;
  virtual void PostQuitMessage(int exitCode) = 0;
  // The one call that is safe from any thread: `message` reaches `window`
  // through the message loop with lparam 0; a window gone by then gets
  // nothing.
  virtual bool PostMessageFromAnyThread(NativeWindow window, std::uint32_t message,
                                        std::uintptr_t wparam) = 0;
};

}  // namespace platform
