/*
 * Drives a main window on the fake platform by sending events to named controls under the root
 * container, then reads the outcome from the fake window, cursor and capture. The title bar drag
 * works from the event's own coordinates, while grip moves follow the fake cursor, so those tests
 * place the cursor first and send the move with 0, 0. The window's capture and the toolkit's
 * captured control are separate states, and several tests make them disagree. RunLoop carries out
 * what was left to the message loop and returns a stalled code if nothing ends it.
 */
#include <gtest/gtest.h>

#include "app/about_window.h"
#include "app/frameless_window.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "app_test_support.h"

namespace app {
namespace {

using platform::Rect;

// The application is created in SetUp and destroyed in TearDown; frame, window and root are looked
// up from it and are of no use after that. Only the MainWindow is owned here through a smart
// pointer.
class MainWindowTest : public test::ToolkitFixture {
 protected:
  void SetUp() override {
    StartEngine();
    skin::AppDescriptor descriptor;
    FillAppDescriptor(descriptor, ProgramModule(), ShowNormalCommand);
    application = skin::CreateTsiAppW(descriptor);
    ASSERT_NE(application, nullptr);
    frame = skin::GetMainWindow(application);
    window = skin::GetWindowHandle(frame);
    root = skin::GetRootContainer(frame);
    // Puts the 640 x 480 window at (100,100), so that it covers (100,100)-(740,580). The
    // rectangles expected in the tests are worked out from this start.
    fake.window.MoveWindow(window, 100, 100);
    fake.window.ShowWindow(window, platform::ShowCommand::Normal);
    mainWindow = std::make_unique<MainWindow>(fake.Services(), application, root, window);
  }

  // The main window has to let go of its controls before the application that holds them is
  // destroyed. The null check serves a test that has already destroyed and reset it, and a SetUp
  // that stopped early.
  void TearDown() override {
    if (mainWindow != nullptr) mainWindow->Destroy();
    mainWindow.reset();
    skin::DestroyApp(application);
  }

  // The main window owns the panel it gets from the factory; recordingPanel is a plain pointer for
  // setting hooks and dangles once that panel is destroyed. The log belongs to the fixture, so it
  // can still be read afterwards.
  void CreateRecordingPanel() {
    mainWindow->CreatePanel([this](skin::Application*, skin::Object*) {
      auto panel = std::make_unique<test::RecordingPanel>(&log);
      recordingPanel = panel.get();
      return panel;
    });
  }

  // Reads the live state of the fake, so the window must still exist when this is called.
  Rect WindowRect() const { return fake.window.Find(window)->rect; }

  // Runs the loop until the quit message or until nothing is left to do.
  int RunLoop() { return skin::RunMessageLoop(application); }

  // The control the toolkit sends captured mouse input to. It can stay set after the window itself
  // has lost the capture, which is why the tests check it apart from fake.window.GetCapture().
  skin::Object* Captured() const { return skin::Tsi0GetGValue(skin::CapturedControl); }

  skin::Application* application = nullptr;
  skin::Window* frame = nullptr;
  platform::NativeWindow window = 0;
  skin::Object* root = nullptr;
  std::unique_ptr<MainWindow> mainWindow;
  std::vector<test::RecordingPanel::Call> log;
  test::RecordingPanel* recordingPanel = nullptr;
};

// Event coordinates are relative to the window, so each move adds its difference from the press
// point to the window's present place. From (50,10) to (80,30) is +30, +20, which takes the corner
// from (100,100) to (130,120); a later (45,12) is -5, +2 and gives (125,122).
TEST_F(MainWindowTest, TitleBarDragMovesByTheDeltaFromThePressPoint) {
  skin::Control* const titleBar = Control(root, "DlgTitleBar");
  Mouse(root, "DlgTitleBar", skin::EventMouseDown, 50, 10);
  EXPECT_EQ(mainWindow->Tracking().tracking, 1);
  EXPECT_EQ(fake.window.GetCapture(), window);
  EXPECT_EQ(Captured(), titleBar);
  EXPECT_EQ(fake.cursor.Clip(), (Rect{0, 0, 1920, 1040})) << "one monitor: kept in the work area";

  Mouse(root, "DlgTitleBar", skin::EventMouseMove, 80, 30);
  EXPECT_EQ(WindowRect(), (Rect{130, 120, 770, 600}));
  // The pointer is back at the press point relative to the moved window.
  Mouse(root, "DlgTitleBar", skin::EventMouseMove, 50, 10);
  EXPECT_EQ(WindowRect(), (Rect{130, 120, 770, 600}));
  Mouse(root, "DlgTitleBar", skin::EventMouseMove, 45, 12);
  EXPECT_EQ(WindowRect(), (Rect{125, 122, 765, 602}));

  // The release has to undo what the press set up: tracking, both captures and the cursor clip. A
  // clip left behind would keep the pointer confined after the drag.
  Mouse(root, "DlgTitleBar", skin::EventMouseUp, 45, 12);
  EXPECT_EQ(mainWindow->Tracking().tracking, 0);
  EXPECT_EQ(fake.window.GetCapture(), 0u);
  EXPECT_EQ(Captured(), nullptr);
  EXPECT_EQ(fake.cursor.Clip(), std::nullopt);

  Mouse(root, "DlgTitleBar", skin::EventMouseMove, 90, 90);
  EXPECT_EQ(WindowRect(), (Rect{125, 122, 765, 602})) << "no drag after the release";
}

// The history is checked, not just the current clip, so a clip that was set and lifted again
// during the drag would fail too. The drag itself still works: 60 - 50 moves the left edge from
// 100 to 110.
TEST_F(MainWindowTest, SeveralMonitorsLeaveTheCursorFree) {
  fake.monitors.AddMonitor({1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, false);
  Mouse(root, "DlgTitleBar", skin::EventMouseDown, 50, 10);
  Mouse(root, "DlgTitleBar", skin::EventMouseMove, 60, 10);
  Mouse(root, "DlgTitleBar", skin::EventMouseUp, 60, 10);
  EXPECT_TRUE(fake.cursor.ClipHistory().empty());
  EXPECT_EQ(WindowRect().left, 110);
}

TEST_F(MainWindowTest, MaximisedWindowStartsNeitherDragNorResize) {
  fake.window.ShowWindow(window, platform::ShowCommand::Maximize);
  const Rect maximised = WindowRect();
  for (const char* name : {"DlgTitleBar", "resize"}) {
    Mouse(root, name, skin::EventMouseDown, 5, 5);
    EXPECT_EQ(mainWindow->Tracking().tracking, 0) << name;
    // Gives the window the capture by hand, so that the move below cannot be turned down merely
    // for lack of it. The window then stays put because the press started no tracking. Both the
    // cursor and the event coordinates change, as the two controls read different ones.
    fake.window.SetCapture(window);
    fake.cursor.MoveTo({10, 10});
    Mouse(root, name, skin::EventMouseMove, 40, 40);
    EXPECT_EQ(WindowRect(), maximised) << name;
    fake.window.ReleaseCapture();
  }
  EXPECT_TRUE(fake.cursor.ClipHistory().empty());
}

// After another window takes the capture, the toolkit still names the title bar as captured. The
// next move finds that the window no longer has the capture, leaves the window where it is and
// clears the captured control.
TEST_F(MainWindowTest, DragStopsMovingWhenTheCaptureIsLost) {
  skin::Control* const titleBar = Control(root, "DlgTitleBar");
  Mouse(root, "DlgTitleBar", skin::EventMouseDown, 50, 10);
  const platform::NativeWindow other = fake.window.AddForeignWindow({0, 0, 10, 10});
  fake.window.SetCapture(other);
  ASSERT_EQ(Captured(), titleBar);
  Mouse(root, "DlgTitleBar", skin::EventMouseMove, 80, 30);
  EXPECT_EQ(WindowRect(), (Rect{100, 100, 740, 580}));
  EXPECT_EQ(Captured(), nullptr);
  Mouse(root, "DlgTitleBar", skin::EventMouseUp, 80, 30);
  EXPECT_EQ(fake.window.GetCapture(), other) << "another window's capture is left alone";
}

// The press lies 10 inside the corner at (740,580), and that distance is kept. The cursor at
// (830,690) is +100, +120 from the press, giving (840,700). At (300,300) the corner would be
// (310,310), so the floor of 600 x 400 from (100,100) puts it at (700,500).
TEST_F(MainWindowTest, GripResizesFromThePressAndStopsAt600By400) {
  fake.cursor.MoveTo({730, 570});
  Mouse(root, "resize", skin::EventMouseDown, 630, 470);
  EXPECT_EQ(mainWindow->GripTracking().tracking, 1);
  fake.window.SetCapture(window);  // the toolkit holds it for the pressed grip

  fake.cursor.MoveTo({830, 690});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  EXPECT_EQ(WindowRect(), (Rect{100, 100, 840, 700}));

  fake.cursor.MoveTo({300, 300});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  EXPECT_EQ(WindowRect(), (Rect{100, 100, 700, 500})) << "600 x 400 at least";

  fake.cursor.MoveTo({690, 200});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  EXPECT_EQ(WindowRect(), (Rect{100, 100, 700, 500})) << "each edge has its own floor";
  // The width follows the pointer to 1000 + 10 = 1010, while the height, which would end at 210,
  // stays on its floor at 500.
  fake.cursor.MoveTo({1000, 200});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  EXPECT_EQ(WindowRect(), (Rect{100, 100, 1010, 500}));

  Mouse(root, "resize", skin::EventMouseUp, 0, 0);
  EXPECT_EQ(mainWindow->GripTracking().tracking, 0);
  fake.cursor.MoveTo({1200, 900});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  EXPECT_EQ(WindowRect(), (Rect{100, 100, 1010, 500})) << "no resize after the release";
}

// In a right-to-left layout the horizontal change goes to the left edge. A pull from x 110 to 60
// takes it from 100 to 50. At x 400 it would reach 390, but with the right edge fixed at 740 the
// minimum width stops it at 740 - 600 = 140.
TEST_F(MainWindowTest, MirroredGripMovesTheLeftEdgeAndKeepsTheRight) {
  fake.language.SetLanguage(0x040D);  // Hebrew: the layout is right to left
  ASSERT_EQ(SetUpInterfaceLanguage(fake.Services()), 1);
  // Window (100,100)-(740,580); the grip sits in the bottom-left corner.
  fake.cursor.MoveTo({110, 570});
  Mouse(root, "resize", skin::EventMouseDown, 10, 470);
  fake.window.SetCapture(window);

  fake.cursor.MoveTo({60, 600});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  EXPECT_EQ(WindowRect(), (Rect{50, 100, 740, 610})) << "pulled out to the left and down";

  fake.cursor.MoveTo({400, 300});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  EXPECT_EQ(WindowRect(), (Rect{140, 100, 740, 500})) << "600 x 400 at least, right edge kept";
  Mouse(root, "resize", skin::EventMouseUp, 0, 0);

  // Sets English up again so that the layout direction is back to left to right when the test
  // ends.
  fake.language.SetLanguage(0x0409);
  SetUpInterfaceLanguage(fake.Services());
}

// In a mirrored window each grip step moves the window under the pointer,
// and the release can end up where the grip never sees it: the resize still
// ends, the shape matches the new size, and the title bar's next drag moves
// the window instead of resizing it.
TEST_F(MainWindowTest, AMirroredGripWhoseReleaseIsLostStillEndsWithTheShape) {
  fake.language.SetLanguage(0x040D);
  ASSERT_EQ(SetUpInterfaceLanguage(fake.Services()), 1);
  ApplyWindowShape(fake.Services(), window);
  fake.cursor.MoveTo({110, 570});
  Mouse(root, "resize", skin::EventMouseDown, 10, 470);
  fake.window.SetCapture(window);
  fake.cursor.MoveTo({60, 600});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  ASSERT_EQ(WindowRect(), (Rect{50, 100, 740, 610}));

  // No mouse-up is sent to the grip. Running the loop after the capture is gone must be enough to
  // finish the resize and set the region for the new size: 740 - 50 = 690 by 610 - 100 = 510.
  fake.window.ReleaseCapture();  // the release went elsewhere
  RunLoop();
  EXPECT_EQ(fake.window.Find(window)->region, WindowShapeRegion(690, 510));

  // This press gives the window the capture again, so capture alone must not revive the grip. Its
  // move is ignored, and the title bar then shifts the window by 320 - 300 and 30 - 10.
  Mouse(root, "DlgTitleBar", skin::EventMouseDown, 300, 10);
  fake.cursor.MoveTo({500, 500});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);  // the grip is not pressed
  EXPECT_EQ(WindowRect(), (Rect{50, 100, 740, 610}));
  Mouse(root, "DlgTitleBar", skin::EventMouseMove, 320, 30);
  EXPECT_EQ(WindowRect(), (Rect{70, 120, 760, 630})) << "moved, same size";
  Mouse(root, "DlgTitleBar", skin::EventMouseUp, 320, 30);

  fake.language.SetLanguage(0x0409);
  SetUpInterfaceLanguage(fake.Services());
}

// A busy program handles the press after the pointer has moved on, and may
// not see every move: the grip keeps the point where it was pressed, and
// the release leaves the window where the pointer was let go.
TEST_F(MainWindowTest, AGripHandledLateFollowsThePressAndEndsAtTheRelease) {
  struct Case {
    const char* what;
    std::uint16_t language;
    std::int32_t pressX;  // relative to the window (100,100)-(740,580)
    Rect afterMove;
    Rect afterRelease;
  };
  // Left to right, the press was at (730,570). The move at (750,600) is +20, +30 and gives
  // (760,610); the release at (780,620) is +50, +50 and gives (790,630). Had the grip started from
  // the cursor's place when the press was handled, (750,590), the move would have given just
  // (740,590).
  const Case cases[] = {
      {"left to right, grip at the bottom right", 0x0409, 630, {100, 100, 760, 610},
       {100, 100, 790, 630}},
      {"right to left, grip at the bottom left", 0x040D, 10, {80, 100, 740, 610},
       {50, 100, 740, 630}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.language.SetLanguage(c.language);
    SetUpInterfaceLanguage(fake.Services());
    // Both cases expect to start from (100,100)-(740,580), and the one before leaves the window
    // moved or resized.
    fake.window.MoveWindow(window, 100, 100);
    fake.window.ResizeWindow(window, 640, 480);
    // The outward pull is to the left in the mirrored layout, so the horizontal offsets change
    // sign.
    const std::int32_t direction = c.language == 0x040D ? -1 : 1;
    const platform::Point pressed{100 + c.pressX, 570};
    // By the time the press is handled the pointer is 20 further on.
    fake.cursor.MoveTo({pressed.x + 20 * direction, pressed.y + 20});
    Mouse(root, "resize", skin::EventMouseDown, c.pressX, 470);
    fake.window.SetCapture(window);
    fake.cursor.MoveTo({pressed.x + 20 * direction, pressed.y + 30});
    Mouse(root, "resize", skin::EventMouseMove, 0, 0);
    EXPECT_EQ(WindowRect(), c.afterMove);
    // Moves lost on the way: the release still takes the pointer's place.
    fake.cursor.MoveTo({pressed.x + 50 * direction, pressed.y + 50});
    Mouse(root, "resize", skin::EventMouseUp, 0, 0);
    EXPECT_EQ(WindowRect(), c.afterRelease);
    EXPECT_EQ(mainWindow->GripTracking().tracking, 0);
    fake.window.ReleaseCapture();
  }
  fake.language.SetLanguage(0x0409);
  SetUpInterfaceLanguage(fake.Services());
}

// Here the toolkit names the grip as captured although the window has no capture. The move must
// change nothing and clear the captured control, as it does for a title bar drag that lost its
// capture.
TEST_F(MainWindowTest, GripActsOnlyWhileTheWindowHoldsTheCapture) {
  skin::Control* const grip = Control(root, "resize");
  fake.cursor.MoveTo({730, 570});
  Mouse(root, "resize", skin::EventMouseDown, 630, 470);
  EXPECT_EQ(fake.window.GetCapture(), 0u) << "the grip takes no capture itself";
  skin::Tsi0SetGValue(skin::CapturedControl, grip);
  fake.cursor.MoveTo({900, 700});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  EXPECT_EQ(WindowRect(), (Rect{100, 100, 740, 580}));
  EXPECT_EQ(Captured(), nullptr);
}

// The region keeps the old size during the resize, even after the loop has run, and is replaced at
// the release without another run. The +100, +100 pull gives 740 x 580.
TEST_F(MainWindowTest, ShapeFollowsTheWindowSize) {
  ApplyWindowShape(fake.Services(), window);
  fake.cursor.MoveTo({730, 570});
  Mouse(root, "resize", skin::EventMouseDown, 630, 470);
  fake.window.SetCapture(window);
  fake.cursor.MoveTo({830, 670});
  Mouse(root, "resize", skin::EventMouseMove, 0, 0);
  RunLoop();
  EXPECT_EQ(fake.window.Find(window)->region, WindowShapeRegion(640, 480))
      << "not reshaped while the grip is held";
  Mouse(root, "resize", skin::EventMouseUp, 0, 0);
  fake.window.ReleaseCapture();
  EXPECT_EQ(fake.window.Find(window)->region, WindowShapeRegion(740, 580));

  // Maximising has no release to hang the new shape on; the region is checked after the loop has
  // run.
  Click(root, "butnrestore");
  RunLoop();
  const Rect maximised = WindowRect();
  EXPECT_EQ(fake.window.Find(window)->region,
            WindowShapeRegion(maximised.Width(), maximised.Height()));
}

// One button both maximises and restores, depending on the window's state, and restoring brings
// back the rectangle from before.
TEST_F(MainWindowTest, MinimiseAndMaximiseRestoreButtons) {
  Click(root, "butnrestore");
  EXPECT_TRUE(fake.window.IsZoomed(window));
  Click(root, "butnrestore");
  EXPECT_FALSE(fake.window.IsZoomed(window));
  EXPECT_EQ(WindowRect(), (Rect{100, 100, 740, 580}));
  Click(root, "Button_Minimize");
  EXPECT_TRUE(fake.window.IsIconic(window));
  // Only clicks count.
  fake.window.ShowWindow(window, platform::ShowCommand::Restore);
  Mouse(root, "Button_Minimize", skin::EventMouseDown, 1, 1);
  Mouse(root, "butnrestore", skin::EventMouseDown, 1, 1);
  EXPECT_FALSE(fake.window.IsIconic(window));
  EXPECT_FALSE(fake.window.IsZoomed(window));
}

// The first run shows what the loop returns when nothing ends it, so the 0 expected below has to
// come from the button. Neither button may make the panel restore its defaults.
TEST_F(MainWindowTest, OkAndCloseEndTheLoopWithZero) {
  EXPECT_EQ(RunLoop(), platform::fake::FakeWindowService::kStalledExitCode)
      << "without a command the loop only runs dry";
  for (const char* name : {"butn_OK", "butn_close"}) {
    CreateRecordingPanel();
    log.clear();
    Click(root, name);
    EXPECT_EQ(RunLoop(), 0) << name;
    EXPECT_FALSE(fake.window.Stalled()) << name;
    for (const auto& call : log) EXPECT_NE(call.what, "RestoreDefaults") << name;
  }
}

// The event code is handed on unfiltered, a press as well as a click, so telling them apart is
// left to the panel. Control and data are passed as null.
TEST_F(MainWindowTest, DefaultPassesEveryEventToThePanel) {
  EXPECT_EQ(Click(root, "butn_Default"), 0) << "no panel yet";
  CreateRecordingPanel();
  log.clear();
  Click(root, "butn_Default");
  Mouse(root, "butn_Default", skin::EventMouseDown, 3, 4);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].what, "RestoreDefaults");
  EXPECT_EQ(log[0].code, skin::EventClick);
  EXPECT_EQ(log[1].code, skin::EventMouseDown);
  for (const auto& call : log) {
    EXPECT_EQ(call.control, nullptr);
    EXPECT_EQ(call.data, nullptr);
  }
}

TEST_F(MainWindowTest, ModuleControlDoesNothing) {
  CreateRecordingPanel();
  log.clear();
  EXPECT_EQ(Click(root, "rdgModule"), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(RunLoop(), platform::fake::FakeWindowService::kStalledExitCode);
}

// The host control gains one reference while the factory runs and loses it again before
// CreatePanel returns. A panel that needs the control for longer cannot count on that reference.
TEST_F(MainWindowTest, CreatePanelHandsTheHostOverHeldAndOpensThePanel) {
  skin::Object* const host = skin::FindControl(root, "Main");
  ASSERT_NE(host, nullptr);
  const int before = test::Refs(host);
  int during = 0;
  skin::Object* given = nullptr;
  skin::Application* givenApp = nullptr;
  EXPECT_EQ(mainWindow->CreatePanel([&](skin::Application* app, skin::Object* control) {
              givenApp = app;
              given = control;
              during = test::Refs(control);
              return std::make_unique<test::RecordingPanel>(&log);
            }),
            1);
  EXPECT_EQ(given, host);
  EXPECT_EQ(givenApp, application);
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(test::Refs(host), before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].what, "Open");
}

// The order matters to the panel: About is already gone when its Close runs, and it is destroyed
// after Close. The main window's one reference to the root container is given up as well.
TEST_F(MainWindowTest, DestroyClosesAboutThenThePanelThenUnbinds) {
  CreateRecordingPanel();
  const int rootRefs = test::Refs(root);
  Click(root, "butn_about");
  ASSERT_NE(AboutObject(), nullptr);
  // Taken before Destroy, because AboutObject() is null afterwards and the handle is still needed
  // to check the window procedure.
  const platform::NativeWindow about = AboutObject()->WindowHandle();
  bool aboutGoneAtClose = false;
  recordingPanel->onClose = [&] { aboutGoneAtClose = AboutObject() == nullptr; };

  mainWindow->Destroy();
  EXPECT_TRUE(aboutGoneAtClose);
  EXPECT_EQ(AboutDialog(), nullptr);
  EXPECT_NE(fake.window.GetWindowProc(about), AboutWindowProc)
      << "the dialog has its own procedure back";
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2].what, "Close");
  EXPECT_EQ(log.back().what, "destroyed");
  EXPECT_EQ(mainWindow->Panel(), nullptr);
  EXPECT_EQ(test::Refs(root), rootRefs - 1);
  EXPECT_NE(fake.window.GetWindowProc(window), MainWindow::MainWindowProc);

  Click(root, "butn_OK");
  EXPECT_EQ(RunLoop(), platform::fake::FakeWindowService::kStalledExitCode) << "unbound";
  // Leaves the pointer null so that TearDown does not call Destroy a second time.
  mainWindow.reset();
}

// The page has no control named "Main". It must be written before the base SetUp, which creates
// the application.
class MainWindowWithoutHost : public MainWindowTest {
 protected:
  void SetUp() override {
    scratch.Write("bin/UI/Property_Page.aui",
                  R"(<window width="640" height="480"><button name="butn_OK"/></window>)");
    MainWindowTest::SetUp();
  }
};

// A missing host is no error: CreatePanel still returns 1, but never calls the factory.
TEST_F(MainWindowWithoutHost, MakesNoPanel) {
  bool called = false;
  EXPECT_EQ(mainWindow->CreatePanel([&](skin::Application*, skin::Object*) {
              called = true;
              return std::unique_ptr<PanelHost>();
            }),
            1);
  EXPECT_FALSE(called);
  EXPECT_EQ(mainWindow->Panel(), nullptr);
}

TEST_F(MainWindowTest, WithoutRootContainerNothingIsBound) {
  // The fixture's own main window must be unbound first, or its handler for butn_OK would end the
  // loop.
  mainWindow->Destroy();
  mainWindow = std::make_unique<MainWindow>(fake.Services(), application, nullptr, window);
  Click(root, "butn_OK");
  EXPECT_EQ(RunLoop(), platform::fake::FakeWindowService::kStalledExitCode);
}

}  // namespace
}  // namespace app
