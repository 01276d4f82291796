// Resource packages from disk are outside input: any bytes must load or be
// refused without a crash, and image files must never lead out of the
// package's folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "skin/resource_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skin::ResourcePackageData parsed;
  if (!skin::ReadResourcePackage(data, size, &parsed)) return 0;
  std::vector<int> ids;
  for (const auto& [id, file] : parsed.images) ids.push_back(id);
  auto package = skin::MakeRef<skin::ResourcePackage>("/pkg/UI/res.aui", std::move(parsed));
  for (const int id : ids) {
    const std::string path = package->ImagePath(id);
    if (path.empty()) continue;
    if (path.rfind("/pkg/UI/", 0) != 0 || path.find("/../") != std::string::npos ||
        path.ends_with("/..")) std::abort();
  }
  std::u16string text;
  for (const int id : {0, 1, 23, 24, 25, 65535}) {
    package->FindText(id, skin::LanguageEnglish, &text);
    package->TextItem(id, 0x6865);
  }
  return 0;
}
