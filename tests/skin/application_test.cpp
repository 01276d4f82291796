// The application frame on the fake platform: finding the skin folder, the
// main window, panels, dialogs with their result codes, keys and dragging,
// the message loop, and the window driver seam.
#include <thread>
#include <vector>

#include "skin/application.h"
#include "skin/input.h"
#include "skin/window.h"
#include "skin/window_driver.h"
#include "skin_test_support.h"

namespace skin::test {
namespace {

// The texts "@2" and "@3" refer to strings of a resource package. The package named here,
// Icons.aui, holds only an image, so both stay empty until AUITarsixRes.aui is loaded.
constexpr std::string_view kMainLayout = R"(<window width="640" height="480" minWidth="600" minHeight="400"
    resources="Icons.aui">
  <frame name="DlgTitleBar" rect="0,0,640,28" text="@2"/>
  <container name="Main" rect="0,28,640,400"/>
  <button name="butn_OK" rect="500,440,60,24" text="@3"/>
</window>)";

// NameDialog passes these control names to the dialog descriptor, so they have to agree. The 300
// by 150 size is behind the rectangles the placement and dragging tests expect.
constexpr std::string_view kDialogLayout = R"(<dialog width="300" height="150" title="Name">
  <frame name="vcata" rect="0,0,300,150"/>
  <edit name="cedt_profilename" rect="10,40,280,24"/>
  <button name="butn_OK" rect="60,110,80,24"/>
  <button name="butn_Cancel" rect="160,110,80,24"/>
  <button name="butn_Close" rect="276,4,20,20"/>
</dialog>)";

// German lacks string 2 on purpose: asking for it in German has to fall back to the English text.
constexpr std::string_view kPackage = R"(<resources>
  <strings lang="en"><string id="2">Title bar</string><string id="3">OK</string></strings>
  <strings lang="de"><string id="3">Gut</string></strings>
</resources>)";

// The texts are fixed arrays inside the descriptor, which is why they are copied with a limit. The
// image 102 comes from the Icons.aui that WriteSkin writes.
AppDescriptor Descriptor() {
  AppDescriptor descriptor;
  platform::CopyText(descriptor.skinFolder, AppTextChars, u"UI");
  platform::CopyText(descriptor.mainLayout, AppTextChars, u"Property_Page.aui");
  platform::CopyText(descriptor.windowTitle, AppTextChars, u"Corvane VIveduza Property");
  platform::CopyText(descriptor.moduleName, AppTextChars, u"TarsiDll");
  descriptor.showCommand = 1;
  descriptor.firstIcon = 102;
  descriptor.secondIcon = 103;  // no such image: left out
  return descriptor;
}

// Start stores the application in app, and TearDown destroys it. A test that destroys it itself
// has to set app to null, or it would be destroyed twice.
class ApplicationTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The skin folder is searched for from the program's path, so the path must be set before an
    // application is created.
    fake.process.SetModuleFileName(U16(folder.File("bin/viveduza-property")));
  }
  void TearDown() override {
    // The application goes while the engine and the driver are still in place, since closing its
    // windows reports to the driver.
    if (app != nullptr) DestroyApp(app);
    SetWindowDriver(nullptr);
    ToolkitTest::TearDown();
  }

  // A build tree: the skin folder beside the program.
  void WriteSkin(std::string_view base = "bin") {
    const std::string skin = std::string(base) + "/UI/";
    folder.Write(skin + "Property_Page.aui", kMainLayout);
    folder.Write(skin + "ProfileName.aui", kDialogLayout);
    folder.Write(skin + "AUITarsixRes.aui", kPackage);
    // The image file itself is not written. RecordingDriver answers for it from the path alone.
    folder.Write(skin + "Icons.aui", R"(<resources><image id="102" file="images/icon-48.png"/></resources>)");
  }

  Application* Start() {
    WriteSkin();
    app = CreateTsiAppW(Descriptor());
    return app;
  }

  // Needs a living application; the handle is fetched anew each time.
  platform::NativeWindow MainNative() { return GetWindowHandle(GetMainWindow(app)); }

  ScratchFolder folder;
  Application* app = nullptr;
};

TEST_F(ApplicationTest, TheSkinFolderIsBesideTheProgramOrInItsShareFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> skins;  // where skin folders exist
    std::string module;
    std::string expected;            // data folder, relative; empty: no app
  } cases[] = {
      {"build tree", {"bin"}, "bin/viveduza-property", "bin"},
      {"installed", {"share/viveduza-property"}, "bin/viveduza-property",
       "share/viveduza-property"},
      {"both: the build tree wins", {"bin", "share/viveduza-property"}, "bin/viveduza-property",
       "bin"},
      {"none", {}, "bin/viveduza-property", ""},
      {"no program path", {"bin"}, "", ""},
  };
  // Each case has its own scratch folder, so skins of an earlier case cannot be found. The
  // applications are kept out of the app member because they are destroyed within the loop.
  for (const Case& c : cases) {
    ScratchFolder scratch;
    for (const std::string& base : c.skins) {
      scratch.Write(base + "/UI/Property_Page.aui", kMainLayout);
    }
    fake.process.SetModuleFileName(c.module.empty() ? u"" : U16(scratch.File(c.module)));
    Application* created = CreateTsiAppW(Descriptor());
    if (c.expected.empty()) {
      EXPECT_EQ(created, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(created, nullptr) << c.what;
    // The data folder is the parent of the skin folder: for the installed case,
    // share/viveduza-property and below it UI.
    EXPECT_EQ(created->DataFolder(), scratch.File(c.expected)) << c.what;
    EXPECT_EQ(created->SkinFolder(), scratch.File(c.expected + "/UI")) << c.what;
    DestroyApp(created);
  }
  // A creation that failed must not leave a window behind either.
  EXPECT_TRUE(fake.window.Windows().empty());
}

TEST_F(ApplicationTest, TheMainWindowIsHiddenTitledSizedAndRunsTheToolkitProcedure) {
  ASSERT_NE(Start(), nullptr);
  Window* main = GetMainWindow(app);
  ASSERT_NE(main, nullptr);
  const platform::fake::FakeWindowState* state = fake.window.Find(MainNative());
  ASSERT_NE(state, nullptr);
  // The window stays hidden until RunMessageLoop shows it.
  EXPECT_FALSE(state->visible);
  EXPECT_EQ(state->title, u"Corvane VIveduza Property");
  EXPECT_EQ(state->rect.Width(), 640);
  EXPECT_EQ(state->rect.Height(), 480);
  EXPECT_EQ(state->owner, 0u);
  EXPECT_NE(state->proc, nullptr);
  EXPECT_EQ(WindowFromNative(MainNative()), main);
  // The minimum comes from minWidth and minHeight of the layout, not from its initial size.
  EXPECT_EQ(main->MinimumSize(), (platform::Size{600, 400}));

  Object* root = GetRootContainer(main);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(FindControl(root, "Main"), nullptr);
  // No package yet: resource texts are still empty.
  EXPECT_EQ(ReadText(FindControl(root, "butn_OK")), u"");
}

TEST_F(ApplicationTest, APackageLoadedAfterTheMainLayoutGivesItsTextsInTheCurrentLanguage) {
  ASSERT_NE(Start(), nullptr);
  Object* settings = Tsi0CreateObj(SettingsObjectClass);
  // With this setting the package loaded below answers from its "de" strings. The setting is
  // global and stays in force after the settings object is released.
  SetGlobalSetting(settings, {SettingLanguage, 0x6465});
  Tsi0Release(settings);
  Object* root = GetRootContainer(GetMainWindow(app));
  // Replaces the reference "@2" with a text of the program's own, which loading a package must not
  // overwrite.
  SetText(FindControl(root, "DlgTitleBar"), u"set by the program");

  // Named as the program names it: beside the program file.
  const std::u16string path = U16(folder.File("bin/UI/AUITarsixRes.aui"));
  Object* package = LoadResourcePackage(GetResourceManager(app), path.c_str());
  ASSERT_NE(package, nullptr);
  // Loading fills in controls that already exist: the button was created with "@3" before the
  // package was there.
  EXPECT_EQ(ReadText(FindControl(root, "butn_OK")), u"Gut");
  EXPECT_EQ(ReadText(FindControl(root, "DlgTitleBar")), u"set by the program");
  // The German list has no string 2, so the English one is given.
  EXPECT_EQ(ReadText(FindResourceText(package, 2)), u"Title bar");
}

TEST_F(ApplicationTest, PackagePathsUnderTheProgramFolderAlsoFindAnInstalledDataFolder) {
  // The skin exists only under share, while the program's path still points into bin.
  WriteSkin("share/viveduza-property");
  app = CreateTsiAppW(Descriptor());
  ASSERT_NE(app, nullptr);
  // The program names "<program folder>/UI/...", which only exists under share/.
  const std::u16string besideProgram = U16(folder.File("bin/UI/AUITarsixRes.aui"));
  // A path below the program's folder that does not exist is tried again below the data folder, so
  // bin/UI/AUITarsixRes.aui is found as share/viveduza-property/UI/AUITarsixRes.aui.
  EXPECT_NE(LoadResourcePackage(GetResourceManager(app), besideProgram.c_str()), nullptr);
  // Relative paths and Windows separators are taken from the data folder.
  EXPECT_NE(LoadResourcePackage(GetResourceManager(app), u"UI\\AUITarsixRes.aui"), nullptr);
  EXPECT_EQ(LoadResourcePackage(GetResourceManager(app), u"UI/missing.aui"), nullptr);
}

TEST_F(ApplicationTest, LoadPanelGivesANewContainerWithOneReference) {
  ASSERT_NE(Start(), nullptr);
  folder.Write("bin/UI/WebcamSetting_Panel.aui",
               R"(<panel width="200" height="100"><button name="butn_save"/></panel>)");
  Object* panel = LoadPanel(app, u"WebcamSetting_Panel.aui");
  ASSERT_NE(panel, nullptr);
  // The single reference belongs to the caller, who has to release it.
  EXPECT_EQ(panel->RefCount(), 1);
  EXPECT_NE(FindControl(panel, "butn_save"), nullptr);
  platform::Rect rect;
  GetControlRect(panel, &rect);
  EXPECT_EQ(rect, (platform::Rect{0, 0, 200, 100}));

  // Placed into the host: the window's driver would now draw it.
  Object* host = FindControl(GetRootContainer(GetMainWindow(app)), "Main");
  // Being placed in a host is what gives the panel its owner window; the layout alone does not.
  ASSERT_EQ(SetParentControl(panel, host, -1), 1);
  EXPECT_EQ(As<Control>(panel)->OwnerWindow(), GetMainWindow(app));
  // Taken out of the host before the release, so that the caller's reference is the last one and
  // the release returns 0.
  SetParentControl(panel, nullptr, -1);
  EXPECT_EQ(Tsi0Release(panel), 0);

  EXPECT_EQ(LoadPanel(app, u"missing.aui"), nullptr);
  EXPECT_EQ(LoadPanel(app, nullptr), nullptr);
}

TEST_F(ApplicationTest, RunMessageLoopShowsTheMainWindowAndReturnsTheQuitCode) {
  ASSERT_NE(Start(), nullptr);
  // The quit message is queued before the loop starts. The loop still shows the window before it
  // ends with the code 3.
  fake.window.PostQuitMessage(3);
  EXPECT_EQ(RunMessageLoop(app), 3);
  EXPECT_TRUE(fake.window.Find(MainNative())->visible);

  // Without a driver, a close request on the main window ends the loop with 0.
  fake.window.PostMessage(MainNative(), platform::MsgClose, 0, 0);
  EXPECT_EQ(RunMessageLoop(app), 0);
}

TEST_F(ApplicationTest, TasksPostedFromAnotherThreadRunInTheLoopInOrder) {
  ASSERT_NE(Start(), nullptr);
  // Only tasks touch this list, and they run on the thread of the loop, so it needs no lock.
  std::vector<int> ran;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      PostToUiThread([&ran, i] {
        ran.push_back(i);
        // The last task ends the loop; if it ran before the others, the list below would be
        // incomplete.
        if (i == 2) Services().window->PostQuitMessage(0);
      });
    }
  });
  // Joining first means that all three tasks are queued before the loop starts, in the order one
  // thread posted them.
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs until the loop takes its message
  EXPECT_EQ(RunMessageLoop(app), 0);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  // Returns the number of tasks run; 0 shows that the loop left none behind.
  EXPECT_EQ(RunPostedTasks(), 0);
}

TEST_F(ApplicationTest, ATaskPostedWithoutAnEngineIsDroppedNotRunLater) {
  bool ran = false;
  // The engine is taken down only for the post and started again afterwards, so that TearDown
  // finds it running. The task must not survive in a queue that the new engine would take over.
  Tsi0UninitEngine();
  PostToUiThread([&ran] { ran = true; });
  ASSERT_TRUE(Tsi0InitEngine(fake.Services()));
  EXPECT_EQ(RunPostedTasks(), 0);
  EXPECT_FALSE(ran);
}

// The context of CloseOnResult. Its windows field has to be set before an event is raised, and
// dialog holds the result of OpenDialog, because the callback uses both without a check.
struct DialogProbe {
  Window* dialog = nullptr;
  std::vector<std::int32_t> results;
  bool aliveInsideCallback = false;
  platform::fake::FakeWindowService* windows = nullptr;
};

// Closes the dialog from within its own event, the hardest moment for it: the control that raised
// the event is still in use. The callback therefore expects the native window to exist after
// CloseWindow, and the test expects it gone once the event has returned.
std::int32_t CloseOnResult(void* context, std::int32_t result) {
  auto* probe = static_cast<DialogProbe*>(context);
  probe->results.push_back(result);
  const platform::NativeWindow native = GetWindowHandle(probe->dialog);
  EXPECT_EQ(CloseWindow(probe->dialog), 1);
  // Destruction waits until the event has returned.
  probe->aliveInsideCallback = probe->windows->IsWindow(native);
  return 1;
}

// The first button reports 1, the second 2 and the close button 0. No position is given, so the
// dialog opens centred on its owner. The probe is held by pointer and has to outlive the dialog's
// events.
DialogDescriptor NameDialog(DialogProbe* probe) {
  DialogDescriptor descriptor;
  descriptor.modal = 1;
  descriptor.layoutFile = u"ProfileName.aui";
  descriptor.resultCallback = &CloseOnResult;
  descriptor.context = probe;
  descriptor.firstButton = "butn_OK";
  descriptor.secondButton = "butn_Cancel";
  descriptor.dragControl = "vcata";
  descriptor.closeButton = "butn_Close";
  return descriptor;
}

TEST_F(ApplicationTest, DialogButtonsKeysAndCloseRequestsReportTheirResults) {
  ASSERT_NE(Start(), nullptr);
  // Raises the event on the control directly, whereas the message helper below goes through the
  // window procedure. Together they cover both ways to a result.
  const auto click = [](const char* name) {
    return [name](Window* dialog, platform::fake::FakeWindowService&) {
      RaiseEvent(As<Control>(FindControl(GetRootContainer(dialog), name)), EventClick, nullptr);
    };
  };
  const auto message = [](std::uint32_t msg, std::uintptr_t key) {
    return [msg, key](Window* dialog, platform::fake::FakeWindowService& windows) {
      windows.SendMessage(GetWindowHandle(dialog), msg, key, 0);
    };
  };
  // Enter stands for the first button and gives 1. Escape, with or without Alt, and a close
  // request give 0 like the close button, not the 2 of Cancel. With Alt held the key arrives as
  // MsgSysKeyDown, a separate message.
  const struct {
    const char* what;
    std::function<void(Window*, platform::fake::FakeWindowService&)> act;
    std::int32_t result;
  } cases[] = {
      {"first button", click("butn_OK"), 1},
      {"second button", click("butn_Cancel"), 2},
      {"close button", click("butn_Close"), 0},
      {"Enter", message(platform::MsgKeyDown, platform::VkReturn), 1},
      {"Escape", message(platform::MsgKeyDown, platform::VkEscape), 0},
      {"Alt+Escape", message(platform::MsgSysKeyDown, platform::VkEscape), 0},
      {"close request", message(platform::MsgClose, 0), 0},
  };
  // Every case closes its dialog, so each opens a new one with a new probe.
  for (const auto& c : cases) {
    DialogProbe probe;
    probe.windows = &fake.window;
    probe.dialog = OpenDialog(app, NameDialog(&probe));
    ASSERT_NE(probe.dialog, nullptr) << c.what;
    const platform::NativeWindow native = GetWindowHandle(probe.dialog);
    ASSERT_TRUE(fake.window.IsWindow(native));
    EXPECT_TRUE(fake.window.Find(native)->visible);

    c.act(probe.dialog, fake.window);
    // Exactly one result: closing the dialog from the callback must not report a second one.
    EXPECT_EQ(probe.results, std::vector<std::int32_t>{c.result}) << c.what;
    EXPECT_TRUE(probe.aliveInsideCallback) << c.what;
    EXPECT_FALSE(fake.window.IsWindow(native)) << c.what;
    EXPECT_EQ(WindowFromNative(native), nullptr) << c.what;
  }
  // Only the main window is left, so the application's own list has dropped the closed dialogs
  // too.
  EXPECT_EQ(app->Windows().size(), 1u);
}

TEST_F(ApplicationTest, OtherKeysAndADisabledFirstButtonDoNothing) {
  ASSERT_NE(Start(), nullptr);
  DialogProbe probe;
  probe.windows = &fake.window;
  probe.dialog = OpenDialog(app, NameDialog(&probe));
  ASSERT_NE(probe.dialog, nullptr);
  const platform::NativeWindow native = GetWindowHandle(probe.dialog);
  fake.window.SendMessage(native, platform::MsgKeyDown, platform::VkSpace, 0);
  // Enter acts through the first button, so disabling the button has to silence the key as well.
  SetEnabled(FindControl(GetRootContainer(probe.dialog), "butn_OK"), 0);
  fake.window.SendMessage(native, platform::MsgKeyDown, platform::VkReturn, 0);
  EXPECT_TRUE(probe.results.empty());
  EXPECT_TRUE(fake.window.IsWindow(native));
}

TEST_F(ApplicationTest, DialogsOpenWhereAskedOrCentredOnTheirModalOwner) {
  ASSERT_NE(Start(), nullptr);
  fake.window.MoveWindow(MainNative(), 100, 50);  // the main window: 640 x 480
  DialogProbe probe;
  DialogDescriptor descriptor = NameDialog(&probe);
  Window* centred = OpenDialog(app, descriptor);
  ASSERT_NE(centred, nullptr);
  const platform::fake::FakeWindowState* state = fake.window.Find(GetWindowHandle(centred));
  // The main window now spans 100,50 to 740,530, so its centre is 420,290. Half of 300 by 150
  // taken off gives 270,215 as the top left corner.
  EXPECT_EQ(state->rect, (platform::Rect{270, 215, 570, 365}));
  EXPECT_EQ(state->owner, MainNative());
  EXPECT_TRUE(state->modal);
  EXPECT_EQ(centred->Owner(), GetMainWindow(app));
  // The owner knows of its modal dialog only while it is open; closing the dialog has to clear
  // this again.
  EXPECT_TRUE(GetMainWindow(app)->HasModalDialog());
  CloseWindow(centred);
  EXPECT_FALSE(GetMainWindow(app)->HasModalDialog());

  // With a position given, the dialog is not centred. A coordinate of 0 is a real position, not a
  // sign for "unset".
  descriptor.modal = 0;
  descriptor.x = 30;
  descriptor.y = 0;
  Window* placed = OpenDialog(app, descriptor);
  ASSERT_NE(placed, nullptr);
  state = fake.window.Find(GetWindowHandle(placed));
  EXPECT_EQ(state->rect, (platform::Rect{30, 0, 330, 150}));
  EXPECT_FALSE(state->modal);

  descriptor.layoutFile = u"missing.aui";
  EXPECT_EQ(OpenDialog(app, descriptor), nullptr);
}

TEST_F(ApplicationTest, TheDragControlMovesTheDialogWhileTheButtonIsHeld) {
  ASSERT_NE(Start(), nullptr);
  DialogProbe probe;
  DialogDescriptor descriptor = NameDialog(&probe);
  // A known starting corner keeps the sums below simple.
  descriptor.x = 200;
  descriptor.y = 100;
  Window* dialog = OpenDialog(app, descriptor);
  ASSERT_NE(dialog, nullptr);
  const platform::NativeWindow native = GetWindowHandle(dialog);
  Control* handle = As<Control>(FindControl(GetRootContainer(dialog), "vcata"));
  ASSERT_NE(handle, nullptr);

  const EventPoint press{10, 10};
  const EventPoint moved{15, 13};
  const EventPoint again{12, 20};
  RaiseEvent(handle, EventMouseMove, &moved);  // no press yet: nothing
  EXPECT_EQ(fake.window.Find(native)->rect.left, 200);
  RaiseEvent(handle, EventMouseDown, &press);
  // Pressing captures the mouse twice: the window service sends further input to this window, and
  // the toolkit's CapturedControl names the control that is to get it. Releasing the button has to
  // undo both.
  EXPECT_EQ(fake.window.GetCapture(), native);
  EXPECT_EQ(Tsi0GetGValue(CapturedControl), handle);
  RaiseEvent(handle, EventMouseMove, &moved);
  // The pointer is 5 right and 3 below the press point, so the window moves from 200,100 to
  // 205,103 and keeps its size.
  EXPECT_EQ(fake.window.Find(native)->rect, (platform::Rect{205, 103, 505, 253}));
  // The point is relative to the moved window: the start point stays.
  RaiseEvent(handle, EventMouseMove, &again);
  // The distance is again taken from the press point 10,10, not from the previous move: 12 - 10 =
  // 2 and 20 - 10 = 10, added to 205,103, give 207,113.
  EXPECT_EQ(fake.window.Find(native)->rect.left, 207);
  EXPECT_EQ(fake.window.Find(native)->rect.top, 113);
  RaiseEvent(handle, EventMouseUp, &again);
  EXPECT_EQ(fake.window.GetCapture(), 0u);
  EXPECT_EQ(Tsi0GetGValue(CapturedControl), nullptr);
  // After the release a move has no effect, even though the control was dragged before.
  RaiseEvent(handle, EventMouseMove, &press);
  EXPECT_EQ(fake.window.Find(native)->rect.left, 207);
}

// The program's own procedure in front of the toolkit's, with its own
// object in the user-data word, as a dialog that catches keys does.
struct Chained {
  platform::WindowProc previous = nullptr;
  int seen = 0;
};
// A window procedure gets no context argument, and the user-data word is taken by the program
// here, so the probe is reached through a global.
Chained* g_chained = nullptr;

// Counts the message and passes it on unchanged. Without this call the toolkit would see neither
// keys nor close requests.
std::intptr_t ChainedProc(platform::NativeWindow window, std::uint32_t message,
                          std::uintptr_t wparam, std::intptr_t lparam) {
  ++g_chained->seen;
  return g_chained->previous(window, message, wparam, lparam);
}

TEST_F(ApplicationTest, TheToolkitProcedureWorksBehindAProgramProcedureThatOwnsTheUserData) {
  ASSERT_NE(Start(), nullptr);
  DialogProbe probe;
  probe.windows = &fake.window;
  probe.dialog = OpenDialog(app, NameDialog(&probe));
  const platform::NativeWindow native = GetWindowHandle(probe.dialog);
  Chained chained;
  g_chained = &chained;
  // Overwrites the user-data word, so the toolkit has to find its Window from the native handle by
  // other means.
  fake.window.SetUserData(native, 0x1234);
  chained.previous = fake.window.SetWindowProc(native, &ChainedProc);

  fake.window.SendMessage(native, platform::MsgKeyDown, platform::VkEscape, 0);
  // The count shows that the program's procedure really stood in front, so the result below
  // arrived through the chain.
  EXPECT_GT(chained.seen, 0);
  EXPECT_EQ(probe.results, std::vector<std::int32_t>{0});
  EXPECT_FALSE(fake.window.IsWindow(native));
  // The probe is a local variable, so the global must not keep pointing to it.
  g_chained = nullptr;
}

TEST_F(ApplicationTest, ADialogWithoutACallbackClosesItself) {
  ASSERT_NE(Start(), nullptr);
  DialogProbe probe;
  DialogDescriptor descriptor = NameDialog(&probe);
  // With no one to receive the result, the dialog has to close by itself; otherwise its buttons
  // would do nothing.
  descriptor.resultCallback = nullptr;
  Window* dialog = OpenDialog(app, descriptor);
  const platform::NativeWindow native = GetWindowHandle(dialog);
  RaiseEvent(As<Control>(FindControl(GetRootContainer(dialog), "butn_Cancel")), EventClick,
             nullptr);
  EXPECT_FALSE(fake.window.IsWindow(native));
}

TEST_F(ApplicationTest, DestroyAppClosesEveryWindowAndTheEngineTakesForgottenApps) {
  ASSERT_NE(Start(), nullptr);
  DialogProbe probe;
  ASSERT_NE(OpenDialog(app, NameDialog(&probe)), nullptr);
  // The main window and the dialog, which is still open when the application is destroyed.
  EXPECT_EQ(fake.window.Windows().size(), 2u);
  EXPECT_EQ(DestroyApp(app), 1);
  // Keeps TearDown from destroying the same application again.
  app = nullptr;
  EXPECT_TRUE(fake.window.Windows().empty());

  Application* forgotten = CreateTsiAppW(Descriptor());
  ASSERT_NE(forgotten, nullptr);
  // Taking down the engine destroys applications nobody destroyed, so this pointer must not be
  // used afterwards. It was kept out of the app member for that reason.
  Tsi0UninitEngine();
  EXPECT_TRUE(fake.window.Windows().empty());
  // The engine is started again for the TearDown of the base class.
  ASSERT_TRUE(Tsi0InitEngine(fake.Services()));
}

TEST_F(ApplicationTest, WindowsRecordTheLayoutDirection) {
  // Set before the application is created, because the main window takes its direction when it is
  // made.
  Tsi0ConfigEngine(EngineOptionRightToLeft, 1);
  ASSERT_NE(Start(), nullptr);
  EXPECT_TRUE(GetMainWindow(app)->RightToLeft());

  // The layout direction setting, once set, decides.
  Object* settings = Tsi0CreateObj(SettingsObjectClass);
  // Once this setting exists it wins over the engine option: the dialog opened next runs left to
  // right although the option still says right to left.
  SetGlobalSetting(settings, {SettingLayoutDirection, LayoutLeftToRight});
  Tsi0Release(settings);
  DialogProbe probe;
  EXPECT_FALSE(OpenDialog(app, NameDialog(&probe))->RightToLeft());
}

// Records what the toolkit tells its driver and, while swallowEscape is set, handles Escape
// itself. Tests compare the lists to see what was reported and in what order.
class RecordingDriver : public WindowDriver {
 public:
  void WindowCreated(Window& window) override { created.push_back(&window); }
  void WindowDestroying(Window& window) override { destroying.push_back(&window); }
  bool HandleMessage(Window&, std::uint32_t message, std::uintptr_t wparam, std::intptr_t,
                     std::intptr_t* result) override {
    messages.push_back(message);
    // Returning true ends the handling, and the value in result becomes the answer to the message.
    // Returning false passes the message on to the toolkit.
    if (message == platform::MsgKeyDown && wparam == platform::VkEscape && swallowEscape) {
      *result = 5;
      return true;
    }
    return false;
  }
  void Invalidate(Window& window, const Control* control) override {
    invalidated.emplace_back(&window, control);
  }
  // Gives a picture of 2 by 1 without opening the file; the two pixels match width times height.
  bool DecodeImage(const std::string& path, platform::Image* image) override {
    decoded.push_back(path);
    image->width = 2;
    image->height = 1;
    image->pixels = {0xFF000000u, 0xFFFFFFFFu};
    return true;
  }

  std::vector<Window*> created;
  std::vector<Window*> destroying;
  std::vector<std::uint32_t> messages;
  std::vector<std::pair<Window*, const Control*>> invalidated;
  std::vector<std::string> decoded;
  bool swallowEscape = true;
};

TEST_F(ApplicationTest, TheDriverSeesWindowsMessagesFirstAndStateChanges) {
  RecordingDriver driver;
  // Installed before Start, so that the creation of the main window is already reported.
  SetWindowDriver(&driver);
  ASSERT_NE(Start(), nullptr);
  Window* main = GetMainWindow(app);
  ASSERT_EQ(driver.created, std::vector<Window*>{main});
  // The descriptor's icon ids are package images (the layout names the package).
  EXPECT_EQ(driver.decoded, std::vector<std::string>{folder.File("bin/UI/images/icon-48.png")});
  // Two icon ids are asked for, but the package has no image 103, so the window gets one icon.
  EXPECT_EQ(fake.window.Find(MainNative())->icons.size(), 1u);

  DialogProbe probe;
  probe.windows = &fake.window;
  probe.dialog = OpenDialog(app, NameDialog(&probe));
  const platform::NativeWindow native = GetWindowHandle(probe.dialog);
  // A driver that handles Escape (an open list, say) keeps the dialog open.
  EXPECT_EQ(fake.window.SendMessage(native, platform::MsgKeyDown, platform::VkEscape, 0), 5);
  EXPECT_TRUE(probe.results.empty());
  // The same key now goes through to the toolkit and closes the dialog with result 0.
  driver.swallowEscape = false;
  fake.window.SendMessage(native, platform::MsgKeyDown, platform::VkEscape, 0);
  EXPECT_EQ(probe.results, std::vector<std::int32_t>{0});
  ASSERT_EQ(driver.destroying.size(), 1u);

  // Drops the redraws caused by opening windows, so only those of SetText are counted.
  driver.invalidated.clear();
  Object* ok = FindControl(GetRootContainer(main), "butn_OK");
  SetText(ok, u"Done");
  SetText(ok, u"Done");  // no change, no redraw
  // Two calls but one redraw: the second sets the text that is already there.
  ASSERT_EQ(driver.invalidated.size(), 1u);
  EXPECT_EQ(driver.invalidated[0].first, main);
  EXPECT_EQ(driver.invalidated[0].second, ok);

  // The driver outlives its windows.
  DestroyApp(app);
  app = nullptr;
  // The dialog closed earlier and now the main window.
  EXPECT_EQ(driver.destroying.size(), 2u);
  // The driver is a local variable and TearDown runs after it is gone, so it has to be removed
  // here.
  SetWindowDriver(nullptr);
}

}  // namespace
}  // namespace skin::test
