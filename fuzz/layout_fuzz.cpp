// Layout files from disk are outside input: any bytes must load or be
// refused without a crash, and the tree they give must be usable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "skin/control_registry.h"
#include "skin/layout_loader.h"
#include "skin/resource_resolver.h"

namespace {

class EchoResolver final : public skin::ResourceResolver {
 public:
  bool FindText(int id, std::u16string* text) const override {
    if (id % 3 == 0) return false;
    *text = u"text " + std::u16string(static_cast<std::size_t>(id % 7), u'x');
    return true;
  }
  std::string ImagePath(int id) const override {
    return id % 2 == 0 ? std::string("/skin/image.png") : std::string();
  }
};

void Walk(const skin::Control& control, int depth) {
  (void)control.Name().size();
  (void)control.Text().size();
  for (const auto& child : control.Children()) Walk(*child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  skin::Layout layout;
  const skin::LayoutLoader loader(skin::ControlRegistry::BuiltIn());
  if (!loader.LoadFromBuffer(data, size, &layout)) return 0;
  layout.root->ResolveResources(EchoResolver());
  Walk(*layout.root, 0);
  (void)layout.root->FindDescendant("cedt");
  return 0;
}
