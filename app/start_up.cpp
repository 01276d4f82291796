#include "app/start_up.h"

#include <memory>

#include "app/frameless_window.h"
#include "app/language_code.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/ui_string.h"
#include "platform/text.h"

namespace app {
namespace {

int g_rightToLeft = 0;

void CopyField(char16_t (&field)[skin::AppTextChars], std::u16string_view text) {
  platform::CopyText(field, skin::AppTextChars, text);
}

std::u16string ParentFolder(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string::npos) return {};
  return path.substr(0, slash);
}

}  // namespace

int RightToLeftFlag() { return g_rightToLeft; }

int SetUpInterfaceLanguage(const platform::Platform& services) {
  const int setByConnect =
      services.settings != nullptr
          ? services.settings->GetProfileInt(u"Language", u"SetByConnect", 0, SettingsFileName)
          : 0;
  if (setByConnect == 0) {
    const std::uint16_t uiLanguage =
        services.language != nullptr ? services.language->UserDefaultUiLanguage() : 0;
    const LanguageCode code = LanguageCodeForUiLanguage(uiLanguage);
    if (skin::Object* settings = skin::Tsi0CreateObj(skin::SettingsObjectClass)) {
      skin::SetGlobalSetting(settings, {skin::SettingLanguage, code});
      skin::Tsi0Release(settings);
    }
  }

  LanguageCode current = LanguageNone;
  if (skin::Object* settings = skin::Tsi0CreateObj(skin::SettingsObjectClass)) {
    const std::int32_t value = skin::GetGlobalSetting(settings, {skin::SettingLanguage, LanguageEnglish});
    current = static_cast<LanguageCode>(static_cast<std::uint32_t>(value) & 0xFFFFu);
    skin::Tsi0Release(settings);
  }

  g_rightToLeft = IsRightToLeftLanguage(current) ? 1 : 0;
  skin::Tsi0ConfigEngine(skin::EngineOptionRightToLeft, g_rightToLeft);
  if (skin::Object* settings = skin::Tsi0CreateObj(skin::SettingsObjectClass)) {
    skin::SetGlobalSetting(settings, {skin::SettingLayoutDirection,
                                      g_rightToLeft != 0 ? skin::LayoutRightToLeft
                                                         : skin::LayoutLeftToRight});
    skin::Tsi0Release(settings);
  }
  return g_rightToLeft;
}

void FillAppDescriptor(skin::AppDescriptor& descriptor, ModuleInstance instance,
                       std::int32_t showCommand) {
  descriptor = skin::AppDescriptor{};
  descriptor.instance = instance;
  descriptor.showCommand = showCommand;
  CopyField(descriptor.skinFolder, u"UI");
  CopyField(descriptor.mainLayout, u"Property_Page.aui");
  CopyField(descriptor.windowTitle, WindowTitle);
  CopyField(descriptor.moduleName, u"TarsiDll");
  descriptor.firstIcon = ProgramIconLarge;
  descriptor.secondIcon = ProgramIconSmall;
}

std::u16string ResourcePackagePath(const platform::Platform& services) {
  if (services.process == nullptr) return {};
  const std::u16string folder = ParentFolder(services.process->ModuleFileName());
  if (folder.empty()) return {};
  // Named beside the program; the toolkit finds it in the installed data
  // folder when the program's own folder has no skin.
  return folder + u"/UI/AUITarsixRes.aui";
}

int RunProgram(const platform::Platform& services, const StartupOptions& options) {
  SetProgramInstance(ProgramModule());

  // Opening the block is the claim: held from here to the end, it makes this
  // copy the first one, however many start at the same moment.
  InstanceBlock block = InstanceBlock::Open(services);
  if (IsAnotherInstanceRunning(block)) {
    const platform::NativeWindow first = block.MainWindow();
    if (first != 0 && services.window != nullptr) services.window->SetForegroundWindow(first);
    return 0;
  }
  // The block can outlive a copy that ended; as the first copy, start it
  // clean so that no later copy raises a window that is gone.
  block.PublishMainWindow(0);

  skin::Tsi0InitCore();
  skin::Tsi0InitEngine(services);
  if (options.onEngineStarted) options.onEngineStarted();

  SetUpInterfaceLanguage(services);

  skin::AppDescriptor descriptor;
  FillAppDescriptor(descriptor, ProgramInstance(), ShowNormalCommand);
  skin::Application* const application = skin::CreateTsiAppW(descriptor);

  const std::u16string packagePath = ResourcePackagePath(services);
  if (!packagePath.empty()) {
    skin::Object* const resources = skin::GetResourceManager(application);
    SetUiResourcePackage(skin::LoadResourcePackage(resources, packagePath.c_str()));
  }

  std::unique_ptr<MainWindow> mainWindow;
  if (application != nullptr) {
    skin::Window* const frame = skin::GetMainWindow(application);
    const platform::NativeWindow window = skin::GetWindowHandle(frame);
    block.PublishMainWindow(window);
    ApplyWindowShape(services, window);
    CentreWindow(services, window, 0);

    skin::Object* const root = skin::GetRootContainer(frame);
    if (frame != nullptr && root != nullptr) {
      mainWindow = std::make_unique<MainWindow>(services, application, root, window);
      mainWindow->SetPreviewStatsPath(options.previewStatsPath);
      mainWindow->CreatePanel(options.panelFactory);
    }

    // The loop shows the main window: only once the panel has read the
    // camera, so nobody sees an empty window during the camera's wait.
    skin::RunMessageLoop(application);
    // The window is closing: a copy started from here on is the first one,
    // however long the camera takes to let go.
    block.PublishMainWindow(0);
    block = InstanceBlock(nullptr);

    if (mainWindow != nullptr) {
      mainWindow->Destroy();
      mainWindow.reset();
    }
    skin::DestroyApp(application);
  }
  // The package went with the application.
  SetUiResourcePackage(nullptr);

  skin::Tsi0UninitEngine();
  skin::Tsi0UninitCore();
  return 0;
}

}  // namespace app
