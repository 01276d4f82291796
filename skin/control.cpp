/*
 * Keeps the control tree consistent and turns state changes into redraw requests. Ownership runs
 * downwards: a parent's child vector holds the references, while the link to the parent is a plain
 * pointer that InsertChild, RemoveChild and the destructor keep in step. Setters such as SetRect
 * and SetText compare first, then call Invalidate, which climbs to the root to find the window, so
 * a detached subtree changes without any redraw. Layout texts arrive as a literal plus an id, and
 * ResolveResources later replaces the literal through that id.
 */
#include "skin/control.h"

#include <algorithm>

#include "skin/engine.h"
#include "skin/resource_resolver.h"
#include "skin/window.h"
#include "skin/window_driver.h"

namespace skin {

const std::string* ControlStyle::Extra(std::string_view name) const {
  for (const auto& [key, value] : extra) {
    if (key == name) return &value;
  }
  return nullptr;
}

Control::~Control() {
  ForgetControl(this);
  // A child may outlive its parent when someone else holds a reference, so its plain back pointer
  // is cleared before it can dangle.
  for (auto& child : m_children) child->m_parent = nullptr;
  // The children's references drop with the vector.
}

void Control::SetName(std::string_view name) {
  // Longer names are cut without an error: a 300-byte name keeps its first 259 bytes, and later
  // lookups must use that shortened form.
  m_name.assign(name.substr(0, ControlNameLimit));
}

void Control::SetRect(const platform::Rect& rect) {
  platform::Rect normal = rect;
  // An inverted rectangle collapses onto its left or top edge: left 10, right 4 becomes 10 to 10.
  // This precedes the comparison so that equal results count as no change.
  if (normal.right < normal.left) normal.right = normal.left;
  if (normal.bottom < normal.top) normal.bottom = normal.top;
  if (normal == m_rect) return;
  m_rect = normal;
  Invalidate();
}

void Control::SetVisible(bool visible) {
  if (m_visible == visible) return;
  m_visible = visible;
  Invalidate();
}

void Control::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  Invalidate();
}

bool Control::IsEffectivelyEnabled() const {
  for (const Control* control = this; control != nullptr; control = control->m_parent) {
    if (!control->m_visible || !control->m_enabled) return false;
  }
  return true;
}

bool Control::InsertChild(Control* child, int index) {
  const auto count = static_cast<int>(m_children.size());
  if (index < 0 || index > count) index = count;
  // The caller must have detached the child from any earlier parent, as SetParent does; otherwise
  // two vectors would list it.
  m_children.insert(m_children.begin() + index, Ref<Control>(child));
  child->m_parent = this;
  return true;
}

void Control::RemoveChild(Control* child) {
  auto it = std::find_if(m_children.begin(), m_children.end(),
                         [child](const Ref<Control>& c) { return c.Get() == child; });
  if (it == m_children.end()) return;
  // Has to precede the erase, after which the child may no longer exist.
  child->m_parent = nullptr;
  m_children.erase(it);  // may destroy the child
}

bool Control::SetParent(Control* parent, int index) {
  // Both tests are needed to keep cycles out, because IsAncestorOf does not count the control
  // itself.
  if (parent == this || (parent != nullptr && IsAncestorOf(parent))) return false;
  // Read before detaching, since the way up to the old window is lost afterwards.
  Window* before = OwnerWindow();
  Ref<Control> keep(this);  // detaching may drop the last reference
  if (m_parent != nullptr) m_parent->RemoveChild(this);
  // The index counts the children left after removal: moving A to 2 among A, B, C gives B, C, A.
  if (parent != nullptr) parent->InsertChild(this, index);
  if (WindowDriver* driver = GetWindowDriver()) {
    if (before != nullptr) driver->Invalidate(*before, nullptr);
    Window* after = OwnerWindow();
    if (after != nullptr && after != before) driver->Invalidate(*after, nullptr);
  }
  return true;
}

Control* Control::FindDescendant(std::string_view name) const {
  for (const auto& child : m_children) {
    if (child->m_name == name) return child.Get();
    if (Control* found = child->FindDescendant(name)) return found;
  }
  return nullptr;
}

bool Control::IsAncestorOf(const Control* control) const {
  for (const Control* c = control != nullptr ? control->m_parent : nullptr; c != nullptr;
       c = c->m_parent) {
    if (c == this) return true;
  }
  return false;
}

Control* Control::Root() {
  Control* control = this;
  while (control->m_parent != nullptr) control = control->m_parent;
  return control;
}

Window* Control::OwnerWindow() const {
  const Control* control = this;
  while (control->m_parent != nullptr) control = control->m_parent;
  // Just the root's window is read, so one set on a control further down has no effect while it
  // has a parent.
  return control->m_window;
}

void Control::SetText(std::u16string text) {
  // Cleared even when the text is equal, so that a later ResolveOwnResources cannot overwrite what
  // the program chose.
  m_textId = -1;
  if (text == m_text) return;
  m_text = std::move(text);
  OnTextChanged();
  Invalidate();
}

void Control::SetHintText(std::u16string text) {
  m_hintId = -1;
  if (text == m_hintText) return;
  m_hintText = std::move(text);
  Invalidate();
}

void Control::SetHintEnabled(bool enabled) { m_hintEnabled = enabled; }

void Control::BindName(std::string_view name, EventHandler handler, void* context) {
  for (auto& [key, binding] : m_bindings) {
    if (key == name) {
      binding = {handler, context};
      return;
    }
  }
  m_bindings.emplace_back(std::string(name), EventBinding{handler, context});
}

void Control::UnbindName(std::string_view name) {
  std::erase_if(m_bindings, [name](const auto& row) { return row.first == name; });
}

const EventBinding* Control::FindBinding(std::string_view name) const {
  for (const auto& [key, binding] : m_bindings) {
    // The pointer leads into the vector, so use it before the next BindName or UnbindName, which
    // may move or erase rows.
    if (key == name) return &binding;
  }
  return nullptr;
}

void Control::ApplyLayoutAttributes(const LayoutAttributes&) {}

bool Control::AcceptLayoutElement(std::string_view, const LayoutAttributes&) { return false; }

void Control::AdoptLayoutChild(Ref<Control> child) { child->SetParent(this, -1); }

void Control::SetTextRef(const TextRef& text) {
  if (!text.present) return;
  m_text = text.literal;
  m_textId = text.id;
  OnTextChanged();
}

void Control::SetHintRef(const TextRef& hint) {
  if (!hint.present) return;
  m_hintText = hint.literal;
  m_hintId = hint.id;
}

void Control::ResolveOwnResources(const ResourceResolver& resolver) {
  // The id is kept after a successful lookup, so a later pass with another resolver replaces the
  // text again.
  if (m_textId >= 0 && resolver.FindText(m_textId, &m_text)) OnTextChanged();
  if (m_hintId >= 0) resolver.FindText(m_hintId, &m_hintText);
  if (m_style.imageId >= 0) {
    std::string path = resolver.ImagePath(m_style.imageId);
    if (!path.empty()) m_style.imagePath = std::move(path);
  }
}

void Control::ResolveResources(const ResourceResolver& resolver) {
  // Own resources go first: a ComboBox writes its edit part's text here through SetText, which
  // clears that child's text id before the loop reaches it.
  ResolveOwnResources(resolver);
  for (auto& child : m_children) child->ResolveResources(resolver);
}

void Control::Invalidate() {
  WindowDriver* driver = GetWindowDriver();
  if (driver == nullptr) return;
  if (Window* window = OwnerWindow()) driver->Invalidate(*window, this);
}

}  // namespace skin
