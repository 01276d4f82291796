// Reads ".aui" layouts into control trees (format: docs/skin-format.md).
#pragma once

#include <cstddef>
#include <string>

#include "platform/types.h"
#include "skin/control.h"
#include "skin/control_registry.h"

namespace skin {

inline constexpr std::size_t LayoutFileLimit = 1u << 20;
inline constexpr int LayoutDepthLimit = 32;
inline constexpr int LayoutControlLimit = 4096;

struct Layout {
  Ref<Control> root;              // a Container sized to the layout
  platform::Size size;
  platform::Size minimumSize;
  std::u16string title;           // literal or resolved later by the caller
  TextRef titleRef;
  std::string resources;          // package the layout names, relative to it
};

class LayoutLoader {
 public:
  explicit LayoutLoader(const ControlRegistry& registry) : m_registry(registry) {}

  // False for anything that is not a layout; unknown control types are
  // skipped with their subtree, elements beyond the depth or count limit
  // are dropped.
  bool LoadFromBuffer(const void* data, std::size_t size, Layout* layout) const;
  bool LoadFromFile(const std::string& path, Layout* layout) const;

 private:
  const ControlRegistry& m_registry;
};

}  // namespace skin
