// Reads the ".aui" layout format (docs/skin-format.md) with pugixml.
#include "skin/layout_loader.h"

#include <pugixml.hpp>

#include <array>
#include <string>
#include <string_view>

#include "platform/file_read.h"
#include "skin/controls/container.h"
#include "skin/file_util.h"

namespace skin {

namespace {

// These two limits bound what one control stores of attributes outside the common list: how many,
// and how many bytes each value may have.
constexpr std::size_t ExtraAttributeLimit = 32;
constexpr std::size_t ExtraValueLimit = 1024;

// Names kept out of a control's style.extra. An attribute newly read in ReadCommon belongs here
// too, or it is stored a second time as an extra; the array size must grow with the list.
constexpr std::array<std::string_view, 24> CommonAttributes = {
    "name",  "rect",   "x",       "y",         "width",    "height", "visible", "enabled",
    "text",  "textId", "hint",    "hintId",    "hintEnabled", "class", "font", "fontSize",
    "bold",  "color",  "background", "border", "align",    "image",  "imageId", "title"};

// Holds a pugixml node handle, not a copy of the data, so the adapter and the strings Find returns
// are valid only while the document lives.
class NodeAttributes final : public LayoutAttributes {
 public:
  explicit NodeAttributes(const pugi::xml_node& node) : m_node(node) {}
  const char* Find(std::string_view name) const override {
    for (const pugi::xml_attribute& attribute : m_node.attributes()) {
      // The first match wins when an attribute is written twice.
      if (name == attribute.name()) return attribute.value();
    }
    return nullptr;
  }

 private:
  pugi::xml_node m_node;
};

// Applies "rect" first and the single attributes over it, then turns the size into right and
// bottom edges. A rect of "10,20,100,50" with width="80" gives left 10, top 20, right 90, bottom
// 70.
platform::Rect ReadRect(const LayoutAttributes& attributes, platform::Rect fallback) {
  std::int32_t x = fallback.left;
  std::int32_t y = fallback.top;
  std::int32_t width = fallback.Width();
  std::int32_t height = fallback.Height();
  if (const char* rect = attributes.Find("rect")) {
    std::array<std::int32_t*, 4> fields = {&x, &y, &width, &height};
    std::string_view rest(rect);
    for (std::size_t i = 0; i < fields.size() && !rest.empty(); ++i) {
      const std::size_t comma = rest.find(',');
      // A blank or unreadable field keeps its fallback but still uses up its place: "5,,30" sets x
      // to 5 and width to 30 and leaves y and height alone. Fields after the fourth are ignored.
      if (const auto value = ParseLayoutInteger(rest.substr(0, comma))) {
        *fields[i] = i < 2 ? ClampToInt32(*value, -LayoutCoordinateLimit, LayoutCoordinateLimit)
                           : ClampToInt32(*value, 0, LayoutCoordinateLimit);
      }
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  x = attributes.Int("x", x, -LayoutCoordinateLimit, LayoutCoordinateLimit);
  y = attributes.Int("y", y, -LayoutCoordinateLimit, LayoutCoordinateLimit);
  width = attributes.Int("width", width, 0, LayoutCoordinateLimit);
  height = attributes.Int("height", height, 0, LayoutCoordinateLimit);
  return {x, y, x + width, y + height};
}

// Matches exact lower-case words without trimming; anything else means the default alignment.
TextAlign ReadAlign(const char* value) {
  if (value == nullptr) return TextAlign::Default;
  const std::string_view align(value);
  if (align == "start" || align == "left") return TextAlign::Start;
  if (align == "center" || align == "centre") return TextAlign::Center;
  if (align == "end" || align == "right") return TextAlign::End;
  return TextAlign::Default;
}

void ReadCommon(const pugi::xml_node& node, const LayoutAttributes& attributes,
                Control& control) {
  if (const char* name = attributes.Find("name")) control.SetName(name);
  // The control's current rectangle is the fallback, so sides the layout does not give keep their
  // values.
  control.SetRect(ReadRect(attributes, control.Rect()));
  control.SetVisible(attributes.Flag("visible", true));
  control.SetEnabled(attributes.Flag("enabled", true));
  control.SetTextRef(attributes.Text("text", "textId"));
  control.SetHintRef(attributes.Text("hint", "hintId"));
  // Falls back to the control's own setting, whereas "visible" and "enabled" fall back to true.
  control.SetHintEnabled(attributes.Flag("hintEnabled", control.HintEnabled()));

  ControlStyle& style = control.Style();
  if (const char* value = attributes.Find("class")) style.styleClass = value;
  if (const char* value = attributes.Find("font")) style.fontFamily = value;
  style.fontSize = attributes.Int("fontSize", 0, 0, 512);
  style.bold = attributes.Flag("bold", false);
  style.textColour = attributes.Colour("color");
  style.backgroundColour = attributes.Colour("background");
  style.borderColour = attributes.Colour("border");
  style.align = ReadAlign(attributes.Find("align"));
  const TextRef image = attributes.Text("image", "imageId");
  // Only a resource id can name an image; literal text is ignored here.
  if (image.present && image.id >= 0) style.imageId = image.id;

  // Attributes that a control type reads itself are kept here as well, since only the common names
  // are left out: a slider's "min" ends up both in its range and in style.extra. Values that are
  // too long are skipped and do not count towards the limit.
  for (const pugi::xml_attribute& attribute : node.attributes()) {
    if (style.extra.size() >= ExtraAttributeLimit) break;
    const std::string_view name = attribute.name();
    bool common = false;
    for (const std::string_view known : CommonAttributes) common = common || known == name;
    const std::string_view value = attribute.value();
    if (common || value.size() > ExtraValueLimit) continue;
    style.extra.emplace_back(std::string(name), std::string(value));
  }
}

// One reader serves a whole layout, so m_count runs on through the recursion and limits the tree
// rather than each parent.
class TreeReader {
 public:
  explicit TreeReader(const ControlRegistry& registry) : m_registry(registry) {}

  void ReadChildren(const pugi::xml_node& node, Control& parent, int depth) {
    // The root's children are depth 1, so elements at depth 33 are dropped while their parents
    // stay.
    if (depth > LayoutDepthLimit) return;
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view tag = child.name();
      const NodeAttributes attributes(child);
      Ref<Control> control = m_registry.Create(tag);
      if (!control) {
        // A tag the registry cannot create is offered to the parent, and its children are not
        // visited. The attributes object is local to this pass of the loop, so the parent has to
        // copy what it wants to keep.
        parent.AcceptLayoutElement(tag, attributes);
        continue;
      }
      // The control just created is released by its Ref. Parents further up are still adopted with
      // the children they have so far.
      if (m_count >= LayoutControlLimit) return;
      ++m_count;
      ReadCommon(child, attributes, *control);
      // The type's own attributes come after the common ones, so a type can adjust what ReadCommon
      // set, and before the children, so AcceptLayoutElement runs on a control already set up.
      control->ApplyLayoutAttributes(attributes);
      ReadChildren(child, *control, depth + 1);
      // Adoption comes last, so the parent receives a control whose subtree is already complete.
      parent.AdoptLayoutChild(std::move(control));
    }
  }

 private:
  const ControlRegistry& m_registry;
  int m_count = 0;
};

}  // namespace

// The result is cleared before any check, so a failed load leaves an empty layout rather than the
// previous one. Apart from that, a false return means the data was missing, too large, not
// parsable or had the wrong root tag.
bool LayoutLoader::LoadFromBuffer(const void* data, std::size_t size, Layout* layout) const {
  *layout = Layout{};
  if (data == nullptr || size == 0 || size > LayoutFileLimit) return false;
  pugi::xml_document document;
  // pugixml detects the encoding and parses its own copy, so the caller's buffer is left
  // unchanged.
  if (!document.load_buffer(data, size, pugi::parse_default, pugi::encoding_auto)) return false;
  const pugi::xml_node node = document.document_element();
  const std::string_view tag = node.name();
  if (tag != "window" && tag != "dialog" && tag != "panel") return false;

  const NodeAttributes attributes(node);
  layout->size = {attributes.Int("width", 400, 1, LayoutCoordinateLimit),
                  attributes.Int("height", 300, 1, LayoutCoordinateLimit)};
  // Capped at the layout's size, so a minimum of 500 in a layout 400 wide becomes 400.
  layout->minimumSize = {
      attributes.Int("minWidth", 0, 0, layout->size.width),
      attributes.Int("minHeight", 0, 0, layout->size.height)};
  layout->titleRef = attributes.Text("title", "titleId");
  // Empty when the title is a resource id; the id stays in titleRef.
  layout->title = layout->titleRef.literal;
  if (const char* resources = attributes.Find("resources")) layout->resources = resources;

  Ref<Container> root = MakeRef<Container>();
  ReadCommon(node, attributes, *root);
  // Replaces the rectangle ReadCommon has just read: the root fills the layout from the origin,
  // with the default size where none was given, and its own x and y have no effect.
  root->SetRect({0, 0, layout->size.width, layout->size.height});
  TreeReader(m_registry).ReadChildren(node, *root, 1);
  layout->root = std::move(root);
  return true;
}

bool LayoutLoader::LoadFromFile(const std::string& path, Layout* layout) const {
  std::vector<char> bytes;
  // Any outcome other than a complete read clears the layout, so callers see the same failure
  // state as with a buffer.
  if (platform::ReadWholeFile(path, LayoutFileLimit, bytes) != platform::FileReadOutcome::Read) {
    *layout = Layout{};
    return false;
  }
  return LoadFromBuffer(bytes.data(), bytes.size(), layout);
}

}  // namespace skin
