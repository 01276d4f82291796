// The X11 window, monitor and cursor services against a real X server with a
// window manager; run under run_under_x.sh, which provides both and a panel.
// The test keeps its own Xlib connection to see what the server sees, and
// drives the pointer and keyboard with xdotool (real input through XTest).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/x11_display_services.h"

#include <SDL.h>
#include <SDL_syswm.h>

// Xlib last: its macros (None, True, Status...) must not reach other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

extern char** environ;

namespace platform {

// Readable rectangles and points in failure messages.
void PrintTo(const Rect& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
void PrintTo(const Point& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

}  // namespace platform

namespace platform::x11 {
namespace {

X11DisplayServices* g_services = nullptr;
::Display* g_x = nullptr;
std::vector<MessageRecord> g_log;
NativeWindow g_heartbeat = 0;
constexpr std::uintptr_t kHeartbeat = 0x4EA7;

X11WindowService& Ws() { return g_services->Window(); }



// What a test window does with a message besides logging it.
struct Behaviour {
  std::function<std::intptr_t(NativeWindow, std::uint32_t, std::uintptr_t, std::intptr_t)> onMessage;
};

std::intptr_t RecordingProc(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
                            std::intptr_t lparam) {
  g_log.push_back({window, message, wparam, lparam});
  auto* behaviour = reinterpret_cast<Behaviour*>(Ws().GetUserData(window));
  if (behaviour != nullptr && behaviour->onMessage) {
    return behaviour->onMessage(window, message, wparam, lparam);
  }
  return 0;
}

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_x = XOpenDisplay(nullptr);
    ASSERT_NE(g_x, nullptr) << "no X display: run this test under tests/e2e/run_under_x.sh";
    g_services = new X11DisplayServices;
    ASSERT_TRUE(g_services->IsOpen());
    WindowCreateInfo info;
    info.title = u"heartbeat";
    info.rect = {0, 0, 8, 8};
    info.proc = RecordingProc;
    g_heartbeat = Ws().CreateNativeWindow(info);
    ASSERT_NE(g_heartbeat, 0u);
  }
  void TearDown() override {
    delete g_services;
    g_services = nullptr;
    if (g_x != nullptr) {
      XCloseDisplay(g_x);
    }
  }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// Runs the message loop until `done` holds, giving up after about `seconds`.
// A heartbeat timer keeps GetMessage from waiting forever on something that
// never comes; its messages are not dispatched.
bool PumpUntil(const std::function<bool()>& done, int seconds = 15) {
  Ws().SetTimer(g_heartbeat, kHeartbeat, 50);
  int beats = seconds * 20;
  bool ok = done();
  while (!ok && beats > 0) {
    MessageRecord message;
    int code = 0;
    if (!Ws().GetMessage(&message, &code)) {
      ADD_FAILURE() << "the loop ended while waiting";
      break;
    }
    if (message.window == g_heartbeat && message.message == MsgTimer &&
        message.wparam == kHeartbeat) {
      --beats;
    } else {
      Ws().DispatchMessage(message);
    }
    ok = done();
  }
  Ws().KillTimer(g_heartbeat, kHeartbeat);
  return ok;
}

int Count(NativeWindow window, std::uint32_t message) {
  return static_cast<int>(std::count_if(g_log.begin(), g_log.end(), [&](const MessageRecord& m) {
    return m.window == window && m.message == message;
  }));
}

// The messages of one kind a window received, for failure messages.
std::string Received(NativeWindow window, std::uint32_t message) {
  std::string text;
  for (const MessageRecord& m : g_log) {
    if (m.window == window && m.message == message) {
      const Point p = UnpackPoint(m.lparam);
      text += " [" + std::to_string(m.wparam) + "; " + std::to_string(p.x) + "," +
              std::to_string(p.y) + "]";
    }
  }
  return text.empty() ? " none" : text;
}

bool Logged(NativeWindow window, std::uint32_t message, std::uintptr_t wparam,
            std::intptr_t lparam) {
  return std::any_of(g_log.begin(), g_log.end(), [&](const MessageRecord& m) {
    return m.window == window && m.message == message && m.wparam == wparam && m.lparam == lparam;
  });
}

std::vector<MessageRecord> Messages(NativeWindow window, std::initializer_list<std::uint32_t> kinds) {
  std::vector<MessageRecord> found;
  for (const MessageRecord& m : g_log) {
    if (m.window == window && std::find(kinds.begin(), kinds.end(), m.message) != kinds.end()) {
      found.push_back(m);
    }
  }
  return found;
}

// xdotool reads "type" text in the locale's encoding: in the C locale of a
// machine with no locale set it would type one byte of each non-ASCII
// character, so it always runs in UTF-8.
std::vector<std::string> XdotoolEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LC_CTYPE=", 0) != 0) {
      env.push_back(entry);
    }
  }
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

void Xdotool(std::vector<std::string> args) {
  std::string program = "xdotool";
  std::array<char*, 16> argv{};
  ASSERT_LT(args.size(), argv.size() - 1);
  argv[0] = program.data();
  for (std::size_t i = 0; i < args.size(); ++i) {
    argv[i + 1] = args[i].data();
  }
  std::vector<std::string> env = XdotoolEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool " << args[0];
}

// Absolute moves place the pointer; pointer barriers ignore them.
void MoveTo(int x, int y) { Xdotool({"mousemove", std::to_string(x), std::to_string(y)}); }
// Relative moves are real motion, which barriers stop.
void MoveBy(int dx, int dy) {
  Xdotool({"mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
}

// Saves the screen beside the test's other artefacts, when run by the harness.
void Screenshot(const std::string& name) {
  const char* helper = std::getenv("VIVEDUZA_E2E_SCREENSHOT");
  if (helper == nullptr) {
    return;
  }
  std::string program = helper;
  std::string argument = name;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, helper, nullptr, nullptr, argv, environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
}

void SleepMilliseconds(long milliseconds) {
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  nanosleep(&pause, nullptr);
}

// --- What the server sees, through the test's own connection.

bool Viewable(NativeWindow window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(g_x, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

Rect ClientRectOnScreen(NativeWindow window) {
  Rect rect;
  Ws().GetWindowRect(window, &rect);
  return rect;
}

Rect ServerRect(NativeWindow window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(g_x, window, &attributes) == 0) {
    return {};
  }
  int x = 0;
  int y = 0;
  ::Window child = 0;
  XTranslateCoordinates(g_x, window, DefaultRootWindow(g_x), 0, 0, &x, &y, &child);
  return {x, y, x + attributes.width, y + attributes.height};
}

std::vector<unsigned long> Property(NativeWindow window, const char* name, ::Atom type) {
  ::Atom actualType = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(g_x, window, XInternAtom(g_x, name, False), 0, 1024, False, type,
                         &actualType, &format, &items, &after, &data) == Success &&
      data != nullptr && format == 32) {
    // Format-32 data comes back as longs, sign-extended from 32 bits.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < items; ++i) {
      values.push_back(longs[i] & 0xFFFFFFFFul);
    }
  }
  if (data != nullptr) {
    XFree(data);
  }
  return values;
}

bool HasAtom(NativeWindow window, const char* property, const char* atom) {
  const std::vector<unsigned long> atoms = Property(window, property, XA_ATOM);
  return std::find(atoms.begin(), atoms.end(), XInternAtom(g_x, atom, False)) != atoms.end();
}

NativeWindow ActiveWindow() {
  const std::vector<unsigned long> active =
      Property(DefaultRootWindow(g_x), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active[0];
}

// One colour channel of a pixel, scaled to eight bits whatever the depth.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) {
    return 0;
  }
  int shift = 0;
  while (((mask >> shift) & 1) == 0) {
    ++shift;
  }
  const unsigned long max = mask >> shift;
  return static_cast<std::uint32_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
}

// The screen's colour at a root position, as 0xRRGGBB.
std::uint32_t ScreenPixel(int x, int y) {
  XImage* image = XGetImage(g_x, DefaultRootWindow(g_x), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    return 0xDEADBEEF;
  }
  const unsigned long pixel = XGetPixel(image, 0, 0);
  const std::uint32_t rgb = (Channel(pixel, image->red_mask) << 16) |
                            (Channel(pixel, image->green_mask) << 8) |
                            Channel(pixel, image->blue_mask);
  XDestroyImage(image);
  return rgb;
}

// The area of the window's bounding shape (the rectangles do not overlap).
long ShapeArea(NativeWindow window) {
  int count = 0;
  int ordering = 0;
  XRectangle* rectangles = XShapeGetRectangles(g_x, window, ShapeBounding, &count, &ordering);
  long area = 0;
  for (int i = 0; i < count; ++i) {
    area += static_cast<long>(rectangles[i].width) * rectangles[i].height;
  }
  if (rectangles != nullptr) {
    XFree(rectangles);
  }
  return area;
}

// The child of the root that holds the window: the window manager's frame.
::Window TopLevel(NativeWindow window) {
  ::Window current = window;
  for (;;) {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(g_x, current, &root, &parent, &children, &count) == 0) {
      return 0;
    }
    if (children != nullptr) {
      XFree(children);
    }
    if (parent == root) {
      return current;
    }
    current = parent;
  }
}

int StackIndex(::Window topLevel) {
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  int index = -1;
  if (XQueryTree(g_x, DefaultRootWindow(g_x), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == topLevel) {
        index = static_cast<int>(i);  // bottom to top
      }
    }
    XFree(children);
  }
  return index;
}

// Puts each keysym on a key that has none.
void MapSpareKeys(const std::vector<KeySym>& keysyms) {
  int minCode = 0;
  int maxCode = 0;
  XDisplayKeycodes(g_x, &minCode, &maxCode);
  int perCode = 0;
  KeySym* map = XGetKeyboardMapping(g_x, static_cast<KeyCode>(minCode), maxCode - minCode + 1,
                                    &perCode);
  std::size_t next = 0;
  for (int code = maxCode; code >= minCode && next < keysyms.size(); --code) {
    const KeySym* symbols = map + static_cast<std::ptrdiff_t>((code - minCode) * perCode);
    if (std::all_of(symbols, symbols + perCode, [](KeySym k) { return k == NoSymbol; })) {
      KeySym both[2] = {keysyms[next], keysyms[next]};
      XChangeKeyboardMapping(g_x, code, 2, both, 1);
      ++next;
    }
  }
  XFree(map);
  XSync(g_x, False);
  ASSERT_EQ(next, keysyms.size()) << "no spare keys";
}

// --- Test windows.

struct TestWindow {
  explicit TestWindow(Rect rect, bool visible = true, NativeWindow owner = 0, bool modal = false) {
    WindowCreateInfo info;
    info.title = u"x11 services test";
    info.rect = rect;
    info.owner = owner;
    info.modal = modal;
    info.visible = visible;
    info.proc = RecordingProc;
    id = Ws().CreateNativeWindow(info);
    if (visible && id != 0) {
      EXPECT_TRUE(PumpUntil([this] { return Viewable(id); }));
    }
  }
  ~TestWindow() { Ws().DestroyNativeWindow(id); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  NativeWindow id = 0;
};

void Fill(NativeWindow window, std::uint32_t argb) {
  Surface surface;
  ASSERT_TRUE(Ws().GetSurface(window, &surface));
  for (std::int32_t y = 0; y < surface.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(surface.pixels + y * surface.stride);
    std::fill(row, row + surface.width, argb);
  }
  Ws().Present(window, {});
}

class X11Services : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  void TearDown() override {
    if (HasFailure()) {
      const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
      Screenshot(std::string(test->test_suite_name()) + "." + test->name());
    }
    Ws().ReleaseCapture();
    g_services->Cursor().ClipCursor(nullptr);
  }
};

using Windows = X11Services;
using Input = X11Services;
using MessageLoop = X11Services;
using Cursor = X11Services;
using Monitors = X11Services;

// --- Geometry and show states.

TEST_F(Windows, CreatedHiddenThenShownMovedAndResizedWhereAsked) {
  const Rect start{100, 120, 420, 360};
  TestWindow w(start, false);
  ASSERT_NE(w.id, 0u);
  EXPECT_TRUE(Ws().IsWindow(w.id));
  EXPECT_FALSE(Ws().IsWindowVisible(w.id));
  EXPECT_FALSE(Viewable(w.id));
  Rect rect;
  ASSERT_TRUE(Ws().GetWindowRect(w.id, &rect));
  EXPECT_EQ(rect, start);
  ASSERT_TRUE(Ws().GetClientRect(w.id, &rect));
  EXPECT_EQ(rect, (Rect{0, 0, 320, 240}));

  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Normal));
  EXPECT_TRUE(PumpUntil([&] { return Viewable(w.id) && Count(w.id, MsgShowWindow) == 1; }));
  EXPECT_TRUE(Ws().IsWindowVisible(w.id));
  EXPECT_TRUE(Logged(w.id, MsgShowWindow, 1, 0));
  EXPECT_EQ(ServerRect(w.id), start);

  const Rect moved{200, 150, 520, 390};
  ASSERT_TRUE(Ws().MoveWindow(w.id, 200, 150));
  ASSERT_TRUE(Ws().GetWindowRect(w.id, &rect));
  EXPECT_EQ(rect, moved);
  EXPECT_TRUE(PumpUntil(
      [&] { return ServerRect(w.id) == moved && Logged(w.id, MsgMove, 0, PackPoint(200, 150)); }))
      << ::testing::PrintToString(ServerRect(w.id));

  const Rect resized{200, 150, 600, 450};
  ASSERT_TRUE(Ws().ResizeWindow(w.id, 400, 300));
  ASSERT_TRUE(Ws().GetWindowRect(w.id, &rect));
  EXPECT_EQ(rect, resized);
  EXPECT_TRUE(PumpUntil([&] {
    return ServerRect(w.id) == resized && Logged(w.id, MsgSize, 0, PackPoint(400, 300));
  }));
  ASSERT_TRUE(Ws().GetClientRect(w.id, &rect));
  EXPECT_EQ(rect, (Rect{0, 0, 400, 300}));

  const NativeWindow id = w.id;
  Ws().DestroyNativeWindow(id);
  EXPECT_EQ(Count(id, MsgDestroy), 1);
  EXPECT_FALSE(Ws().IsWindow(id));
  EXPECT_FALSE(Ws().GetWindowRect(id, &rect));
}

// The program centres its window before showing it; the window manager then
// puts it in a frame, and SDL's copy of the position goes wrong.
TEST_F(Windows, MovedWhileHiddenIsWhereItSaysOnceShown) {
  TestWindow w({100, 100, 300, 250}, false);
  ASSERT_TRUE(Ws().MoveWindow(w.id, 250, 260));
  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Normal));
  const Rect expected{250, 260, 450, 410};
  EXPECT_TRUE(PumpUntil([&] { return Viewable(w.id) && ServerRect(w.id) == expected; }));
  // Let every event of the mapping arrive before asking again.
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgIdle) > 0; }));
  EXPECT_EQ(ClientRectOnScreen(w.id), expected);
  MoveTo(260, 275);
  EXPECT_TRUE(PumpUntil([&] { return Logged(w.id, MsgMouseMove, 0, PackPoint(10, 15)); }))
      << Received(w.id, MsgMouseMove);
}

// A window dragged towards the panel keeps asking for places the window
// manager refuses; the program must go on answering meanwhile. Another client
// holds the whole server while the window is moved: a move that waited for
// any answer (from the server, so from the window manager) would not return
// until the server is let go.
TEST_F(Windows, MoveNeverWaitsForTheServerOrTheWindowManager) {
  TestWindow w({300, 300, 500, 450});
  std::atomic<bool> held{false};
  std::atomic<bool> moved{false};
  bool returnedWhileHeld = false;
  std::thread holder([&] {
    ::Display* other = XOpenDisplay(nullptr);
    if (other == nullptr) {
      held = true;
      return;
    }
    XGrabServer(other);
    XSync(other, False);
    held = true;
    // Let go after about 10 s at most, so that a move that waits ends.
    const timespec tick{0, 10'000'000};
    for (int i = 0; i < 1000 && !moved; ++i) {
      nanosleep(&tick, nullptr);
    }
    returnedWhileHeld = moved;
    XUngrabServer(other);
    XCloseDisplay(other);
  });
  while (!held) {
    std::this_thread::yield();
  }
  Rect during;
  bool ok = true;
  for (int step = 1; step <= 5; ++step) {
    ok = ok && Ws().MoveWindow(w.id, 300 + 7 * step, 300 + 3 * step);
  }
  ok = ok && Ws().GetWindowRect(w.id, &during);
  moved = true;
  holder.join();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(returnedWhileHeld) << "a move waited for the server";
  // Where it was asked to go, until the window manager says otherwise.
  EXPECT_EQ(during, (Rect{335, 315, 535, 465}));
  EXPECT_TRUE(PumpUntil([&] {
    return ServerRect(w.id) == (Rect{335, 315, 535, 465}) &&
           Logged(w.id, MsgMove, 0, PackPoint(335, 315));
  })) << ::testing::PrintToString(ServerRect(w.id));
}

// The window manager keeps a window on screen: a move it refuses or cuts
// short is reported as asked at first, then where the window manager put it.
TEST_F(Windows, MoveTheWindowManagerChangesEndsWhereItPutTheWindow) {
  const int height = DisplayHeight(g_x, DefaultScreen(g_x));
  TestWindow w({300, 300, 500, 450});
  ASSERT_TRUE(Ws().MoveWindow(w.id, 300, height - 2));
  Rect rect;
  ASSERT_TRUE(Ws().GetWindowRect(w.id, &rect));
  EXPECT_EQ(rect, (Rect{300, height - 2, 500, height + 148}));
  // Every event of the move arrives before the loop sleeps.
  g_log.clear();
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgIdle) > 0; }));
  ASSERT_TRUE(PumpUntil([&] {
    return Ws().GetWindowRect(w.id, &rect) && rect == ServerRect(w.id);
  })) << ::testing::PrintToString(rect) << " " << ::testing::PrintToString(ServerRect(w.id));
  EXPECT_LT(rect.top, height - 2) << "the window manager let the window go off screen";
  EXPECT_TRUE(Logged(w.id, MsgMove, 0, PackPoint(rect.left, rect.top)));
}

TEST_F(Windows, FramelessWithTitleAndIcons) {
  WindowCreateInfo info;
  info.title = u"Caméra ✓";
  info.rect = {700, 500, 900, 600};
  info.visible = true;
  info.proc = RecordingProc;
  // Premultiplied: half-transparent red is stored as 0x80800000.
  info.icons.push_back({2, 1, {0xFFFF0000, 0x80800000}});
  info.icons.push_back({1, 1, {0x00000000}});
  TestWindow unused({0, 0, 1, 1}, false);
  const NativeWindow w = Ws().CreateNativeWindow(info);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(w); }));

  const std::vector<unsigned long> icon = Property(w, "_NET_WM_ICON", XA_CARDINAL);
  const std::vector<unsigned long> expected{2, 1, 0xFFFF0000, 0x80FF0000, 1, 1, 0};
  EXPECT_EQ(icon, expected);

  auto title = [&] {
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(g_x, w, XInternAtom(g_x, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(g_x, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      text.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) {
      XFree(data);
    }
    return text;
  };
  EXPECT_EQ(title(), "Caméra ✓");
  ASSERT_TRUE(Ws().SetWindowTitle(w, u"Ωμέγα"));
  EXPECT_TRUE(PumpUntil([&] { return title() == "Ωμέγα"; }));

  // No frame: the window manager adds nothing around it.
  EXPECT_EQ(Property(w, "_NET_FRAME_EXTENTS", XA_CARDINAL),
            (std::vector<unsigned long>{0, 0, 0, 0}));
  EXPECT_EQ(ServerRect(w), (Rect{700, 500, 900, 600}));
  Ws().DestroyNativeWindow(w);
}

TEST_F(Windows, ShowStatesGoThroughTheWindowManager) {
  const Rect start{150, 160, 550, 460};
  TestWindow w(start);
  const Rect work = g_services->Monitors().PrimaryWorkArea();

  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Maximize));
  EXPECT_TRUE(PumpUntil([&] {
    return Ws().IsZoomed(w.id) && ServerRect(w.id) == work && ClientRectOnScreen(w.id) == work;
  })) << ::testing::PrintToString(ServerRect(w.id)) << " "
      << ::testing::PrintToString(ClientRectOnScreen(w.id));
  EXPECT_TRUE(HasAtom(w.id, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(PumpUntil([&] {
    return Logged(w.id, MsgSize, 0, PackPoint(work.Width(), work.Height()));
  }));

  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Restore));
  EXPECT_TRUE(PumpUntil([&] {
    return !Ws().IsZoomed(w.id) && ServerRect(w.id) == start && ClientRectOnScreen(w.id) == start;
  })) << ::testing::PrintToString(ServerRect(w.id)) << " "
      << ::testing::PrintToString(ClientRectOnScreen(w.id));

  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Minimize));
  EXPECT_TRUE(PumpUntil([&] { return Ws().IsIconic(w.id) && !Viewable(w.id); }));
  // A minimised window still counts as shown, as the program expects.
  EXPECT_TRUE(Ws().IsWindowVisible(w.id));
  EXPECT_FALSE(Ws().IsZoomed(w.id));

  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Restore));
  EXPECT_TRUE(PumpUntil([&] { return !Ws().IsIconic(w.id) && Viewable(w.id); }));
  EXPECT_FALSE(Ws().IsZoomed(w.id));

  // Restoring a window minimised from maximised brings it back maximised.
  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Maximize));
  ASSERT_TRUE(PumpUntil([&] { return Ws().IsZoomed(w.id); }));
  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Minimize));
  ASSERT_TRUE(PumpUntil([&] { return Ws().IsIconic(w.id); }));
  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Restore));
  EXPECT_TRUE(PumpUntil([&] {
    return Viewable(w.id) && !Ws().IsIconic(w.id) && Ws().IsZoomed(w.id) &&
           ServerRect(w.id) == work;
  }));

  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Hide));
  EXPECT_FALSE(Ws().IsWindowVisible(w.id));
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(w.id) && Logged(w.id, MsgShowWindow, 0, 0); }));
}

TEST_F(Windows, MinimisedWhileHiddenIsShownMinimised) {
  TestWindow w({200, 200, 400, 350}, false);
  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Minimize));
  EXPECT_TRUE(PumpUntil([&] { return Ws().IsIconic(w.id); }));
  EXPECT_TRUE(Ws().IsWindowVisible(w.id));
  ASSERT_TRUE(Ws().ShowWindow(w.id, ShowCommand::Hide));
  EXPECT_FALSE(Ws().IsWindowVisible(w.id));
  EXPECT_FALSE(Ws().IsIconic(w.id));
}

// --- Foreground, dialogs.

TEST_F(Windows, SetForegroundWindowActivatesOurWindowsAndOthers) {
  TestWindow a({100, 100, 400, 300});
  TestWindow b({500, 100, 800, 300});
  ASSERT_TRUE(Ws().SetForegroundWindow(b.id));
  EXPECT_TRUE(PumpUntil([&] { return ActiveWindow() == b.id; }));
  EXPECT_TRUE(PumpUntil([&] { return Logged(b.id, MsgActivate, 1, 0) && Count(b.id, MsgSetFocus) > 0; }));

  // Moving and sizing do not activate.
  ASSERT_TRUE(Ws().MoveWindow(a.id, 120, 110));
  ASSERT_TRUE(Ws().ResizeWindow(a.id, 250, 180));
  EXPECT_TRUE(PumpUntil([&] { return ServerRect(a.id) == Rect{120, 110, 370, 290}; }));
  EXPECT_EQ(ActiveWindow(), b.id);

  ASSERT_TRUE(Ws().SetForegroundWindow(a.id));
  EXPECT_TRUE(PumpUntil([&] { return ActiveWindow() == a.id; }));
  EXPECT_TRUE(PumpUntil([&] { return Logged(b.id, MsgActivate, 0, 0); }));

  // A window of another client, as the second copy of the program raises the first.
  ::Window foreign = XCreateSimpleWindow(g_x, DefaultRootWindow(g_x), 850, 400, 200, 150, 0, 0,
                                         0xFFFFFF);
  XMapWindow(g_x, foreign);
  XSync(g_x, False);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(foreign); }));
  EXPECT_TRUE(Ws().IsWindow(foreign));
  ASSERT_TRUE(Ws().SetForegroundWindow(foreign));
  EXPECT_TRUE(PumpUntil([&] { return ActiveWindow() == foreign; }));
  XDestroyWindow(g_x, foreign);
  XSync(g_x, False);
  EXPECT_FALSE(Ws().IsWindow(foreign));
  EXPECT_FALSE(Ws().SetForegroundWindow(foreign));
  EXPECT_FALSE(Ws().SetForegroundWindow(0));
}

TEST_F(Windows, ModalDialogBlocksItsOwnerAndStaysAboveIt) {
  TestWindow owner({100, 100, 600, 500});
  TestWindow dialog({300, 200, 500, 350}, true, owner.id, true);
  ASSERT_NE(dialog.id, 0u);

  const std::vector<unsigned long> transientFor = Property(dialog.id, "WM_TRANSIENT_FOR", XA_WINDOW);
  ASSERT_EQ(transientFor.size(), 1u);
  EXPECT_EQ(transientFor[0], owner.id);
  EXPECT_TRUE(HasAtom(dialog.id, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
  EXPECT_TRUE(PumpUntil([&] { return HasAtom(dialog.id, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"); }));

  // Raising the owner leaves the dialog above it.
  ASSERT_TRUE(Ws().SetForegroundWindow(owner.id));
  EXPECT_TRUE(PumpUntil([&] { return StackIndex(TopLevel(dialog.id)) > StackIndex(TopLevel(owner.id)); }));

  // A click on the owner reaches the dialog's side instead: the dialog comes forward.
  MoveTo(150, 150);
  Xdotool({"click", "1"});
  EXPECT_TRUE(PumpUntil([&] { return ActiveWindow() == dialog.id; }));
  Xdotool({"key", "x"});
  Ws().PostMessage(owner.id, MsgUser, 1, 0);
  ASSERT_TRUE(PumpUntil([&] { return Logged(owner.id, MsgUser, 1, 0); }));
  EXPECT_TRUE(Messages(owner.id, {MsgLButtonDown, MsgLButtonUp, MsgMouseMove, MsgKeyDown, MsgKeyUp,
                                  MsgChar})
                  .empty());
  EXPECT_TRUE(Ws().PostMessage(owner.id, MsgKeyDown, VkEscape, 0));
  Ws().PostMessage(owner.id, MsgUser, 2, 0);
  ASSERT_TRUE(PumpUntil([&] { return Logged(owner.id, MsgUser, 2, 0); }));
  EXPECT_EQ(Count(owner.id, MsgKeyDown), 0);

  // Once the dialog is gone the owner takes input again.
  Ws().DestroyNativeWindow(dialog.id);
  MoveTo(160, 160);
  Xdotool({"click", "1"});
  EXPECT_TRUE(PumpUntil([&] { return Count(owner.id, MsgLButtonDown) == 1; }));
}

// --- Shape and surface.

TEST_F(Windows, RegionCutsTheWindowShape) {
  const Rect place{300, 300, 400, 380};
  TestWindow w(place);
  // Repaints whatever the server exposes, as the renderer does.
  Behaviour paintRed{[](NativeWindow window, std::uint32_t message, std::uintptr_t,
                        std::intptr_t) -> std::intptr_t {
    if (message == MsgPaint) {
      Fill(window, 0xFFFF0000);
    }
    return 0;
  }};
  Ws().SetUserData(w.id, reinterpret_cast<std::intptr_t>(&paintRed));
  Fill(w.id, 0xFFFF0000);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(302, 300) == 0xFF0000; }));

  // The top corners cut as the main window cuts them: rows of 5, 3, 2, 1, 1.
  const std::vector<Rect> region{{5, 0, 95, 1},  {3, 1, 97, 2}, {2, 2, 98, 3},
                                 {1, 3, 99, 5},  {0, 5, 100, 80}};
  ASSERT_TRUE(Ws().SetWindowRegion(w.id, region));
  const long cut = 100L * 80 - 2 * (5 + 3 + 2 + 1 + 1);
  EXPECT_TRUE(PumpUntil([&] { return ShapeArea(w.id) == cut; })) << ShapeArea(w.id);
  EXPECT_TRUE(PumpUntil([&] {
    return ScreenPixel(300, 300) != 0xFF0000 && ScreenPixel(399, 300) != 0xFF0000 &&
           ScreenPixel(305, 300) == 0xFF0000 && ScreenPixel(300, 305) == 0xFF0000;
  }));

  ASSERT_TRUE(Ws().SetWindowRegion(w.id, {}));
  EXPECT_TRUE(PumpUntil([&] { return ShapeArea(w.id) == 100L * 80; })) << ShapeArea(w.id);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(300, 300) == 0xFF0000; }));
  Ws().SetUserData(w.id, 0);
}

TEST_F(Windows, SurfaceIsPresentedWhereDirty) {
  const Rect place{600, 300, 760, 420};
  TestWindow w(place);
  Surface surface;
  ASSERT_TRUE(Ws().GetSurface(w.id, &surface));
  EXPECT_EQ(surface.width, 160);
  EXPECT_EQ(surface.height, 120);
  EXPECT_GE(surface.stride, 160 * 4);
  Fill(w.id, 0xFF00FF00);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(650, 350) == 0x00FF00; }));

  // Only the dirty rectangle reaches the screen.
  ASSERT_TRUE(Ws().GetSurface(w.id, &surface));
  for (std::int32_t y = 0; y < surface.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(surface.pixels + y * surface.stride);
    std::fill(row, row + surface.width, 0xFF0000FFu);
  }
  Ws().Present(w.id, {{0, 0, 10, 10}, {150, 110, 400, 400}});
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(605, 305) == 0x0000FF; }));
  EXPECT_EQ(ScreenPixel(755, 415), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(650, 350), 0x00FF00u);

  ASSERT_TRUE(Ws().ResizeWindow(w.id, 200, 90));
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgSize) > 0; }));
  ASSERT_TRUE(Ws().GetSurface(w.id, &surface));
  EXPECT_EQ(surface.width, 200);
  EXPECT_EQ(surface.height, 90);
  Fill(w.id, 0xFFFFFFFF);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(795, 385) == 0xFFFFFF; }));
}

// --- Capture and dragging.

TEST_F(Windows, CapturedWindowGetsMotionOutsideIt) {
  TestWindow w({400, 300, 600, 450});
  TestWindow other({700, 300, 900, 450});
  MoveTo(450, 350);
  ASSERT_TRUE(PumpUntil([&] { return Logged(w.id, MsgMouseMove, 0, PackPoint(50, 50)); }))
      << Received(w.id, MsgMouseMove);

  EXPECT_EQ(Ws().SetCapture(w.id), 0u);
  EXPECT_EQ(Ws().GetCapture(), w.id);
  g_log.clear();
  MoveBy(300, 20);  // over the other window
  Point cursor;
  ASSERT_TRUE(g_services->Cursor().GetCursorPos(&cursor));
  EXPECT_EQ(cursor, (Point{750, 370}));
  EXPECT_TRUE(PumpUntil([&] { return Logged(w.id, MsgMouseMove, 0, PackPoint(350, 70)); }));
  EXPECT_EQ(Count(other.id, MsgMouseMove), 0);
  EXPECT_EQ(Count(w.id, MsgMouseLeave), 0);

  // Capture moves on: the old holder hears about it.
  EXPECT_EQ(Ws().SetCapture(other.id), w.id);
  EXPECT_TRUE(Logged(w.id, MsgCaptureChanged, 0, static_cast<std::intptr_t>(other.id)));
  EXPECT_TRUE(Ws().ReleaseCapture());
  EXPECT_EQ(Ws().GetCapture(), 0u);
  EXPECT_TRUE(Logged(other.id, MsgCaptureChanged, 0, 0));

  g_log.clear();
  MoveBy(5, 5);
  EXPECT_TRUE(PumpUntil([&] { return Logged(other.id, MsgMouseMove, 0, PackPoint(55, 75)); }));
  EXPECT_EQ(Count(w.id, MsgMouseMove), 0);
}

TEST_F(Windows, WindowFollowingThePointerGetsEveryMotion) {
  TestWindow w({300, 500, 500, 650});
  MoveTo(350, 550);
  ASSERT_TRUE(PumpUntil([&] { return Logged(w.id, MsgMouseMove, 0, PackPoint(50, 50)); }));
  Ws().SetCapture(w.id);
  // Keeps the grab point under the pointer, as a title-bar drag does. Every
  // motion then has the same position relative to the moved window.
  Behaviour follow{[](NativeWindow window, std::uint32_t message, std::uintptr_t,
                      std::intptr_t lparam) -> std::intptr_t {
    if (message == MsgMouseMove) {
      const Point p = UnpackPoint(lparam);
      Rect rect;
      if ((p.x != 50 || p.y != 50) && Ws().GetWindowRect(window, &rect)) {
        Ws().MoveWindow(window, rect.left + p.x - 50, rect.top + p.y - 50);
      }
    }
    return 0;
  }};
  Ws().SetUserData(w.id, reinterpret_cast<std::intptr_t>(&follow));
  for (int step = 1; step <= 5; ++step) {
    MoveBy(10, 0);
    EXPECT_TRUE(PumpUntil([&] {
      Rect rect;
      return Ws().GetWindowRect(w.id, &rect) && rect.left == 300 + 10 * step;
    })) << "step " << step;
  }
  Ws().SetUserData(w.id, 0);
  // The window manager carries out the last move in its own time.
  EXPECT_TRUE(PumpUntil([&] { return ServerRect(w.id) == (Rect{350, 500, 550, 650}); }))
      << ::testing::PrintToString(ServerRect(w.id));
}

// SDL lets go of every pointer grab on its connection when the pointer
// enters one of its windows; the capture is taken back once the program
// sees that, and a busy program sees it late. A release made in between goes
// to whatever is under the pointer, not to the window holding the capture.
TEST_F(Windows, AReleaseMadeWhileTheGrabWasLostStillEndsThePress) {
  TestWindow w({400, 300, 600, 450});
  MoveTo(450, 350);
  ASSERT_TRUE(PumpUntil([&] { return Logged(w.id, MsgMouseMove, 0, PackPoint(50, 50)); }));
  Xdotool({"mousedown", "1"});
  ASSERT_TRUE(PumpUntil([&] { return Logged(w.id, MsgLButtonDown, MouseButtonLeft, PackPoint(50, 50)); }));
  Ws().SetCapture(w.id);
  MoveBy(300, 0);
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgMouseMove) > 1; }));

  // What SDL does, on its own connection, as the pointer comes back.
  SDL_Window* sdl = nullptr;
  for (std::uint32_t id = 1; id < 1000 && sdl == nullptr; ++id) sdl = SDL_GetWindowFromID(id);
  ASSERT_NE(sdl, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_EQ(SDL_GetWindowWMInfo(sdl, &info), SDL_TRUE);
  XUngrabPointer(info.info.x11.display, CurrentTime);
  XSync(info.info.x11.display, False);
  g_log.clear();
  Xdotool({"mouseup", "1"});  // outside the window, with nothing grabbed
  MoveBy(-280, 10);           // back in
  EXPECT_TRUE(PumpUntil([&] { return Logged(w.id, MsgLButtonUp, 0, PackPoint(70, 60)); }))
      << Received(w.id, MsgLButtonUp);
  EXPECT_EQ(Ws().GetCapture(), w.id) << "the capture is the window's to let go";

  // The next press and release are plain ones, with one release each.
  g_log.clear();
  Xdotool({"click", "1"});
  EXPECT_TRUE(PumpUntil([&] { return Count(w.id, MsgLButtonUp) == 1; }));
  EXPECT_EQ(Count(w.id, MsgLButtonDown), 1);
  Ws().ReleaseCapture();
  Xdotool({"mousedown", "1"});
  Xdotool({"mouseup", "1"});
  EXPECT_TRUE(PumpUntil([&] { return Count(w.id, MsgLButtonUp) == 2; }));
  EXPECT_EQ(Count(w.id, MsgLButtonDown) + Count(w.id, MsgLButtonDblClk), 2);
}

// --- Keyboard, text and mouse input.

struct KeyCase {
  const char* keys;
  std::uint32_t message;
  std::uint32_t vk;
  std::uint32_t mods;
};

TEST_F(Input, KeysTextAndMouseBecomeMessages) {
  TestWindow w({500, 200, 800, 400});
  ASSERT_TRUE(Ws().SetForegroundWindow(w.id));
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgSetFocus) > 0; }));

  const KeyCase keys[] = {
      {"shift+a", MsgKeyDown, 'A', KeyModShift},  {"ctrl+c", MsgKeyDown, VkC, KeyModControl},
      {"alt+x", MsgSysKeyDown, VkX, KeyModAlt},   {"Return", MsgKeyDown, VkReturn, 0},
      {"Escape", MsgKeyDown, VkEscape, 0},        {"BackSpace", MsgKeyDown, VkBack, 0},
      {"Delete", MsgKeyDown, VkDelete, 0},        {"Left", MsgKeyDown, VkLeft, 0},
      {"Next", MsgKeyDown, VkNext, 0},            {"F4", MsgKeyDown, VkF4, 0},
      {"7", MsgKeyDown, '7', 0},                  {"KP_Add", MsgKeyDown, 0x6B, 0},
  };
  for (const KeyCase& key : keys) {
    g_log.clear();
    Xdotool({"key", key.keys});
    EXPECT_TRUE(PumpUntil([&] { return Logged(w.id, key.message, key.vk, key.mods); }))
        << key.keys << ":" << Received(w.id, key.message);
    // Released with or without the modifier still held, as the keys come up.
    EXPECT_TRUE(PumpUntil([&] {
      const std::vector<MessageRecord> ups = Messages(w.id, {MsgKeyUp, MsgSysKeyUp});
      return std::any_of(ups.begin(), ups.end(),
                         [&](const MessageRecord& m) { return m.wparam == key.vk; });
    })) << key.keys << " released";
  }
  // Typed text arrives only while asked for, one code point per message.
  g_log.clear();
  Xdotool({"type", "q"});
  ASSERT_TRUE(PumpUntil([&] { return Logged(w.id, MsgKeyUp, 'Q', 0); }));
  EXPECT_EQ(Count(w.id, MsgChar), 0);
  // The US map of the test server has neither character; give them keys
  // that stay, as a real layout would have them.
  MapSpareKeys({XStringToKeysym("eacute"), 0x101F600});
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgIdle) > 0; }));
  Ws().StartTextInput(w.id);
  Xdotool({"type", "hé😀"});
  EXPECT_TRUE(PumpUntil([&] { return Count(w.id, MsgChar) == 3; })) << Received(w.id, MsgChar);
  const std::vector<MessageRecord> chars = Messages(w.id, {MsgChar});
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].wparam, std::uintptr_t{'h'});
  EXPECT_EQ(chars[1].wparam, std::uintptr_t{0xE9});
  EXPECT_EQ(chars[2].wparam, std::uintptr_t{0x1F600});
  Ws().StopTextInput(w.id);
  g_log.clear();
  Xdotool({"type", "z"});
  ASSERT_TRUE(PumpUntil([&] { return Logged(w.id, MsgKeyUp, 'Z', 0); }));
  EXPECT_EQ(Count(w.id, MsgChar), 0);

  // Mouse: client points, button bits, wheel steps, double clicks, leaving.
  g_log.clear();
  MoveTo(530, 240);
  EXPECT_TRUE(PumpUntil([&] { return Logged(w.id, MsgMouseMove, 0, PackPoint(30, 40)); }));
  Xdotool({"click", "1"});
  EXPECT_TRUE(PumpUntil([&] { return Logged(w.id, MsgLButtonUp, 0, PackPoint(30, 40)); }));
  EXPECT_TRUE(Logged(w.id, MsgLButtonDown, MouseButtonLeft, PackPoint(30, 40)));
  Xdotool({"click", "3"});
  EXPECT_TRUE(PumpUntil([&] { return Logged(w.id, MsgRButtonUp, 0, PackPoint(30, 40)); }));
  EXPECT_TRUE(Logged(w.id, MsgRButtonDown, MouseButtonRight, PackPoint(30, 40)));
  Xdotool({"click", "4"});
  Xdotool({"click", "5"});
  EXPECT_TRUE(PumpUntil([&] { return Count(w.id, MsgMouseWheel) == 2; }));
  const std::vector<MessageRecord> wheel = Messages(w.id, {MsgMouseWheel});
  ASSERT_EQ(wheel.size(), 2u);
  EXPECT_EQ(static_cast<std::intptr_t>(wheel[0].wparam), 1);
  EXPECT_EQ(static_cast<std::intptr_t>(wheel[1].wparam), -1);
  EXPECT_EQ(wheel[0].lparam, PackPoint(30, 40));

  MoveTo(600, 300);
  g_log.clear();
  Xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
  EXPECT_TRUE(PumpUntil([&] { return Count(w.id, MsgLButtonUp) == 2; }));
  std::vector<std::uint32_t> clicks;
  for (const MessageRecord& m : Messages(w.id, {MsgLButtonDown, MsgLButtonUp, MsgLButtonDblClk})) {
    clicks.push_back(m.message);
  }
  EXPECT_EQ(clicks, (std::vector<std::uint32_t>{MsgLButtonDown, MsgLButtonUp, MsgLButtonDblClk,
                                                MsgLButtonUp}));

  MoveTo(100, 600);
  EXPECT_TRUE(PumpUntil([&] { return Count(w.id, MsgMouseLeave) > 0; }));
}

// --- The message loop.

TEST_F(MessageLoop, TimersPaintsPostsAndQuit) {
  TestWindow w({100, 600, 300, 700});
  ASSERT_TRUE(Ws().SetTimer(w.id, 7, 10));
  EXPECT_TRUE(PumpUntil([&] { return Count(w.id, MsgTimer) >= 3; }));
  EXPECT_TRUE(Logged(w.id, MsgTimer, 7, 0));
  EXPECT_TRUE(Ws().KillTimer(w.id, 7));
  EXPECT_FALSE(Ws().KillTimer(w.id, 7));
  g_log.clear();
  ASSERT_TRUE(Ws().SetTimer(w.id, 8, 10));
  EXPECT_TRUE(PumpUntil([&] { return Count(w.id, MsgTimer) >= 3; }));
  EXPECT_FALSE(Logged(w.id, MsgTimer, 7, 0));

  // A timer killed while its message waits in the queue delivers nothing:
  // both come due in one pass of the loop, and once the first one's message
  // is taken the second one's waits behind it.
  ASSERT_TRUE(Ws().SetTimer(w.id, 9, 1));
  ASSERT_TRUE(Ws().SetTimer(w.id, 10, 1));
  SleepMilliseconds(50);
  ASSERT_TRUE(PumpUntil([&] { return Logged(w.id, MsgTimer, 9, 0); }));
  EXPECT_TRUE(Ws().KillTimer(w.id, 10));
  EXPECT_TRUE(Ws().KillTimer(w.id, 9));
  EXPECT_TRUE(Ws().KillTimer(w.id, 8));
  Ws().PostMessage(w.id, MsgUser, 9, 0);
  ASSERT_TRUE(PumpUntil([&] { return Logged(w.id, MsgUser, 9, 0); }));
  EXPECT_FALSE(Logged(w.id, MsgTimer, 10, 0));
  EXPECT_FALSE(Ws().SetTimer(0x7FFFFFF0, 1, 10));

  // Paint requests coalesce until the paint is delivered.
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgIdle) > 0; }));
  g_log.clear();
  Ws().InvalidateWindow(w.id);
  Ws().InvalidateWindow(w.id);
  Ws().InvalidateWindow(w.id);
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgIdle) > 0; }));
  EXPECT_EQ(Count(w.id, MsgPaint), 1);
  const auto paint = std::find_if(g_log.begin(), g_log.end(), [&](const MessageRecord& m) {
    return m.window == w.id && m.message == MsgPaint;
  });
  const auto idle = std::find_if(g_log.begin(), g_log.end(), [&](const MessageRecord& m) {
    return m.window == w.id && m.message == MsgIdle;
  });
  EXPECT_LT(paint - g_log.begin(), idle - g_log.begin());

  // Posted messages keep their order and values; SendMessage runs the current procedure.
  g_log.clear();
  EXPECT_TRUE(Ws().PostMessage(w.id, MsgUser + 1, 5, -6));
  EXPECT_TRUE(Ws().PostMessage(w.id, MsgUser + 2, 0, PackPoint(-3, 4)));
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgUser + 2) == 1; }));
  const std::vector<MessageRecord> posted = Messages(w.id, {MsgUser + 1, MsgUser + 2});
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].wparam, 5u);
  EXPECT_EQ(posted[0].lparam, -6);
  EXPECT_EQ(UnpackPoint(posted[1].lparam), (Point{-3, 4}));
  EXPECT_FALSE(Ws().PostMessage(0x7FFFFFF0, MsgUser, 0, 0));

  WindowProc answer = [](NativeWindow, std::uint32_t message, std::uintptr_t wparam,
                         std::intptr_t) -> std::intptr_t {
    return message == MsgUser ? static_cast<std::intptr_t>(wparam) * 2 : 0;
  };
  EXPECT_EQ(Ws().SetWindowProc(w.id, answer), &RecordingProc);
  EXPECT_EQ(Ws().GetWindowProc(w.id), answer);
  EXPECT_EQ(Ws().SendMessage(w.id, MsgUser, 21, 0), 42);
  EXPECT_EQ(Ws().SetWindowProc(w.id, &RecordingProc), answer);
  EXPECT_EQ(Ws().SetUserData(w.id, 1234), 0);
  EXPECT_EQ(Ws().GetUserData(w.id), 1234);
  EXPECT_EQ(Ws().SetUserData(w.id, 0), 1234);
  EXPECT_EQ(Ws().DefWindowProc(w.id, MsgClose, 0, 0), 0);

  // The quit message ends GetMessage with its code once what came before it is taken.
  Ws().PostMessage(w.id, MsgUser + 3, 0, 0);
  Ws().PostQuitMessage(3);
  MessageRecord message;
  int code = -1;
  bool sawUser = false;
  while (Ws().GetMessage(&message, &code)) {
    sawUser = sawUser || (message.window == w.id && message.message == MsgUser + 3);
    Ws().DispatchMessage(message);
  }
  EXPECT_TRUE(sawUser);
  EXPECT_EQ(code, 3);
}

TEST_F(MessageLoop, IdleIsSentOnceThenTheLoopSleeps) {
  TestWindow w({100, 600, 300, 700});
  ASSERT_TRUE(PumpUntil([&] { return Count(w.id, MsgIdle) > 0; }));
  g_log.clear();
  ASSERT_TRUE(Ws().SetTimer(w.id, 1, 1000));

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  MessageRecord message;
  int code = 0;
  bool fired = false;
  while (!fired && Ws().GetMessage(&message, &code)) {
    fired = message.window == w.id && message.message == MsgTimer && message.wparam == 1;
    Ws().DispatchMessage(message);
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  Ws().KillTimer(w.id, 1);
  ASSERT_TRUE(fired);

  auto micros = [](const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
  const long cpu = micros(after.ru_utime) - micros(before.ru_utime) + micros(after.ru_stime) -
                   micros(before.ru_stime);
  // A second of waiting for the timer: a sleeping loop uses almost nothing.
  EXPECT_LT(cpu, 50000L) << "processor time used while idle, in microseconds";
  EXPECT_LE(Count(w.id, MsgIdle), 2);
}

TEST_F(MessageLoop, ClipboardKeepsText) {
  TestWindow w({100, 600, 300, 700});
  const std::u16string text = u"Grüße, Ωμέγα ✓";
  ASSERT_TRUE(Ws().SetClipboardText(text));
  EXPECT_EQ(Ws().GetClipboardText(), text);
}

// --- Cursor.

TEST_F(Cursor, ClipKeepsThePointerInsideUntilReleased) {
  CursorService& cursor = g_services->Cursor();
  // Pointer motion comes in small steps; the server lets a single jump
  // larger than the whole clip rectangle pass a corner.
  auto walk = [](int dx, int dy) {
    for (int i = 0; i < 10; ++i) {
      MoveBy(dx, dy);
    }
  };
  MoveTo(200, 200);
  const Rect clip{100, 100, 300, 250};
  ASSERT_TRUE(cursor.ClipCursor(&clip));
  Point p;
  walk(-50, -50);
  ASSERT_TRUE(cursor.GetCursorPos(&p));
  EXPECT_EQ(p, (Point{100, 100}));
  walk(70, 30);
  ASSERT_TRUE(cursor.GetCursorPos(&p));
  EXPECT_EQ(p, (Point{299, 249}));

  // A new clip replaces the old one and brings the pointer inside at once.
  const Rect second{600, 300, 700, 400};
  ASSERT_TRUE(cursor.ClipCursor(&second));
  ASSERT_TRUE(cursor.GetCursorPos(&p));
  EXPECT_TRUE(second.Contains(p)) << ::testing::PrintToString(p);
  MoveTo(650, 350);
  walk(-40, -40);
  ASSERT_TRUE(cursor.GetCursorPos(&p));
  EXPECT_EQ(p, (Point{600, 300}));

  ASSERT_TRUE(cursor.ClipCursor(nullptr));
  walk(-10, -10);
  ASSERT_TRUE(cursor.GetCursorPos(&p));
  EXPECT_EQ(p, (Point{500, 200}));
}

// --- Monitors.

TEST_F(Monitors, OneScreenWithTheWorkAreaLeavingOutThePanel) {
  MonitorService& monitors = g_services->Monitors();
  const int width = DisplayWidth(g_x, DefaultScreen(g_x));
  const int height = DisplayHeight(g_x, DefaultScreen(g_x));
  EXPECT_EQ(monitors.MonitorCount(), 1);
  EXPECT_EQ(monitors.VirtualScreenMetrics(), (Rect{0, 0, width, height}));
  EXPECT_EQ(monitors.PrimaryScreenSize(), (Size{width, height}));

  const MonitorHandle handle = monitors.MonitorFromPoint({10, 10});
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(monitors.MonitorFromPoint({width - 1, height - 1}), handle);
  EXPECT_EQ(monitors.MonitorFromPoint({width, 10}), 0u);
  EXPECT_EQ(monitors.MonitorFromPoint({10, height + 5}), 0u);
  EXPECT_FALSE(monitors.GetMonitorInfo(0, nullptr));
  MonitorInfoRecord info;
  EXPECT_FALSE(monitors.GetMonitorInfo(handle + 1, &info));
  ASSERT_TRUE(monitors.GetMonitorInfo(handle, &info));
  EXPECT_EQ(info.monitor, (Rect{0, 0, width, height}));
  EXPECT_TRUE(info.primary);
  EXPECT_EQ(info.work, monitors.PrimaryWorkArea());

  const char* edge = std::getenv("VIVEDUZA_E2E_PANEL_EDGE");
  const char* size = std::getenv("VIVEDUZA_E2E_PANEL_SIZE");
  if (edge == nullptr || size == nullptr) {
    GTEST_SKIP() << "no test panel: the work area is the screen";
  }
  const int strip = std::atoi(size);
  const Rect expected = std::string(edge) == "top" ? Rect{0, strip, width, height}
                                                   : Rect{0, 0, width, height - strip};
  EXPECT_EQ(monitors.PrimaryWorkArea(), expected);
}

struct WorkAreaCase {
  Rect desktop;
  Rect monitor;
  Rect expected;
};

TEST(WorkArea, DesktopWorkAreaIsCutToEachMonitor) {
  const Rect fallback{1, 2, 3, 4};
  const WorkAreaCase cases[] = {
      // A panel on the primary monitor only.
      {{0, 40, 3200, 1080}, {0, 0, 1920, 1080}, {0, 40, 1920, 1080}},
      // The desktop-wide rectangle shrinks the second monitor too.
      {{0, 40, 3200, 1080}, {1920, 0, 3200, 1024}, {1920, 40, 3200, 1024}},
      // Disjoint: the monitor keeps SDL's answer.
      {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}, fallback},
  };
  for (const WorkAreaCase& c : cases) {
    EXPECT_EQ(IntersectWorkArea(c.desktop, c.monitor, fallback), c.expected)
        << c.monitor.left << "," << c.monitor.top;
  }
}

}  // namespace
}  // namespace platform::x11
