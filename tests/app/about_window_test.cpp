/*
 * Drives the About dialog through the program's own main window on the fake platform. The fixture
 * starts the engine, creates the application from its descriptor and binds a MainWindow to the
 * frame, so a click on butn_about takes the program's real path. Tests then raise control events
 * directly or post key messages, and run the message loop before they check that a dialog is gone.
 * Whether one is open is read from AboutDialog() and AboutObject(), which are expected to be set
 * and cleared together.
 */
#include <gtest/gtest.h>

#include "app/about_window.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "app_test_support.h"
#include "printers.h"
#include "skin/engine.h"

namespace app {
namespace {

using platform::Rect;

class AboutTest : public test::ToolkitFixture {
 protected:
  void SetUp() override {
    StartEngine();
    skin::AppDescriptor descriptor;
    FillAppDescriptor(descriptor, ProgramModule(), ShowNormalCommand);
    application = skin::CreateTsiAppW(descriptor);
    ASSERT_NE(application, nullptr);
    skin::Window* const frame = skin::GetMainWindow(application);
    mainRoot = skin::GetRootContainer(frame);
    mainWindow = std::make_unique<MainWindow>(fake.Services(), application, mainRoot,
                                              skin::GetWindowHandle(frame));
  }

  void TearDown() override {
    // The MainWindow was built on the application's root and frame handle, so it is taken down
    // while the application still exists.
    mainWindow->Destroy();
    mainWindow.reset();
    skin::DestroyApp(application);
  }

  // Clicks About and returns the dialog's native window.
  platform::NativeWindow OpenAboutDialog() {
    Click(mainRoot, "butn_about");
    return skin::GetWindowHandle(AboutDialog());
  }

  skin::Object* AboutRoot() { return skin::GetRootContainer(AboutDialog()); }

  std::u16string VersionText() {
    // Zeroed, so the result is an empty string if GetText writes nothing.
    char16_t text[64] = {};
    skin::GetText(skin::FindControl(AboutRoot(), "view_version_number"), 64, text);
    return text;
  }

  // The native handle has to be fetched before closing, because by now AboutDialog() should be
  // null and can no longer supply it.
  void ExpectClosed(platform::NativeWindow dialog, const char* how) {
    EXPECT_EQ(AboutDialog(), nullptr) << how;
    EXPECT_EQ(AboutObject(), nullptr) << how;
    EXPECT_FALSE(fake.window.IsWindow(dialog)) << how;
  }

  skin::Application* application = nullptr;
  skin::Object* mainRoot = nullptr;
  std::unique_ptr<MainWindow> mainWindow;
};

TEST_F(AboutTest, OpensCentredShapedAndShowingTheProgramVersion) {
  // Set before the click, since the dialog looks up the version when it opens.
  fake.version.SetVersionStrings(programPath, {{u"FileVersion", u"1.0.0.1"}});
  const platform::NativeWindow dialog = OpenAboutDialog();
  ASSERT_NE(dialog, 0u);
  ASSERT_NE(AboutObject(), nullptr);
  EXPECT_EQ(AboutObject()->WindowHandle(), dialog);
  EXPECT_EQ(VersionText(), u"1.0.0.1");
  const platform::fake::FakeWindowState* state = fake.window.Find(dialog);
  EXPECT_TRUE(state->visible);
  // The rectangle is 1150 - 770 = 380 wide and 640 - 400 = 240 high, with its centre at (960,
  // 520).
  EXPECT_EQ(state->rect, (Rect{770, 400, 1150, 640})) << "380 x 240 in the middle of the work area";
  EXPECT_EQ(state->region, WindowShapeRegion(380, 240));
  EXPECT_EQ(fake.window.GetWindowProc(dialog), AboutWindowProc);
}

TEST_F(AboutTest, CentresOnTheMainWindowWhileItIsShown) {
  const platform::NativeWindow main = skin::GetWindowHandle(skin::GetMainWindow(application));
  fake.window.MoveWindow(main, 100, 100);
  fake.window.ShowWindow(main, platform::ShowCommand::Normal);
  platform::NativeWindow dialog = OpenAboutDialog();
  // The main window is 640 x 480 at (100, 100), so its centre is (420, 340). Taking off half the
  // dialog's size, 190 and 120, gives the corner (230, 220).
  EXPECT_EQ(fake.window.Find(dialog)->rect, (Rect{230, 220, 610, 460}));
  Click(AboutRoot(), "butn_close");
  // Pending messages are worked off before About is clicked again, because a click while the
  // dialog is open opens nothing.
  skin::RunMessageLoop(application);

  fake.window.ShowWindow(main, platform::ShowCommand::Minimize);
  dialog = OpenAboutDialog();
  EXPECT_EQ(fake.window.Find(dialog)->rect, (Rect{770, 400, 1150, 640}))
      << "a minimised main window is no reference";
}

TEST_F(AboutTest, SecondClickWhileOpenDoesNothing) {
  const platform::NativeWindow dialog = OpenAboutDialog();
  AboutWindow* const object = AboutObject();
  // The window count would reveal a second dialog even if AboutDialog() still returned the first
  // one.
  const std::size_t windows = fake.window.Windows().size();
  EXPECT_EQ(Click(mainRoot, "butn_about"), 0);
  EXPECT_EQ(AboutObject(), object);
  EXPECT_EQ(skin::GetWindowHandle(AboutDialog()), dialog);
  EXPECT_EQ(fake.window.Windows().size(), windows);
}

TEST_F(AboutTest, EscapeAndTheButtonsCloseTheDialog) {
  struct Case {
    const char* how;
    std::uint32_t message;  // 0: click `button` instead
    const char* button;
  };
  const Case cases[] = {
      {"Escape as key-down", platform::MsgKeyDown, nullptr},
      {"Escape as system key-down", platform::MsgSysKeyDown, nullptr},
      {"close button", 0, "butn_close"},
      {"OK button", 0, "butn_OK"},
  };
  // Each round opens a new dialog, so every way of closing but the last is also shown to leave the
  // program able to open another.
  for (const Case& c : cases) {
    const platform::NativeWindow dialog = OpenAboutDialog();
    ASSERT_NE(AboutObject(), nullptr) << c.how;
    if (c.message != 0) {
      fake.window.PostMessage(dialog, c.message, platform::VkEscape, 0);
    } else {
      Click(AboutRoot(), c.button);
    }
    skin::RunMessageLoop(application);
    ExpectClosed(dialog, c.how);
  }
}

TEST_F(AboutTest, OtherKeysReachTheToolkitsOwnProcedure) {
  const platform::NativeWindow dialog = OpenAboutDialog();
  fake.window.PostMessage(dialog, platform::MsgKeyDown, platform::VkA, 0);
  // The key is Escape but the message is a release, so this shows that the message is tested as
  // well as the key.
  fake.window.PostMessage(dialog, platform::MsgKeyUp, platform::VkEscape, 0);
  skin::RunMessageLoop(application);
  ASSERT_NE(AboutObject(), nullptr) << "neither 'A' nor an Escape release closes it";
  // The toolkit turns Enter into a click on the first button.
  fake.window.PostMessage(dialog, platform::MsgKeyDown, platform::VkReturn, 0);
  skin::RunMessageLoop(application);
  ExpectClosed(dialog, "Enter");
}

TEST_F(AboutTest, VersionFromTheUsEnglishTableWhenTheFirstTranslationHasNone) {
  const platform::VersionTranslation german{0x0407, 0x04E4};
  const platform::VersionTranslation english{0x0409, 0x04B0};
  // The block lists German first but holds a table for English only, so the lookup has to go on
  // past the first translation to find 3.2.1.0.
  fake.version.SetVersionBlock(
      programPath,
      platform::BuildVersionBlock({german, english}, {{english, {{u"FileVersion", u"3.2.1.0"}}}}));
  OpenAboutDialog();
  EXPECT_EQ(VersionText(), u"3.2.1.0");
}

TEST_F(AboutTest, WithoutVersionInformationTheTextStaysAsLaidOut) {
  OpenAboutDialog();
  ASSERT_NE(AboutDialog(), nullptr);
  // The expected word is the text that kAboutLayout gives the control. This test sets no version,
  // so nothing replaces it.
  EXPECT_EQ(VersionText(), u"unchanged");
}

TEST_F(AboutTest, TitleBarDragsTheDialog) {
  const platform::NativeWindow dialog = OpenAboutDialog();
  const Rect before = fake.window.Find(dialog)->rect;
  // The move differs from the press by 40 - 20 = 20 and 35 - 10 = 25, which is the expected shift.
  // The release only ends the drag. The points are given by hand, so repeating the same move would
  // shift the window a second time.
  Mouse(AboutRoot(), "DlgTitleBar", skin::EventMouseDown, 20, 10);
  EXPECT_EQ(fake.window.GetCapture(), dialog);
  Mouse(AboutRoot(), "DlgTitleBar", skin::EventMouseMove, 40, 35);
  Mouse(AboutRoot(), "DlgTitleBar", skin::EventMouseUp, 40, 35);
  const Rect after = fake.window.Find(dialog)->rect;
  EXPECT_EQ(after.left - before.left, 20);
  EXPECT_EQ(after.top - before.top, 25);
  EXPECT_EQ(fake.window.GetCapture(), 0u);
}

TEST_F(AboutTest, ClosedDialogCanBeOpenedAgain) {
  const platform::NativeWindow first = OpenAboutDialog();
  Click(AboutRoot(), "butn_close");
  skin::RunMessageLoop(application);
  ExpectClosed(first, "close button");
  const platform::NativeWindow second = OpenAboutDialog();
  EXPECT_NE(second, 0u);
  EXPECT_NE(AboutObject(), nullptr);
}

TEST_F(AboutTest, ReplacedProcedureIsPutBackWithTheUserData) {
  const platform::NativeWindow dialog = OpenAboutDialog();
  AboutWindow* const object = AboutObject();
  // The window's user data holds the AboutWindow pointer while its procedure is installed.
  // RestoreWindowProc has to reset both, which the next checks confirm.
  EXPECT_EQ(fake.window.GetUserData(dialog), reinterpret_cast<std::intptr_t>(object));
  object->RestoreWindowProc();
  EXPECT_EQ(fake.window.GetWindowProc(dialog), skin::ToolkitWindowProc);
  EXPECT_EQ(fake.window.GetUserData(dialog), 0);
  // Escape now takes the toolkit's way: the close button, which reports to CloseAbout.
  fake.window.PostMessage(dialog, platform::MsgKeyDown, platform::VkEscape, 0);
  skin::RunMessageLoop(application);
  ExpectClosed(dialog, "Escape through the toolkit");
}

TEST_F(AboutTest, NothingOpensWithoutAnApplication) {
  EXPECT_EQ(OpenAbout(fake.Services(), nullptr, mainWindow.get()), 0);
  EXPECT_EQ(AboutDialog(), nullptr);
  EXPECT_EQ(AboutObject(), nullptr);
}

TEST_F(AboutTest, MissingLayoutOpensNothingAndAllowsALaterTry) {
  // The layout is removed after the application has started, so the failure shows that the file is
  // read at the click. Writing it back and opening the dialog shows that the failed try left
  // nothing behind to block a later one.
  std::filesystem::remove(scratch.File("bin/UI/about.aui"));
  Click(mainRoot, "butn_about");
  EXPECT_EQ(AboutDialog(), nullptr);
  EXPECT_EQ(AboutObject(), nullptr);
  scratch.Write("bin/UI/about.aui", test::kAboutLayout);
  EXPECT_NE(OpenAboutDialog(), 0u);
}

}  // namespace
}  // namespace app
