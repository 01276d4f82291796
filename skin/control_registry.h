// Control type names of the layout format -> factories.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "skin/control.h"

namespace skin {

using ControlFactory = Ref<Control> (*)();

class ControlRegistry {
 public:
  // Replaces an earlier factory of the same name.
  void Register(std::string_view typeName, ControlFactory factory);
  // A new control of the type, or null for an unknown name.
  Ref<Control> Create(std::string_view typeName) const;
  bool Knows(std::string_view typeName) const;

  // The toolkit's own control types.
  static const ControlRegistry& BuiltIn();

 private:
  std::vector<std::pair<std::string, ControlFactory>> m_factories;
};

}  // namespace skin
