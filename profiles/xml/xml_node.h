// A non-owning reference to a node of an XmlDocument; keeps the XML library
// out of the headers of the code that walks a document.
#pragma once

#include <string>

#include "profiles/xml/xml_status.h"

namespace pugi {
struct xml_node_struct;
}

namespace profiles::xml {

enum class XmlNodeType { None, Document, Element, Text, CData, Comment, ProcessingInstruction, Declaration, Doctype };

class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(pugi::xml_node_struct* node) : m_node(node) {}

  explicit operator bool() const { return m_node != nullptr; }
  friend bool operator==(const XmlNode&, const XmlNode&) = default;

  XmlNodeType Type() const;
  bool IsElement() const { return Type() == XmlNodeType::Element; }
  // The node's name: the tag of an element, the target of a declaration;
  // empty for nodes without one.
  std::u16string Name() const;

  // A null node when there is none.
  XmlNode FirstChild() const;
  XmlNode NextSibling() const;
  XmlNode Parent() const;

  // `child` must be a child of this node.
  Status RemoveChild(XmlNode child);

  pugi::xml_node_struct* Handle() const { return m_node; }

 private:
  pugi::xml_node_struct* m_node = nullptr;
};

}  // namespace profiles::xml
