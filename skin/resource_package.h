// Resource packages: per-language string tables and image files, and the
// text items FindResourceText hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "skin/object.h"

namespace skin {

// Two lower-case letters, the first in the high byte ("en" = 0x656E).
using LanguageCode = std::uint16_t;
inline constexpr LanguageCode LanguageEnglish = 0x656E;

bool IsLanguageCode(std::int64_t value);

// What a package file holds, before its image files are checked.
struct ResourcePackageData {
  std::map<LanguageCode, std::unordered_map<int, std::u16string>> strings;
  std::map<int, std::string> images;  // id -> file relative to the package, UTF-8
};

inline constexpr std::size_t ResourceFileLimit = 4u << 20;

// Reads a package from its bytes; false for anything that is not one.
// Bad entries are skipped, texts are cut at LayoutTextLimit units.
bool ReadResourcePackage(const void* data, std::size_t size, ResourcePackageData* out);

class ResourceText : public Object {
 public:
  static bool IsKindOf(const Object& object) { return object.Kind() == ObjectKind::ResourceText; }

  ResourceText(int id, std::u16string text)
      : Object(ObjectKind::ResourceText), m_id(id), m_text(std::move(text)) {}

  int Id() const { return m_id; }
  const std::u16string& Text() const { return m_text; }
  void SetText(std::u16string text) { m_text = std::move(text); }

 protected:
  ~ResourceText() override;

 private:
  int m_id;
  std::u16string m_text;
};

class ResourcePackage : public Object {
 public:
  static bool IsKindOf(const Object& object) {
    return object.Kind() == ObjectKind::ResourcePackage;
  }

  // `path` is the package file; image files are taken relative to its
  // folder and dropped when they would lead out of it.
  ResourcePackage(std::string path, ResourcePackageData data);

  const std::string& Path() const { return m_path; }
  // The text in exactly this language.
  bool FindTextIn(int id, LanguageCode language, std::u16string* text) const;
  // The text in `language`, else in "en".
  bool FindText(int id, LanguageCode language, std::u16string* text) const;
  // The package's text item for the id in `language` (else "en"), owned by
  // the package; null when neither has it.
  ResourceText* TextItem(int id, LanguageCode language);
  std::string ImagePath(int id) const;

 protected:
  ~ResourcePackage() override;

 private:
  std::string m_path;
  ResourcePackageData m_data;
  std::map<int, std::string> m_imagePaths;
  std::unordered_map<int, Ref<ResourceText>> m_items;
};

}  // namespace skin
