// Ties one XML element to a block of value cells through an attribute
// table: builds a new element from the cells, or reads an element's
// attributes into them.
#pragma once

#include <cstdint>
#include <string>

#include "profiles/xml/value_cell.h"
#include "profiles/xml/xml_node.h"
#include "profiles/xml/xml_status.h"

namespace profiles::xml {

class XmlDocument;

class XmlElementMap {
 public:
  static constexpr std::int32_t ElementNodeType = 1;

  XmlElementMap() = default;
  XmlElementMap(const XmlElementMap&) = delete;
  XmlElementMap& operator=(const XmlElementMap&) = delete;

  virtual Status GetNodeType(std::int32_t& type) const;
  virtual Status GetElementName(std::u16string& name) const = 0;
  // Creates the element under `parent` (a node of the map's document), in
  // front of `before` when given and else as the last child, and writes the
  // cells as its attributes. On failure nothing is left in the tree. The
  // XML library creates nodes in place, hence the position here rather
  // than a separate insertion step.
  virtual Status Build(XmlNode parent, XmlNode before = {});
  virtual ~XmlElementMap();
  // Fills the cells of the rows whose attributes the element carries (names
  // compared exactly; of an attribute given twice, the first); other cells
  // keep what they held.
  virtual Status ReadAttributes();
  // Sets one attribute per table row, in table order.
  virtual Status WriteAttributes();

  void SetDocument(XmlDocument* document) { m_document = document; }
  XmlDocument* Document() const { return m_document; }
  void Attach(XmlNode element) { m_element = element; }
  XmlNode Element() const { return m_element; }

 protected:
  // Rows in order, ending with a row without a name.
  virtual const AttributeBinding* AttributeTable() const = 0;

 private:
  XmlDocument* m_document = nullptr;
  XmlNode m_element;
};

}  // namespace profiles::xml
