/*
 * Keeps the windows and the resource manager of a skin program and resolves the file names it
 * uses. Windows are held by reference in m_windows, the main one also in m_main. Shutdown releases
 * them all and runs again from the destructor, where it finds nothing left to do if it was called
 * before.
 */
#include "skin/application.h"

#include <algorithm>

#include "platform/text.h"
#include "skin/engine.h"
#include "skin/file_util.h"
#include "skin/window_driver.h"

namespace skin {

Application::Application(const AppDescriptor& descriptor, std::string programFolder,
                         std::string dataFolder, std::string skinFolder)
    : Object(ObjectKind::Application),
      m_descriptor(descriptor),
      m_programFolder(std::move(programFolder)),
      m_dataFolder(std::move(dataFolder)),
      m_skinFolder(std::move(skinFolder)),
      m_resources(MakeRef<ResourceManager>()) {
  m_resources->SetOwner(this);
}

Application::~Application() { Shutdown(); }

std::string Application::LayoutPath(const std::u16string& file) const {
  std::string path = NormalisePath(platform::Utf16ToUtf8(file));
  if (!path.empty() && path.front() == '/') return path;
  return JoinPath(m_skinFolder, path);
}

std::string Application::DataPath(const std::u16string& text) const {
  std::string path = NormalisePath(platform::Utf16ToUtf8(text));
  if (path.empty()) return path;
  if (path.front() != '/') return JoinPath(m_dataFolder, path);
  if (FileExists(path) || m_dataFolder == m_programFolder) return path;
  // The added slash keeps /a/bin from matching /a/bin2/x. With data folder /a/share, a missing
  // /a/bin/x becomes /a/share/x if that exists; otherwise the original path is returned.
  const std::string prefix = m_programFolder + "/";
  if (path.starts_with(prefix)) {
    std::string moved = JoinPath(m_dataFolder, std::string_view(path).substr(prefix.size()));
    if (FileExists(moved)) return moved;
  }
  return path;
}

void Application::AddWindow(Ref<Window> window) { m_windows.push_back(std::move(window)); }

void Application::RemoveWindow(Window* window) {
  if (m_main.Get() == window) m_main.Reset();
  std::erase_if(m_windows, [window](const Ref<Window>& w) { return w.Get() == window; });
}

void Application::ResolveAllResources() {
  // Shutdown leaves this null, so a later call does nothing.
  if (!m_resources) return;
  for (const auto& window : m_windows) {
    Control* root = window->Root();
    if (root == nullptr) continue;
    root->ResolveResources(*m_resources);
    if (WindowDriver* driver = GetWindowDriver()) driver->Invalidate(*window, nullptr);
  }
}

void Application::Shutdown() {
  // Dialogs first, then the main window.
  std::vector<Ref<Window>> windows = std::move(m_windows);
  // The loop below walks the local list, so a RemoveWindow call made while a window closes cannot
  // disturb it.
  m_windows.clear();
  std::stable_partition(windows.begin(), windows.end(),
                        [](const Ref<Window>& w) { return w->IsDialog(); });
  for (auto& window : windows) {
    window->DetachFromApp();
    RequestClose(window.Get());
  }
  m_main.Reset();
  if (m_resources) {
    // The manager holds a plain pointer back here, which must not remain if another reference
    // keeps it alive.
    m_resources->SetOwner(nullptr);
    m_resources.Reset();
  }
}

}  // namespace skin
