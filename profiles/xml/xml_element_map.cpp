#include "profiles/xml/xml_element_map.h"

#include <charconv>
#include <vector>

#include <pugixml.hpp>

#include "platform/text.h"
#include "profiles/xml/xml_document.h"

namespace profiles::xml {
namespace {

// Exact comparison of a UTF-8 name with a UTF-16 one, without converting
// in the common all-ASCII case.
bool SameName(const char* utf8, const char16_t* utf16) {
  const char* a = utf8;
  const char16_t* b = utf16;
  for (; *a != '\0' && *b != u'\0'; ++a, ++b) {
    const auto byte = static_cast<unsigned char>(*a);
    if (byte >= 0x80 || *b >= 0x80) return platform::Utf8ToUtf16(utf8) == std::u16string_view(utf16);
    if (byte != *b) return false;
  }
  return *a == '\0' && *b == u'\0';
}

Status SetAttribute(pugi::xml_node element, const std::string& name, const char* value) {
  pugi::xml_attribute attribute = element.attribute(name.c_str());
  if (!attribute) attribute = element.append_attribute(name.c_str());
  if (!attribute) return E_OUTOFMEMORY;
  return attribute.set_value(value) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

Status XmlElementMap::Build(XmlNode parent, XmlNode before) {
  m_element = XmlNode();
  if (m_elementName.empty()) return E_INVALIDARG;

  XmlNode documentNode;
  if (m_document == nullptr || Failed(m_document->GetDocumentNode(documentNode))) return E_POINTER;
  pugi::xml_node parentNode(parent.Handle());
  if (!parentNode || parentNode.root().internal_object() != documentNode.Handle()) return E_INVALIDARG;
  pugi::xml_node beforeNode(before.Handle());
  if (before && beforeNode.parent() != parentNode) return E_INVALIDARG;

  const std::string utf8Name = platform::Utf16ToUtf8(m_elementName);
  pugi::xml_node element = before ? parentNode.insert_child_before(utf8Name.c_str(), beforeNode)
                                  : parentNode.append_child(utf8Name.c_str());
  if (!element) return E_FAIL;
  m_element = XmlNode(element.internal_object());
  const Status status = WriteAttributes();
  if (Failed(status)) {
    parentNode.remove_child(element);
    m_element = XmlNode();
  }
  return status;
}

Status XmlElementMap::ReadAttributes() {
  pugi::xml_node element(m_element.Handle());
  if (element.type() != pugi::node_element) return E_POINTER;
  const std::size_t rows = m_table.size();
  if (rows == 0) return S_OK;

  // Names are unique in a table, so the search may start anywhere; starting
  // after the last match finds each attribute of a file written in table
  // order at the first try. An attribute given twice (a hand-edited file)
  // counts once, the first time, so that reading stops as soon as every
  // row has its value.
  std::vector<bool> filled(rows, false);
  std::size_t remaining = rows;
  std::size_t next = 0;
  for (pugi::xml_attribute attribute : element.attributes()) {
    const char* name = attribute.name();
    for (std::size_t tried = 0; tried < rows; ++tried) {
      const std::size_t row = (next + tried) % rows;
      if (!SameName(name, m_table[row].name)) continue;
      if (!filled[row]) {
        filled[row] = true;
        --remaining;
        if (m_table[row].cell != nullptr) m_table[row].cell->SetText(platform::Utf8ToUtf16(attribute.value()));
      }
      next = row + 1;
      break;
    }
    if (remaining == 0) break;
  }
  return S_OK;
}

Status XmlElementMap::WriteAttributes() {
  pugi::xml_node element(m_element.Handle());
  if (element.type() != pugi::node_element) return E_POINTER;
  Status status = S_OK;
  for (const AttributeBinding& row : m_table) {
    const std::string name = platform::Utf16ToUtf8(row.name);
    const ValueCell* cell = row.cell;
    if (cell != nullptr && cell->Integer() != nullptr) {
      char digits[16];
      const auto [end, ec] = std::to_chars(digits, digits + sizeof digits - 1, *cell->Integer());
      if (ec != std::errc()) return E_FAIL;
      *end = '\0';
      status = SetAttribute(element, name, digits);
    } else if (cell != nullptr && cell->Text() != nullptr) {
      status = SetAttribute(element, name, platform::Utf16ToUtf8(*cell->Text()).c_str());
    } else {
      status = SetAttribute(element, name, "");
    }
    if (Failed(status)) return status;
  }
  return status;
}

}  // namespace profiles::xml
