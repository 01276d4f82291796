/*
 * Answers text and image lookups from one package's data. Image paths are checked and joined once,
 * in the constructor; text items are made on first request and then reused.
 */
#include "skin/resource_package.h"

#include "skin/file_util.h"

namespace skin {

ResourceText::~ResourceText() = default;

ResourcePackage::ResourcePackage(std::string path, ResourcePackageData data)
    : Object(ObjectKind::ResourcePackage), m_path(std::move(path)), m_data(std::move(data)) {
  // Uses m_path, as `path` has already been moved from.
  const std::string folder = FolderOf(m_path);
  for (const auto& [id, file] : m_data.images) {
    // A package names files beside it; nothing may point elsewhere.
    if (IsContainedRelativePath(file)) m_imagePaths.emplace(id, JoinPath(folder, file));
  }
}

ResourcePackage::~ResourcePackage() = default;

// On a miss `*text` is left untouched, which lets FindText try a second language.
bool ResourcePackage::FindTextIn(int id, LanguageCode language, std::u16string* text) const {
  const auto table = m_data.strings.find(language);
  if (table == m_data.strings.end()) return false;
  const auto entry = table->second.find(id);
  if (entry == table->second.end()) return false;
  *text = entry->second;
  return true;
}

bool ResourcePackage::FindText(int id, LanguageCode language, std::u16string* text) const {
  return FindTextIn(id, language, text) || FindTextIn(id, LanguageEnglish, text);
}

// There is one item per id, not per language: asking again in another language changes the text of
// the item already handed out.
ResourceText* ResourcePackage::TextItem(int id, LanguageCode language) {
  std::u16string text;
  if (!FindText(id, language, &text)) return nullptr;
  auto& item = m_items[id];
  if (!item) {
    item = MakeRef<ResourceText>(id, std::move(text));
  } else {
    // The language may have changed since the item was first asked for.
    item->SetText(std::move(text));
  }
  return item.Get();
}

// An image rejected by the constructor gives an empty path, just like an unknown id.
std::string ResourcePackage::ImagePath(int id) const {
  const auto it = m_imagePaths.find(id);
  return it != m_imagePaths.end() ? it->second : std::string();
}

}  // namespace skin
