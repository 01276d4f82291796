/*
 * Checks the program's start and end: the choice of interface language, the lookup of texts, the
 * whole run through RunProgram, and the fixed paths and values handed to the toolkit. The run
 * tests put a panel factory into StartupOptions; RunProgram calls it once the main window exists,
 * which lets a test look at the running program or press its buttons from inside. Later tests put
 * the real setting panel over a simulated camera. Toolkit settings, the resource package and the
 * monitor list are shared by the whole process, so tests set them up and clear them again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/frameless_window.h"
#include "app/language_code.h"
#include "app/setting_panel_host.h"
#include "camera/camera_backend.h"
#include "app/single_instance.h"
#include "app/start_up.h"
#include "app/ui_string.h"
#include "app_test_support.h"
#include "skin/input.h"
#include "skin/window.h"

namespace app {
namespace {

// The settings are global to the toolkit: a short-lived object reads what was set through another
// one that is already released.
std::int32_t ToolkitSetting(std::int32_t kind, std::int32_t fallback) {
  skin::Object* settings = skin::Tsi0CreateObj(skin::SettingsObjectClass);
  const std::int32_t value = skin::GetGlobalSetting(settings, {kind, fallback});
  skin::Tsi0Release(settings);
  return value;
}

class InterfaceLanguage : public test::ToolkitFixture {};

TEST_F(InterfaceLanguage, UserLanguageAndSettingsFileDecideLanguageAndDirection) {
  struct Case {
    const char* what;
    // A Windows language id: the low ten bits name the language, the rest the region. The whole id
    // must match, so 0x0407 gives German, but 0x0C07, the same language in another region, gives
    // English.
    std::uint16_t userLanguage;
    const char* settingsFile;  // null: no file
    // Kept only when the file sets SetByConnect to 1 in its Language section; the direction then
    // follows this language. Otherwise it is overwritten, with English where the user's language
    // is not taken up.
    LanguageCode toolkitBefore;
    LanguageCode expected;
    int rightToLeft;
  };
  const Case cases[] = {
      {"Hebrew, no settings file", 0x040D, nullptr, LanguageEnglish, LanguageHebrew, 1},
      {"Hebrew, SetByConnect 0", 0x040D, "[Language]\nSetByConnect=0\n", LanguageEnglish,
       LanguageHebrew, 1},
      {"Hebrew, SetByConnect 1", 0x040D, "[Language]\nSetByConnect=1\n", LanguageEnglish,
       LanguageEnglish, 0},
      {"SetByConnect 1 keeps the toolkit's Arabic", 0x0409, "[Language]\nSetByConnect=1\n",
       LanguageArabic, LanguageArabic, 1},
      {"Arabic user language", 0x0401, nullptr, LanguageEnglish, LanguageEnglish, 0},
      {"German (Austria)", 0x0C07, nullptr, LanguageGerman, LanguageEnglish, 0},
      {"German (Germany)", 0x0407, nullptr, LanguageEnglish, LanguageGerman, 0},
      {"key in another section", 0x040D, "[Other]\nSetByConnect=1\n", LanguageEnglish,
       LanguageHebrew, 1},
  };
  for (const Case& c : cases) {
    // Each case has its own platform and its own toolkit start, so no language or file read
    // carries over to the next.
    platform::fake::FakePlatform services;
    services.language.SetLanguage(c.userLanguage);
    if (c.settingsFile != nullptr) services.settings.SetFile(SettingsFileName, c.settingsFile);
    ASSERT_TRUE(skin::Tsi0InitCore());
    ASSERT_TRUE(skin::Tsi0InitEngine(services.Services()));
    skin::Object* settings = skin::Tsi0CreateObj(skin::SettingsObjectClass);
    skin::SetGlobalSetting(settings, {skin::SettingLanguage, c.toolkitBefore});
    skin::Tsi0Release(settings);

    EXPECT_EQ(SetUpInterfaceLanguage(services.Services()), c.rightToLeft) << c.what;
    EXPECT_EQ(RightToLeftFlag(), c.rightToLeft) << c.what;
    EXPECT_EQ(ToolkitSetting(skin::SettingLanguage, 0), c.expected) << c.what;
    EXPECT_EQ(ToolkitSetting(skin::SettingLayoutDirection, 0),
              c.rightToLeft != 0 ? skin::LayoutRightToLeft : skin::LayoutLeftToRight)
        << c.what;
    // The file is asked for even in the cases that have none, so a read is recorded for each of
    // them.
    ASSERT_FALSE(services.settings.Reads().empty());
    EXPECT_EQ(services.settings.Reads()[0].fileName, u"CovVIveduza.set");
    EXPECT_EQ(services.settings.Reads()[0].section, u"Language");
    EXPECT_EQ(services.settings.Reads()[0].key, u"SetByConnect");
    skin::Tsi0UninitEngine();
    skin::Tsi0UninitCore();
  }
}

TEST_F(InterfaceLanguage, WithoutSettingsObjectsTheLayoutIsLeftToRight) {
  // The toolkit is not started, so no settings object can be made.
  fake.language.SetLanguage(0x040D);
  // The Hebrew user would get right to left, but with no settings object to store it in the result
  // falls back to 0.
  EXPECT_EQ(SetUpInterfaceLanguage(fake.Services()), 0);
  EXPECT_EQ(RightToLeftFlag(), 0);
}

class UiStrings : public test::ToolkitFixture {
 protected:
  void SetUp() override {
    // Text 40 is longer than the shared buffer, text 24 is missing in German, and ids 2 and 25 are
    // missing altogether; the tests below rest on these gaps.
    scratch.Write("bin/UI/AUITarsixRes.aui",
                  "<resources><strings lang=\"en\">"
                  "<string id=\"23\">First text</string>"
                  "<string id=\"24\">Second</string>"
                  "<string id=\"40\">" + std::string(300, 'x') + "</string>"
                  "</strings><strings lang=\"de\"><string id=\"23\">Erster Text</string>"
                  "</strings></resources>");
    StartEngine();
    skin::AppDescriptor descriptor;
    FillAppDescriptor(descriptor, ProgramModule(), ShowNormalCommand);
    application = skin::CreateTsiAppW(descriptor);
    ASSERT_NE(application, nullptr);
    const std::u16string path = ResourcePackagePath(fake.Services());
    SetUiResourcePackage(
        skin::LoadResourcePackage(skin::GetResourceManager(application), path.c_str()));
    ASSERT_NE(UiResourcePackage(), nullptr);
    // Names the module whose own table answers for ids that the package lacks.
    SetProgramInstance(ProgramModule());
  }
  void TearDown() override {
    SetUiResourcePackage(nullptr);
    skin::DestroyApp(application);
  }

  skin::Application* application = nullptr;
};

TEST_F(UiStrings, LongTextIsCutTo259Units) {
  // 300 units go in and 259 come back; the text is cut, not refused.
  const char16_t* text = GetUiString(40);
  EXPECT_EQ(std::u16string(text), std::u16string(259, u'x'));
}

TEST_F(UiStrings, EveryCallSharesOneBuffer) {
  const char16_t* first = GetUiString(23);
  EXPECT_EQ(std::u16string(first), u"First text");
  // A caller that needs a text beyond the next call must copy it first.
  const char16_t* second = GetUiString(24);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::u16string(first), u"Second") << "the first pointer shows the second text";
}

TEST_F(UiStrings, PackageFirstThenTheProgramsTable) {
  // Room for four units and the terminator, so "First text" is cut to "Firs". An id found neither
  // in the package nor in the program's table gives an empty text, not null.
  char16_t small[5];
  LoadUiString(ProgramInstance(), 23, small, 5);
  EXPECT_EQ(std::u16string(small), u"Firs");
  EXPECT_EQ(std::u16string(GetUiString(2)), u"Corvane VIveduza Property")
      << "not in the package: the program's table";
  EXPECT_EQ(std::u16string(GetUiString(25)), u"");
}

// The language is changed after the package was loaded, so it is looked at on each lookup and not
// fixed at load time.
TEST_F(UiStrings, FollowTheToolkitsLanguage) {
  skin::Object* settings = skin::Tsi0CreateObj(skin::SettingsObjectClass);
  skin::SetGlobalSetting(settings, {skin::SettingLanguage, LanguageGerman});
  skin::Tsi0Release(settings);
  EXPECT_EQ(std::u16string(GetUiString(23)), u"Erster Text");
  EXPECT_EQ(std::u16string(GetUiString(24)), u"Second") << "missing in German: English";
}

class StartUp : public test::ToolkitFixture {
 protected:
  std::uint32_t PublishedWindow() {
    std::uint32_t word = 0;
    std::memcpy(&word, fake.sharedMemory.InstanceBlock(InstanceBlock::Bytes).data(), sizeof word);
    return word;
  }

  // A panel whose Open looks at the running program.
  StartupOptions OptionsWithPanel(std::function<void(skin::Object* host)> atOpen) {
    StartupOptions options;
    // `atOpen` runs in the factory, before the panel exists and its Open is called. The main
    // window is already there, and `log` belongs to the fixture, so it outlives the panel and can
    // record its end.
    options.panelFactory = [this, atOpen](skin::Application*, skin::Object* host) {
      atOpen(host);
      return std::make_unique<test::RecordingPanel>(&log);
    };
    return options;
  }

  std::vector<test::RecordingPanel::Call> log;
};

TEST_F(StartUp, RunsTheWholeProgramAndShutsDownInOrder) {
  scratch.Write("bin/UI/AUITarsixRes.aui",
                R"(<resources><strings lang="en"><string id="24">Delete?</string></strings></resources>)");
  fake.sharedMemory.InstanceBlock(InstanceBlock::Bytes)[0] = 0x5A;  // left by an earlier run
  // Starts as 1 so that the check for 0 fails if the callback is never called.
  std::uint32_t wordAtEngineStart = 1;
  platform::NativeWindow window = 0;
  platform::fake::FakeWindowState seen;
  std::u16string text;
  bool visibleWhileRunning = false;
  std::uint32_t publishedWhileRunning = 0;
  bool laterCopyFirstAtClose = false;
  StartupOptions options;
  options.panelFactory = [&](skin::Application*, skin::Object* host) {
    window = skin::GetWindowHandle(skin::As<skin::Control>(host)->OwnerWindow());
    // Copied, because the window is gone by the time the checks run after RunProgram.
    seen = *fake.window.Find(window);
    text = GetUiString(24);
    publishedWhileRunning = PublishedWindow();
    auto panel = std::make_unique<test::RecordingPanel>(&log);
    // Runs while the program shuts down: the window still exists and is visible, but the instance
    // block is already free. The block opened here is closed again at the end of the statement.
    panel->onClose = [&] {
      visibleWhileRunning = fake.window.Find(window)->visible;
      // A copy started while the camera is let go is the first one.
      laterCopyFirstAtClose = !InstanceBlock::Open(fake.Services()).HeldByAnotherCopy();
    };
    return panel;
  };
  options.onEngineStarted = [&] { wordAtEngineStart = PublishedWindow(); };

  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  EXPECT_EQ(wordAtEngineStart, 0u) << "a stale handle is cleared first";
  ASSERT_NE(window, 0u);
  EXPECT_EQ(publishedWhileRunning, window);
  EXPECT_TRUE(laterCopyFirstAtClose) << "the block is let go when the loop ends";
  EXPECT_EQ(PublishedWindow(), 0u) << "and no later copy raises a window that is closing";
  EXPECT_EQ(seen.title, u"Corvane VIveduza Property");
  EXPECT_FALSE(seen.visible) << "not shown empty while the panel reads the camera";
  EXPECT_TRUE(visibleWhileRunning) << "shown by the message loop";
  EXPECT_EQ(seen.region, WindowShapeRegion(640, 480));
  // The left edge is (1920 - 640) / 2 = 640 and the top (1040 - 480) / 2 = 280.
  EXPECT_EQ(seen.rect, (platform::Rect{640, 280, 1280, 760})) << "centred in the work area";
  EXPECT_EQ(text, u"Delete?") << "the resource package is loaded";

  // The panel is closed before it is destroyed, and each happens once.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].what, "Open");
  EXPECT_EQ(log[1].what, "Close");
  EXPECT_EQ(log[2].what, "destroyed");
  EXPECT_FALSE(fake.window.IsWindow(window));
  EXPECT_EQ(UiResourcePackage(), nullptr);
  EXPECT_EQ(skin::Tsi0CreateObj(skin::SettingsObjectClass), nullptr) << "toolkit shut down";
}

TEST_F(StartUp, OkEndsTheProgramWithZero) {
  StartupOptions options = OptionsWithPanel([&](skin::Object* host) {
    skin::Object* const root = skin::As<skin::Control>(host)->Root();
    // Pressed before the message loop starts, so the request to quit must wait in the queue and
    // end the loop when it runs.
    Click(root, "butn_OK");
  });
  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  EXPECT_FALSE(fake.window.Stalled()) << "the loop ended on the quit message";
}

TEST_F(StartUp, HebrewUserGetsAMirroredMainWindow) {
  fake.language.SetLanguage(0x040D);
  bool mirrored = false;
  StartupOptions options = OptionsWithPanel([&](skin::Object* host) {
    mirrored = skin::As<skin::Control>(host)->OwnerWindow()->RightToLeft();
  });
  RunProgram(fake.Services(), options);
  EXPECT_TRUE(mirrored);
}

TEST_F(StartUp, WithoutSkinFilesStartsNothingAndStillExitsWithZero) {
  // Without the main layout no main window can be made, so the factory is not called and no handle
  // is published; the exit code is 0 all the same.
  std::filesystem::remove(scratch.File("bin/UI/Property_Page.aui"));
  bool panelMade = false;
  StartupOptions options = OptionsWithPanel([&](skin::Object*) { panelMade = true; });
  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  EXPECT_FALSE(panelMade);
  EXPECT_TRUE(fake.window.Windows().empty());
  EXPECT_EQ(PublishedWindow(), 0u);
}

TEST_F(StartUp, MissingResourcePackageFallsBackToTheProgramsTexts) {
  // A value no lookup gives, so the check also fails if the factory is never called.
  std::u16string text = u"unset";
  StartupOptions options = OptionsWithPanel([&](skin::Object*) { text = GetUiString(2); });
  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  EXPECT_EQ(text, u"Corvane VIveduza Property");
}

// Forwards to the real panel and notes what the main window asked of it.
class ObservedPanel final : public PanelHost {
 public:
  ObservedPanel(std::unique_ptr<PanelHost> inner, skin::Object* host, std::vector<std::string>* log)
      : m_inner(std::move(inner)), m_host(host), m_log(log) {}
  int Open() override {
    const int result = m_inner->Open();
    // Logged before the clicks, so that it stands ahead of what they cause. The Zoom control is
    // found only if the real panel put its rows into the host.
    m_log->push_back(skin::FindControl(m_host, "hscrl_Zoom") != nullptr ? "open with rows"
                                                                        : "open without rows");
    // The user presses Default, then OK. The panel's layout has a hidden
    // button of the same name, so the command bar's own is the one clicked.
    skin::Object* const root = skin::As<skin::Control>(m_host)->Root();
    skin::Object* const commandBar = skin::FindControl(root, "frm_CommandBar");
    skin::RaiseEvent(skin::As<skin::Control>(skin::FindControl(commandBar, "butn_Default")),
                     skin::EventClick, nullptr);
    skin::RaiseEvent(skin::As<skin::Control>(skin::FindControl(root, "butn_OK")),
                     skin::EventClick, nullptr);
    return result;
  }
  int Close() override {
    m_log->push_back("close");
    return m_inner->Close();
  }
  std::intptr_t RestoreDefaults(skin::Object* control, std::uint32_t code,
                                const void* data) override {
    // A result other than zero means that the panel acted on the click.
    const std::intptr_t acted = m_inner->RestoreDefaults(control, code, data);
    m_log->push_back(acted != 0 ? "defaults restored" : "defaults ignored");
    return acted;
  }

 private:
  std::unique_ptr<PanelHost> m_inner;
  skin::Object* m_host;
  std::vector<std::string>* m_log;
};

TEST(StartUpWithTheSettingPanel, OpensThePanelInTheShippedSkinAndClosesItAtTheEnd) {
  platform::fake::FakePlatform fake;
  const std::string skinFolder = VIVEDUZA_SOURCE_SKIN;
  fake.process.SetModuleFileName(
      platform::Utf8ToUtf16(skinFolder.substr(0, skinFolder.rfind('/')) + "/viveduza-property"));
  MonitorList::ResetInstanceForTesting();
  // The factory gets only a plain pointer, so the test owns the camera and keeps it beyond the run
  // to ask whether it was stopped.
  const std::unique_ptr<camera::CameraBackend> camera =
      camera::CreateCameraBackend("sim", &fake.clock, "");
  const PanelFactory real = SettingPanelFactory(fake.Services(), camera.get());
  std::vector<std::string> log;
  StartupOptions options;
  options.panelFactory = [&](skin::Application* application, skin::Object* host) {
    return std::make_unique<ObservedPanel>(real(application, host), host, &log);
  };

  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  EXPECT_FALSE(fake.window.Stalled()) << "OK ended the loop";
  EXPECT_EQ(log, (std::vector<std::string>{"open with rows", "defaults restored", "close"}));
  EXPECT_FALSE(camera->IsStarted()) << "the camera is stopped with the panel";
  MonitorList::ResetInstanceForTesting();
}

TEST(StartUpWithTheSettingPanel, OnlyTheCopyThatOpensThePanelMakesTheCamera) {
  struct Case {
    const char* what;
    bool anotherCopyRuns;
    int camerasMade;
  };
  const Case cases[] = {
      {"first copy", false, 1},
      {"second copy", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so a state file of the first cannot be found by the second.
    test::ScratchFolder scratch;
    platform::fake::FakePlatform fake;
    const std::string skinFolder = VIVEDUZA_SOURCE_SKIN;
    fake.process.SetModuleFileName(
        platform::Utf8ToUtf16(skinFolder.substr(0, skinFolder.rfind('/')) + "/viveduza-property"));
    // The test plays the other copy.
    const InstanceBlock other =
        c.anotherCopyRuns ? InstanceBlock::Open(fake.Services()) : InstanceBlock(nullptr);
    MonitorList::ResetInstanceForTesting();
    // A simulated camera writes its state file as soon as it is made.
    const std::string statePath = scratch.File("camera-state");
    int made = 0;
    // Points into the backend that the factory in `options` keeps, so it may be used only while
    // `options` lives. It stays null when no camera is made.
    camera::CameraBackend* camera = nullptr;
    StartupOptions options;
    options.panelFactory = SettingPanelFactory(fake.Services(), [&] {
      ++made;
      std::unique_ptr<camera::CameraBackend> backend =
          camera::CreateCameraBackend("sim", &fake.clock, statePath);
      camera = backend.get();
      return backend;
    });
    EXPECT_EQ(made, 0) << "nothing is made before the program runs";

    EXPECT_EQ(RunProgram(fake.Services(), options), 0);
    EXPECT_EQ(made, c.camerasMade);
    // A second proof beside the counter: the file exists only if a simulated camera was really
    // made.
    EXPECT_EQ(std::filesystem::exists(statePath), c.camerasMade != 0);
    if (camera != nullptr) {
      EXPECT_FALSE(camera->IsStarted()) << "stopped with the panel, kept with the factory";
    }
    MonitorList::ResetInstanceForTesting();
  }
}

TEST(ResourcePackagePath, IsBesideTheProgram) {
  platform::fake::FakePlatform fake;
  fake.process.SetModuleFileName(u"/opt/viveduza/bin/viveduza-property");
  EXPECT_EQ(ResourcePackagePath(fake.Services()), u"/opt/viveduza/bin/UI/AUITarsixRes.aui");
  // With no program path known the result is empty, not a path relative to the current folder.
  fake.process.SetModuleFileName(u"");
  EXPECT_EQ(ResourcePackagePath(fake.Services()), u"");
}

TEST(AppDescriptor, CarriesTheProgramsFixedValues) {
  skin::AppDescriptor descriptor;
  // Set to a wrong value first, to show that FillAppDescriptor clears the field.
  descriptor.reserved = 7;
  FillAppDescriptor(descriptor, 0x1234, ShowNormalCommand);
  EXPECT_EQ(descriptor.size, 2120u);
  EXPECT_EQ(descriptor.instance, 0x1234u);
  EXPECT_EQ(descriptor.showCommand, 1);
  EXPECT_EQ(descriptor.reserved, 0u);
  EXPECT_EQ(std::u16string(descriptor.skinFolder), u"UI");
  EXPECT_EQ(std::u16string(descriptor.mainLayout), u"Property_Page.aui");
  EXPECT_EQ(std::u16string(descriptor.windowTitle), u"Corvane VIveduza Property");
  EXPECT_EQ(std::u16string(descriptor.moduleName), u"TarsiDll");
  EXPECT_EQ(descriptor.firstIcon, 102);
  EXPECT_EQ(descriptor.secondIcon, 103);
}

}  // namespace
}  // namespace app
