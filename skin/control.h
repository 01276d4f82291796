// The base of every control: name, rectangle, visibility, enabled state,
// the tree of children, texts, hints, style hooks and event bindings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"
#include "skin/layout_attributes.h"
#include "skin/object.h"
#include "skin/toolkit.h"

namespace skin {

class ResourceResolver;

enum class ControlType : std::uint8_t {
  Container,
  Button,
  CheckBox,
  Slider,
  EditBox,
  ComboBox,
  TextView,
  ScrollPane,
  Frame,
  Image,
};

// Alignment in reading direction: Start is the left edge in a left-to-right
// window and the right edge in a mirrored one.
enum class TextAlign : std::uint8_t { Default, Start, Center, End };

// Drawing hooks read from the layout; the model keeps them for the renderer
// and gives them no meaning of its own.
struct ControlStyle {
  std::string styleClass;
  std::string fontFamily;
  std::int32_t fontSize = 0;  // pixels; 0 is the renderer's default
  bool bold = false;
  std::optional<std::uint32_t> textColour;        // ARGB
  std::optional<std::uint32_t> backgroundColour;  // ARGB
  std::optional<std::uint32_t> borderColour;      // ARGB
  TextAlign align = TextAlign::Default;
  // The text reads left to right whatever the window's direction (a
  // driver's English names): a mirrored window keeps it in one run.
  bool leftToRightText = false;
  int imageId = -1;        // resource image id, or -1
  std::string imagePath;   // resolved file of the image; empty when none
  // Layout attributes the model does not know, for renderer-specific hooks.
  std::vector<std::pair<std::string, std::string>> extra;

  const std::string* Extra(std::string_view name) const;
};

struct EventBinding {
  EventHandler handler = nullptr;
  void* context = nullptr;
  explicit operator bool() const { return handler != nullptr; }
};

class Control : public Object {
 public:
  static bool IsKindOf(const Object& object) { return object.Kind() == ObjectKind::Control; }

  ControlType Type() const { return m_type; }

  const std::string& Name() const { return m_name; }
  void SetName(std::string_view name);

  // Relative to the parent control.
  const platform::Rect& Rect() const { return m_rect; }
  virtual void SetRect(const platform::Rect& rect);

  bool Visible() const { return m_visible; }
  void SetVisible(bool visible);
  bool Enabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  // Visible and enabled, and so are all its ancestors.
  bool IsEffectivelyEnabled() const;

  // ---- Tree ----
  Control* Parent() const { return m_parent; }
  // Children in drawing order (the last is on top). Each holds a reference.
  const std::vector<Ref<Control>>& Children() const { return m_children; }
  // Moves this control under `parent` at `index` (-1 or past the end
  // appends); null detaches it. Fails for a parent inside this control's
  // own subtree. Detaching drops the old parent's reference.
  bool SetParent(Control* parent, int index);
  // First descendant with this name, depth first, in child order; the
  // control itself is not searched.
  Control* FindDescendant(std::string_view name) const;
  bool IsAncestorOf(const Control* control) const;
  // The window whose root container holds this control, or null.
  Window* OwnerWindow() const;
  Control* Root();

  // ---- Texts ----
  // Whether GetText/SetText apply to this type.
  virtual bool HasText() const { return false; }
  const std::u16string& Text() const { return m_text; }
  // A text set by the program replaces the layout's resource text for good.
  virtual void SetText(std::u16string text);
  const std::u16string& HintText() const { return m_hintText; }
  void SetHintText(std::u16string text);
  bool HintEnabled() const { return m_hintEnabled; }
  void SetHintEnabled(bool enabled);

  // ---- Events ----
  const EventBinding& Callback() const { return m_callback; }
  void SetCallback(EventHandler handler, void* context) { m_callback = {handler, context}; }
  // Event-map rows bound on this control for controls of its subtree.
  void BindName(std::string_view name, EventHandler handler, void* context);
  void UnbindName(std::string_view name);
  const EventBinding* FindBinding(std::string_view name) const;

  // ---- Style ----
  ControlStyle& Style() { return m_style; }
  const ControlStyle& Style() const { return m_style; }

  // ---- Layout and resources ----
  // Reads the type's own attributes; the loader has already read the common ones.
  virtual void ApplyLayoutAttributes(const LayoutAttributes& attributes);
  // A child element of this control that is no control type (a combo's
  // <item>, ...). Returns false when this type does not know it.
  virtual bool AcceptLayoutElement(std::string_view tag, const LayoutAttributes& attributes);
  // A child control read from the layout; a type may take it into a role
  // of its own (a combo's "cedt"). The default appends it.
  virtual void AdoptLayoutChild(Ref<Control> child);
  void SetTextRef(const TextRef& text);
  void SetHintRef(const TextRef& hint);
  // Applies resource texts and images to this control and its subtree;
  // texts the program has set since are kept.
  void ResolveResources(const ResourceResolver& resolver);

  // Asks the window driver to redraw this control.
  void Invalidate();

  // Set on a window's root container only.
  void SetOwnerWindow(Window* window) { m_window = window; }

 protected:
  explicit Control(ControlType type) : Object(ObjectKind::Control), m_type(type) {}
  ~Control() override;

  virtual void ResolveOwnResources(const ResourceResolver& resolver);
  // Called with the text as stored; types may keep derived state in step.
  virtual void OnTextChanged() {}

  std::u16string m_text;

 private:
  bool InsertChild(Control* child, int index);
  void RemoveChild(Control* child);

  ControlType m_type;
  std::string m_name;
  platform::Rect m_rect;
  bool m_visible = true;
  bool m_enabled = true;
  Control* m_parent = nullptr;
  Window* m_window = nullptr;
  std::vector<Ref<Control>> m_children;
  std::u16string m_hintText;
  bool m_hintEnabled = false;
  int m_textId = -1;
  int m_hintId = -1;
  EventBinding m_callback;
  std::vector<std::pair<std::string, EventBinding>> m_bindings;
  ControlStyle m_style;
};

// 8-bit control names fit a 260-byte buffer with its terminator.
inline constexpr std::size_t ControlNameLimit = 259;

}  // namespace skin
