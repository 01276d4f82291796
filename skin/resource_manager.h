// The application's resource packages; texts and images are looked up in
// the newest package first, in the current language, then in "en".
#pragma once

#include <string>
#include <vector>

#include "skin/object.h"
#include "skin/resource_package.h"
#include "skin/resource_resolver.h"

namespace skin {

class Application;

class ResourceManager : public Object, public ResourceResolver {
 public:
  static bool IsKindOf(const Object& object) {
    return object.Kind() == ObjectKind::ResourceManager;
  }

  ResourceManager() : Object(ObjectKind::ResourceManager) {}

  // Loads the package file (or gives the one already loaded from that
  // path); null when it cannot be read.
  ResourcePackage* LoadPackage(const std::string& path);
  const std::vector<Ref<ResourcePackage>>& Packages() const { return m_packages; }

  // The application whose windows show the packages' texts, or null.
  Application* Owner() const { return m_owner; }
  void SetOwner(Application* app) { m_owner = app; }

  bool FindText(int id, std::u16string* text) const override;
  std::string ImagePath(int id) const override;

 protected:
  ~ResourceManager() override;

 private:
  std::vector<Ref<ResourcePackage>> m_packages;
  Application* m_owner = nullptr;
};

}  // namespace skin
