/*
 * Reads and writes the extra controls of a record as child elements. A SettingMap ties three cells
 * to the attributes Id, Name and Value: reading attaches it to an element and parses the cells,
 * writing fills the cells and lets the document append or replace an element from them. Both
 * directions take only settings that pass IsValidExtraSetting, and both limit how many children
 * they walk.
 */
#include "profiles/extra_settings.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/text.h"
#include "profiles/xml/value_cell.h"
#include "profiles/xml/xml_element_map.h"

namespace profiles {
namespace {

// Children of one record looked at, readable or not: a hostile file cannot
// make a load walk without end.
constexpr std::size_t MaxChildrenVisited = 4 * MaxExtraSettings;
// The top two bits enumerate controls in V4L2; no id has them.
constexpr std::uint32_t EnumerationBits = 0xC0000000u;

// The cells of one child element and the map that reads and writes them.
class SettingMap {
 public:
  SettingMap() : m_map(ExtraSettingElementName, m_rows) {}

  xml::XmlElementMap& Map() { return m_map; }

  std::optional<ExtraSetting> Read(xml::XmlNode element) {
    // One map serves many children in turn; clearing keeps a value of the last element from
    // passing for an attribute this one lacks.
    for (xml::ValueCell& cell : m_cells) cell.Clear();
    m_map.Attach(element);
    if (xml::Failed(m_map.ReadAttributes())) return std::nullopt;
    ExtraSetting setting;
    const std::u16string* id = m_cells[0].Text();
    const std::u16string* name = m_cells[1].Text();
    const std::u16string* value = m_cells[2].Text();
    if (id == nullptr || name == nullptr || value == nullptr) return std::nullopt;
    if (!ParseId(platform::Utf16ToUtf8(*id), setting.id)) return std::nullopt;
    if (!ParseValue(platform::Utf16ToUtf8(*value), setting.value)) return std::nullopt;
    setting.name = platform::Utf16ToUtf8(*name);
    if (!IsValidExtraSetting(setting)) return std::nullopt;
    return setting;
  }

  void Fill(const ExtraSetting& setting) {
    char id[16];
    // The id is always written with eight digits, so 255 becomes "0x000000ff": ten characters and
    // the terminator, within the buffer.
    std::snprintf(id, sizeof id, "0x%08x", setting.id);
    m_cells[0].SetText(platform::Utf8ToUtf16(id));
    m_cells[1].SetText(platform::Utf8ToUtf16(setting.name));
    m_cells[2].SetInteger(setting.value);
  }

 private:
  static bool ParseId(const std::string& text, std::uint32_t& id) {
    // "0x1F" and "31" both give 31. A bare "0x" is too short to count as hex and fails as a
    // decimal number.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, id, hex ? 16 : 10);
    // The whole text must be used up, so "12a" is refused, and so is a number beyond 32 bits.
    return error == std::errc{} && end == last && first != last;
  }

  static bool ParseValue(const std::string& text, std::int32_t& value) {
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    return error == std::errc{} && end == last && !text.empty();
  }

  // The order of these members matters: m_rows holds pointers to the cells and m_map is built from
  // m_rows. A copy of the object would still point to the cells of the first.
  std::array<xml::ValueCell, 3> m_cells;
  std::array<xml::AttributeBinding, 3> m_rows{{
      {u"Id", &m_cells[0]},
      {u"Name", &m_cells[1]},
      {u"Value", &m_cells[2]},
  }};
  xml::XmlElementMap m_map;
};

bool IsSettingElement(xml::XmlNode node) {
  return node.IsElement() && node.Name() == ExtraSettingElementName;
}

}  // namespace

bool IsValidExtraSetting(const ExtraSetting& setting) {
  // The length counts UTF-8 bytes, so a name with non-ASCII letters may have fewer than 31
  // characters.
  return setting.id != 0 && (setting.id & EnumerationBits) == 0 && !setting.name.empty() &&
         setting.name.size() <= ExtraSettingNameBytes;
}

ExtraSettings ReadRecordExtras(xml::XmlNode record) {
  ExtraSettings settings;
  SettingMap map;
  std::size_t visited = 0;
  // A null record gives a null child, and the result is empty.
  for (xml::XmlNode child = record ? record.FirstChild() : xml::XmlNode(); child;
       child = child.NextSibling()) {
    // Every child counts, whatever its kind: the walk ends after 4 * 256 = 1024 of them or once
    // 256 settings are found.
    if (++visited > MaxChildrenVisited || settings.size() >= MaxExtraSettings) break;
    if (!IsSettingElement(child)) continue;
    const std::optional<ExtraSetting> setting = map.Read(child);
    if (!setting) continue;
    bool seen = false;
    // The first child of a control wins. WriteRecordExtras also replaces the first match, so what
    // it writes is what is read back.
    for (const ExtraSetting& earlier : settings) seen = seen || earlier.SameControl(setting->id, setting->name);
    if (!seen) settings.push_back(*setting);
  }
  return settings;
}

xml::Status WriteRecordExtras(xml::XmlDocument& document, xml::XmlNode record,
                              const ExtraSettings& settings) {
  if (!record) return xml::E_POINTER;
  // The search reads stored children through its own map, so the writer's map is never attached to
  // them.
  SettingMap reader;
  SettingMap writer;
  writer.Map().SetDocument(&document);
  std::size_t written = 0;
  for (const ExtraSetting& setting : settings) {
    if (written >= MaxExtraSettings) break;
    if (!IsValidExtraSetting(setting)) continue;
    ++written;
    // The child of the same control, if the record has one.
    xml::XmlNode match;
    std::size_t visited = 0;
    for (xml::XmlNode child = record.FirstChild(); child && !match; child = child.NextSibling()) {
      if (++visited > MaxChildrenVisited) break;
      if (!IsSettingElement(child)) continue;
      const std::optional<ExtraSetting> stored = reader.Read(child);
      if (stored && stored->SameControl(setting.id, setting.name)) match = child;
    }
    writer.Fill(setting);
    const xml::Status status = match ? document.ReplaceElement(record, writer.Map(), match)
                                     : document.AppendElement(record, writer.Map());
    // Settings written before the failure remain in the document; nothing is undone here.
    if (xml::Failed(status)) return status;
  }
  return xml::S_OK;
}

}  // namespace profiles
