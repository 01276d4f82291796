// The application frame: the descriptor, the skin folder, the resource
// manager, the main window and the dialogs.
#pragma once

#include <string>
#include <vector>

#include "skin/object.h"
#include "skin/resource_manager.h"
#include "skin/toolkit.h"
#include "skin/window.h"

namespace skin {

class Application : public Object {
 public:
  static bool IsKindOf(const Object& object) { return object.Kind() == ObjectKind::Application; }

  Application(const AppDescriptor& descriptor, std::string programFolder, std::string dataFolder,
              std::string skinFolder);

  const AppDescriptor& Descriptor() const { return m_descriptor; }
  // Folder of the program file; the folder that holds the skin folder
  // (the program folder in a build tree, share/viveduza-property when
  // installed); the skin folder itself. UTF-8, no final '/'.
  const std::string& ProgramFolder() const { return m_programFolder; }
  const std::string& DataFolder() const { return m_dataFolder; }
  const std::string& SkinFolder() const { return m_skinFolder; }

  ResourceManager* Resources() const { return m_resources.Get(); }
  Window* MainWindow() const { return m_main.Get(); }
  const std::vector<Ref<Window>>& Windows() const { return m_windows; }

  // A file the program names: relative to the skin folder unless absolute.
  std::string LayoutPath(const std::u16string& file) const;
  // A data file the program names by full path or relative to the data
  // folder. A path under the program folder that does not exist is looked
  // up under the data folder, as the skin folder itself is.
  std::string DataPath(const std::u16string& path) const;

  // ---- Toolkit internals ----
  void AddWindow(Ref<Window> window);
  void SetMainWindow(Window* window) { m_main = Ref<Window>(window); }
  // Drops the window from the frame (after it was destroyed).
  void RemoveWindow(Window* window);
  // Applies the packages' texts again to every window (a package was loaded).
  void ResolveAllResources();
  // Closes every window and drops the resources.
  void Shutdown();

 protected:
  ~Application() override;

 private:
  AppDescriptor m_descriptor;
  std::string m_programFolder;
  std::string m_dataFolder;
  std::string m_skinFolder;
  Ref<ResourceManager> m_resources;
  Ref<Window> m_main;
  std::vector<Ref<Window>> m_windows;
};

}  // namespace skin
