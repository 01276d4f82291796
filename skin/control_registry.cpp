/*
 * Maps layout type names to plain factory functions by an exact, case-sensitive search through a
 * vector. Register keeps each name unique, so Create and Knows can stop at the first match. The
 * built-in table is filled once, on first use, and is handed out as const.
 */
#include "skin/control_registry.h"

#include "skin/controls/button.h"
#include "skin/controls/check_box.h"
#include "skin/controls/combo_box.h"
#include "skin/controls/container.h"
#include "skin/controls/edit_box.h"
#include "skin/controls/frame.h"
#include "skin/controls/image.h"
#include "skin/controls/scroll_pane.h"
#include "skin/controls/slider.h"
#include "skin/controls/text_view.h"

namespace skin {

namespace {

// One instantiation per type gives a plain function whose address fits ControlFactory.
template <class T>
Ref<Control> Make() {
  return MakeRef<T>();
}

ControlRegistry MakeBuiltIn() {
  ControlRegistry registry;
  registry.Register("container", &Make<Container>);
  // Both names yield a Container, so Type() cannot tell them apart afterwards.
  registry.Register("panel", &Make<Container>);
  registry.Register("button", &Make<Button>);
  registry.Register("checkbox", &Make<CheckBox>);
  registry.Register("slider", &Make<Slider>);
  registry.Register("edit", &Make<EditBox>);
  registry.Register("combo", &Make<ComboBox>);
  registry.Register("text", &Make<TextView>);
  registry.Register("scrollpane", &Make<ScrollPane>);
  registry.Register("frame", &Make<Frame>);
  registry.Register("image", &Make<Image>);
  return registry;
}

}  // namespace

void ControlRegistry::Register(std::string_view typeName, ControlFactory factory) {
  for (auto& [name, existing] : m_factories) {
    if (name == typeName) {
      existing = factory;
      return;
    }
  }
  m_factories.emplace_back(std::string(typeName), factory);
}

Ref<Control> ControlRegistry::Create(std::string_view typeName) const {
  for (const auto& [name, factory] : m_factories) {
    // A name registered with a null factory yields null here although Knows reports it.
    if (name == typeName && factory != nullptr) return factory();
  }
  return nullptr;
}

bool ControlRegistry::Knows(std::string_view typeName) const {
  for (const auto& entry : m_factories) {
    if (entry.first == typeName) return true;
  }
  return false;
}

const ControlRegistry& ControlRegistry::BuiltIn() {
  // A function-local static is initialised once, even when several threads make the first call.
  static const ControlRegistry registry = MakeBuiltIn();
  return registry;
}

}  // namespace skin
