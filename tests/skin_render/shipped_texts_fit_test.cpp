// Every shipped layout drawn in every language of the skin: a text that does
// not fit its control (cut with an ellipsis, or wrapped taller than its box)
// fails, with the layout, the language and the control named.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/control.h"
#include "skin/render/renderer.h"
#include "skin/render/text_renderer.h"
#include "skin/render/window_view.h"
#include "skin/toolkit.h"
#include "skin/window.h"
#include "skin/window_driver.h"

#ifndef VIVEDUZA_SOURCE_DIR
#error "VIVEDUZA_SOURCE_DIR must name the source tree (its UI folder is drawn)"
#endif

namespace skin::render::test {
namespace {

const std::string kSkin = std::string(VIVEDUZA_SOURCE_DIR) + "/UI";

// Reads the languages out of the skin itself, so a newly added one is tested without a change
// here. A file that cannot be read gives an empty list, which the test's first assertion catches.
std::vector<std::string> SkinLanguages() {
  std::ifstream in(kSkin + "/AUITarsixRes.aui", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  std::vector<std::string> languages;
  const std::regex lang("<strings lang=\"([a-z]{2})\"");
  // The iterator refers to the searched string, so content has to be a named variable that
  // outlives the loop.
  for (auto it = std::sregex_iterator(content.begin(), content.end(), lang);
       it != std::sregex_iterator(); ++it) {
    languages.push_back((*it)[1]);
  }
  return languages;
}

class ShippedTextsFit : public ::testing::Test {
 protected:
  void SetUp() override {
    // Places the program at the root of the source tree, so that the relative skin folder "UI"
    // means the shipped one.
    fake.process.SetModuleFileName(platform::Utf8ToUtf16(std::string(VIVEDUZA_SOURCE_DIR) +
                                                         "/viveduza-property"));
    ASSERT_TRUE(Tsi0InitCore());
    ASSERT_TRUE(Tsi0InitEngine(fake.Services()));
    SetWindowDriver(&renderer);
  }
  void TearDown() override {
    if (app != nullptr) DestroyApp(app);
    SetWindowDriver(nullptr);
    Tsi0UninitEngine();
    Tsi0UninitCore();
  }

  // Builds a new app for one language. The caller must destroy the former app first, and has to
  // ask for a fatal failure afterwards, because an assertion here returns from this function
  // alone.
  void Start(const std::string& language) {
    const bool rightToLeft = language == "he" || language == "ar";
    // The engine outlives the apps, so the direction is set for each language; otherwise the one
    // after Hebrew or Arabic would still be mirrored.
    Tsi0ConfigEngine(EngineOptionRightToLeft, rightToLeft ? 1 : 0);
    if (Object* settings = Tsi0CreateObj(SettingsObjectClass)) {
      // Packs the two letters into one number with the first in the higher byte: "he" gives
      // 0x6865. The pattern in SkinLanguages guarantees that there are two.
      const auto code = static_cast<std::int32_t>((language[0] << 8) | language[1]);
      SetGlobalSetting(settings, {SettingLanguage, code});
      SetGlobalSetting(settings, {SettingLayoutDirection,
                                  rightToLeft ? LayoutRightToLeft : LayoutLeftToRight});
      Tsi0Release(settings);
    }
    AppDescriptor descriptor;
    platform::CopyText(descriptor.skinFolder, AppTextChars, u"UI");
    platform::CopyText(descriptor.mainLayout, AppTextChars, u"Property_Page.aui");
    app = CreateTsiAppW(descriptor);
    ASSERT_NE(app, nullptr);
    package = LoadResourcePackage(GetResourceManager(app),
                                  platform::Utf8ToUtf16(kSkin + "/AUITarsixRes.aui").c_str());
    // The panel goes into its host as the program puts it there.
    Object* host = FindControl(GetRootContainer(GetMainWindow(app)), "Main");
    Object* panel = LoadPanel(app, u"WebcamSetting_Panel.aui");
    ASSERT_NE(panel, nullptr);
    platform::Rect hostRect;
    ASSERT_TRUE(GetControlRect(host, &hostRect));
    SetParentControl(panel, host, -1);
    // Relative to the host, hence the origin at 0, 0 with the host's size and not its position.
    SetControlRect(panel, {0, 0, hostRect.Width(), hostRect.Height()});
    // Gives up the reference held here; the panel itself stays in use under its host.
    Tsi0Release(panel);
    fake.window.ShowWindow(GetWindowHandle(GetMainWindow(app)), platform::ShowCommand::Normal);
  }

  // Asks twice, first for the length without a buffer and then for the text. The buffer has one
  // unit more for the terminator, which the resize removes: a length of 5 uses 6 units and ends
  // with 5. A negative length is treated as 0.
  std::u16string UiText(int id) {
    Object* item = FindResourceText(package, id);
    const int length = GetText(item, 0, nullptr);
    std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
    GetText(item, length + 1, text.data());
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
  }

  void Pump() {
    platform::MessageRecord message;
    int exitCode = 0;
    while (fake.window.GetMessage(&message, &exitCode)) fake.window.DispatchMessage(message);
  }

  // The texts of `window` that do not fit, as "control: text".
  std::vector<std::string> Misfits(Window* window) {
    std::vector<std::string> misfits;
    // These records come from drawing, so messages must have been run since the last change or the
    // result describes an earlier state.
    const std::vector<TextRenderer::DrawnText> drawn = WindowView::Of(*window)->Text().DrawnTexts();
    std::vector<const Control*> controls;
    // A lambda cannot name itself, so it receives itself as an argument to descend into the
    // children.
    const auto walk = [&](const auto& self, const Control& control) -> void {
      controls.push_back(&control);
      for (const auto& child : control.Children()) self(self, *child);
    };
    if (const auto* root = As<Control>(GetRootContainer(window))) walk(walk, *root);
    for (const TextRenderer::DrawnText& text : drawn) {
      for (const Control* control : controls) {
        // Owners are matched by address against the current tree, so a text whose owner is no
        // longer in it is passed over without touching that owner. Hidden controls do not count.
        if (text.owner != control || !control->Visible()) continue;
        // Height is judged for text views alone, where a text can wrap; being cut counts for any
        // type.
        const bool tooTall = text.size.height > control->Rect().Height() &&
                             control->Type() == ControlType::TextView;
        if (text.cut || tooTall) {
          misfits.push_back(control->Name() + ": " + platform::Utf16ToUtf8(control->Text()) +
                            (text.cut ? " (cut)" : " (too tall)"));
        }
      }
    }
    return misfits;
  }

  // The Pump draws the dialog once, so Misfits can be asked about it as soon as this returns.
  Window* OpenDialogLayout(const char16_t* layout) {
    DialogDescriptor descriptor;
    descriptor.modal = 1;
    descriptor.layoutFile = layout;
    descriptor.firstButton = "butn_OK";
    descriptor.last = 1;
    Window* dialog = OpenDialog(app, descriptor);
    Pump();
    return dialog;
  }

  platform::fake::FakePlatform fake;
  Renderer renderer;
  Application* app = nullptr;
  Object* package = nullptr;
};

TEST_F(ShippedTextsFit, EveryLayoutInEveryLanguage) {
  const std::vector<std::string> languages = SkinLanguages();
  // Guards against passing with nothing tested, as the loop would do if the file or the pattern
  // stopped yielding languages.
  ASSERT_GT(languages.size(), 20u);
  for (const std::string& language : languages) {
    SCOPED_TRACE(language);
    Start(language);
    if (HasFatalFailure()) return;
    Pump();
    for (const std::string& misfit : Misfits(GetMainWindow(app))) {
      ADD_FAILURE() << "main window, " << language << ": " << misfit;
    }
    // The notes the panel shows only now and then fit in their places too.
    Object* mainRoot = GetRootContainer(GetMainWindow(app));
    // Misfits skips hidden controls, so these notes have to be shown to be measured.
    for (const char* note : {"view_CameraState", "view_SaveState"}) SetVisible(FindControl(mainRoot, note), 1);
    Pump();
    for (const std::string& misfit : Misfits(GetMainWindow(app))) {
      ADD_FAILURE() << "main window with its notes, " << language << ": " << misfit;
    }
    for (const char* note : {"view_CameraState", "view_SaveState"}) SetVisible(FindControl(mainRoot, note), 0);
    for (const char16_t* layout :
         {u"about.aui", u"ProfileName.aui", u"MessageBox.aui", u"Preview.aui"}) {
      Window* dialog = OpenDialogLayout(layout);
      ASSERT_NE(dialog, nullptr) << platform::Utf16ToUtf8(layout);
      // An empty message means that the dialog is checked with the texts of its layout, so a
      // layout without special messages still goes through the loop once.
      std::vector<std::u16string> messages = {u""};
      const char* messageBox = "view_message";
      if (std::u16string(layout) == u"MessageBox.aui") {
        messages = {UiText(23), UiText(24)};
        // Each reason is drawn below the text 26, as two lines in one control, which makes these
        // the tallest messages. With the two single texts that is nine in all.
        for (const int reason : {27, 28, 29, 30, 146, 180, 181}) {
          messages.push_back(UiText(26) + u"\n" + UiText(reason));
        }
      }
      if (std::u16string(layout) == u"Preview.aui") {
        // The states of the picture, with a long program name in the first.
        messages = {UiText(154), UiText(144), UiText(155), UiText(156), UiText(157), UiText(158)};
        // A translation without the placeholder is left as it is. The 2 is the length of "%1".
        if (const std::size_t at = messages[0].find(u"%1"); at != std::u16string::npos) {
          messages[0].replace(at, 2, u"gst-launch-1.0");
        }
        messageBox = "view_PreviewState";
      }
      // One dialog serves all its messages, each replacing the last and being drawn before it is
      // measured.
      for (const std::u16string& message : messages) {
        if (!message.empty()) {
          SetText(FindControl(GetRootContainer(dialog), messageBox), message.c_str());
          Pump();
        }
        for (const std::string& misfit : Misfits(dialog)) {
          ADD_FAILURE() << platform::Utf16ToUtf8(layout) << ", " << language << ": " << misfit;
        }
      }
      CloseWindow(dialog);
      Pump();
    }
    // The next language builds its own app. The null also tells TearDown that there is nothing
    // left to destroy.
    DestroyApp(app);
    app = nullptr;
  }
}

}  // namespace
}  // namespace skin::render::test
