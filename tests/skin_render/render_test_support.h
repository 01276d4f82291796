// A toolkit window drawn by the renderer on the fake platform: the layout is
// written to a scratch skin folder, the window opened and its messages run
// until the queue is empty, as the real loop does before it sleeps.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/control.h"
#include "skin/input.h"
#include "skin/render/renderer.h"
#include "skin/render/window_view.h"
#include "skin/toolkit.h"
#include "skin/window.h"

namespace skin::render::test {

inline std::u16string U16(std::string_view text) { return platform::Utf8ToUtf16(text); }

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  // Takes the smallest channel and not the brightness, so coloured ink counts as dark too:
  // 0x2F6FDE gives 0x2F.
  int Darkest() const { return std::min({r, g, b}); }
};

// Each channel must be within the tolerance by itself, bounds included, so a large error in one
// cannot be averaged away by the others.
inline bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Red is in the highest byte: 0x2B3036 becomes 43, 48, 54.
inline Rgb Hex(std::uint32_t rgb) {
  return {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
          static_cast<int>(rgb & 0xFF)};
}

// Events as the handlers saw them, with the state the program would read.
struct RecordedEvent {
  std::string name;
  std::uint32_t code = 0;
  EventPoint point;
  // Tells an event at (0, 0) from one that came without a point.
  bool hasPoint = false;
  int check = -1;
  int sliderPos = 0;
  // The position a slider event carries; -1 when it carries none.
  int carriedPos = -1;
  int selection = -1;
};

// A test calls Open first, since the helpers below work on the window and root it fills in. Input
// is then posted and run with Pump, and what happened is read back from events, from the controls
// or from the fake surface.
class RenderedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "skin-render-XXXXXX").string();
    // mkdtemp writes the folder's name over the X's in place, so it needs a writable buffer, and
    // the path is taken from it only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    // This puts the program in bin, and the skin folder "UI" is looked up relative to it, which is
    // why WriteFile writes to bin/UI.
    fake.process.SetModuleFileName(U16((m_folder / "bin/viveduza-property").string()));
    ASSERT_TRUE(Tsi0InitCore());
    ASSERT_TRUE(Tsi0InitEngine(fake.Services()));
    SetWindowDriver(&renderer);
  }

  // Undoes SetUp in reverse: the app goes while the driver and the engine still stand, and the
  // driver is unset before the renderer member is destroyed. A test that destroys the app itself
  // must set app to null, or it would be destroyed twice.
  void TearDown() override {
    if (app != nullptr) DestroyApp(app);
    SetWindowDriver(nullptr);
    Tsi0UninitEngine();
    Tsi0UninitCore();
    // With an error code the removal reports a failure instead of throwing out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  void WriteFile(std::string_view relative, std::string_view content) {
    const std::filesystem::path path = m_folder / "bin/UI" / relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and can be read straight away.
    std::ofstream(path, std::ios::binary) << content;
  }

  // Opens the layout as the main window, shown and drawn once.
  void Open(std::string_view layout, bool rightToLeft = false) {
    WriteFile("Main.aui", layout);
    // Set for both directions, because a test may open a left-to-right window after a mirrored
    // one, and before the app is created, so that its layout is built in that direction.
    Tsi0ConfigEngine(EngineOptionRightToLeft, rightToLeft ? 1 : 0);
    AppDescriptor descriptor;
    platform::CopyText(descriptor.skinFolder, AppTextChars, u"UI");
    platform::CopyText(descriptor.mainLayout, AppTextChars, u"Main.aui");
    platform::CopyText(descriptor.windowTitle, AppTextChars, u"Test");
    app = CreateTsiAppW(descriptor);
    // A failed assertion leaves Open but not the test that called it, and window and root then
    // keep their former values.
    ASSERT_NE(app, nullptr);
    window = GetMainWindow(app);
    native = GetWindowHandle(window);
    fake.window.ShowWindow(native, platform::ShowCommand::Normal);
    Pump();
    root = GetRootContainer(window);
  }

  // Runs every queued message, then the idle pass, until nothing is left.
  void Pump() {
    platform::MessageRecord message;
    int exitCode = 0;
    while (fake.window.GetMessage(&message, &exitCode)) fake.window.DispatchMessage(message);
  }

  // Only queues the message; nothing reacts until Pump. That allows several messages to be queued
  // and handled in one run.
  void Post(std::uint32_t message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0) {
    fake.window.PostMessage(native, message, wparam, lparam);
  }
  void PostMouse(std::uint32_t message, int x, int y) {
    // A release reports no button held, while any other message reports the left one, moves
    // included, so a move between press and release continues a drag.
    Post(message, message == platform::MsgLButtonUp ? 0u : std::uintptr_t{platform::MouseButtonLeft},
         platform::PackPoint(x, y));
  }
  void Click(int x, int y) {
    PostMouse(platform::MsgLButtonDown, x, y);
    PostMouse(platform::MsgLButtonUp, x, y);
    Pump();
  }
  void Key(std::uint32_t key, std::uint32_t mods = 0) {
    Post(platform::MsgKeyDown, key, static_cast<std::intptr_t>(mods));
    Post(platform::MsgKeyUp, key, static_cast<std::intptr_t>(mods));
    Pump();
  }
  void Type(std::string_view utf8) {
    // Sends UTF-16 units and not characters, so one outside the basic plane arrives as two
    // messages.
    for (const char16_t unit : U16(utf8)) Post(platform::MsgChar, unit);
    Pump();
  }

  Object* Find(const char* name) { return FindControl(root, name); }
  // The named control as T; the test stops when there is none.
  template <class T>
  T& Get(const char* name, Object* in = nullptr) {
    // The cast also yields null for a control of another type, so a wrong T ends the test just as
    // a wrong name does. Pass the root of a dialog as `in` to search there instead of in the main
    // window.
    T* control = As<T>(FindControl(in != nullptr ? in : root, name));
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << name;
      // A reference has to be returned and there is nothing to refer to, so the process ends once
      // the name has been reported.
      std::abort();
    }
    return *control;
  }

  // Records every event of the named controls.
  void Record(std::initializer_list<const char*> names) {
    for (const char* name : names) SetEventCallback(Find(name), &RecordEvent, this);
  }
  std::vector<std::uint32_t> Codes(std::string_view name, bool withMouse = false) const {
    std::vector<std::uint32_t> codes;
    for (const RecordedEvent& event : events) {
      // Mouse events are dropped unless asked for, so that a click shows up as the one event a
      // program would act on.
      const bool mouse = event.code == EventMouseDown || event.code == EventMouseMove ||
                         event.code == EventMouseUp;
      if (event.name == name && (withMouse || !mouse)) codes.push_back(event.code);
    }
    return codes;
  }

  Rgb Pixel(int x, int y) const {
    const auto* state = fake.window.Find(native);
    // Rows follow each other without padding, at four bytes a pixel in the order blue, green, red.
    // In a surface 300 wide, (24, 45) starts at (45 * 300 + 24) * 4 = 54096. The coordinates are
    // not checked and must lie inside the surface.
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(state->surfaceWidth) +
         static_cast<std::size_t>(x)) * 4;
    return {state->pixels[at + 2], state->pixels[at + 1], state->pixels[at]};
  }
  // The darkest pixel in a region: text ink shows up here.
  int DarkestIn(const platform::Rect& r) const {
    // Starts at white, so an empty region gives 255. The right and bottom edges are not part of
    // the region.
    int darkest = 255;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) darkest = std::min(darkest, Pixel(x, y).Darkest());
    }
    return darkest;
  }
  int InkColumns(const platform::Rect& r, int threshold) const {
    int columns = 0;
    for (int x = r.left; x < r.right; ++x) {
      for (int y = r.top; y < r.bottom; ++y) {
        if (Pixel(x, y).Darkest() < threshold) {
          ++columns;
          // One dark pixel is enough for a column, so the count measures how wide the ink is and
          // not how much of it there is.
          break;
        }
      }
    }
    return columns;
  }
  // The control with the keyboard focus, by name ("" for none).
  std::string FocusName(Window* of = nullptr) {
    WindowView* view = WindowView::Of(of != nullptr ? *of : *window);
    const Control* focus = view != nullptr ? view->Ui().focus.Get() : nullptr;
    return focus != nullptr ? focus->Name() : std::string();
  }
  // One entry for each present, holding the rectangles it covered. This refers to the live list,
  // which grows with every Pump that draws, so take its size beforehand to compare.
  const std::vector<std::vector<platform::Rect>>& Presents() const {
    return fake.window.Find(native)->presents;
  }

  platform::fake::FakePlatform fake;
  Renderer renderer;
  Application* app = nullptr;
  Window* window = nullptr;
  platform::NativeWindow native = 0;
  Object* root = nullptr;
  std::vector<RecordedEvent> events;

 private:
  static std::intptr_t RecordEvent(Object* source, std::uint32_t code, const void* data,
                                   void* context) {
    auto* self = static_cast<RenderedWindowTest*>(context);
    RecordedEvent event;
    char name[260] = {};
    GetControlName(source, name);
    event.name = name;
    event.code = code;
    const bool mouse =
        code == EventMouseDown || code == EventMouseMove || code == EventMouseUp;
    // The event code decides what data points to, so it may be read as a point for mouse events
    // alone; slider events carry a different structure.
    if (mouse && data != nullptr) {
      event.point = *static_cast<const EventPoint*>(data);
      event.hasPoint = true;
    }
    // The state is read inside the callback, since by the time the test looks at the event a later
    // message may have changed it. The queries are made whatever type of control sent the event.
    event.check = GetCheck(source);
    event.sliderPos = GetSliderPos(source);
    const bool slider = code == EventSliderMoving || code == EventSliderChanged;
    if (slider && data != nullptr) event.carriedPos = static_cast<const SliderEventData*>(data)->position;
    event.selection = ComboGetSel(source);
    self->events.push_back(event);
    return 1;
  }

  std::filesystem::path m_folder;
};

}  // namespace skin::render::test
