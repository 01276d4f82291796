/*
 * Keeps the loaded packages in load order and searches them from the newest back, so a later
 * package overrides the texts and images of an earlier one.
 */
#include "skin/resource_manager.h"

#include "platform/file_read.h"
#include "skin/engine.h"
#include "skin/file_util.h"

namespace skin {

ResourceManager::~ResourceManager() = default;

ResourcePackage* ResourceManager::LoadPackage(const std::string& path) {
  // Paths are compared as written, so two spellings of one file load twice.
  for (const auto& package : m_packages) {
    if (package->Path() == path) return package.Get();
  }
  // A file that cannot be read or parsed leaves the list unchanged.
  std::vector<char> bytes;
  if (platform::ReadWholeFile(path, ResourceFileLimit, bytes) != platform::FileReadOutcome::Read) return nullptr;
  ResourcePackageData data;
  if (!ReadResourcePackage(bytes.data(), bytes.size(), &data)) return nullptr;
  m_packages.push_back(MakeRef<ResourcePackage>(path, std::move(data)));
  return m_packages.back().Get();
}

bool ResourceManager::FindText(int id, std::u16string* text) const {
  // Every package in the current language before any falls back to "en".
  for (const LanguageCode language : {CurrentLanguage(), LanguageEnglish}) {
    for (auto it = m_packages.rbegin(); it != m_packages.rend(); ++it) {
      if ((*it)->FindTextIn(id, language, text)) return true;
    }
  }
  return false;
}

std::string ResourceManager::ImagePath(int id) const {
  for (auto it = m_packages.rbegin(); it != m_packages.rend(); ++it) {
    std::string path = (*it)->ImagePath(id);
    if (!path.empty()) return path;
  }
  return {};
}

}  // namespace skin
