// Ties one XML element to a block of value cells through an attribute
// table: builds a new element from the cells, or reads an element's
// attributes into them.
#pragma once

#include <span>
#include <string_view>

#include "profiles/xml/value_cell.h"
#include "profiles/xml/xml_node.h"
#include "profiles/xml/xml_status.h"

namespace profiles::xml {

class XmlDocument;

class XmlElementMap {
 public:
  // `elementName` and the rows' names and cells must outlive the map.
  XmlElementMap(std::u16string_view elementName, std::span<const AttributeBinding> table)
      : m_elementName(elementName), m_table(table) {}
  XmlElementMap(const XmlElementMap&) = delete;
  XmlElementMap& operator=(const XmlElementMap&) = delete;

  // Creates the element under `parent` (a node of the map's document), in
  // front of `before` when given and else as the last child, and writes the
  // cells as its attributes. On failure nothing is left in the tree. The
  // XML library creates nodes in place, hence the position here rather
  // than a separate insertion step.
  Status Build(XmlNode parent, XmlNode before = {});
  // Fills the cells of the rows whose attributes the element carries (names
  // compared exactly; of an attribute given twice, the first); other cells
  // keep what they held.
  Status ReadAttributes();
  // Sets one attribute per table row, in table order.
  Status WriteAttributes();

  void SetDocument(XmlDocument* document) { m_document = document; }
  XmlDocument* Document() const { return m_document; }
  void Attach(XmlNode element) { m_element = element; }
  XmlNode Element() const { return m_element; }

 private:
  std::u16string_view m_elementName;
  std::span<const AttributeBinding> m_table;
  XmlDocument* m_document = nullptr;
  XmlNode m_element;
};

}  // namespace profiles::xml
