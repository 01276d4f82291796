/*
 * Each method wraps the stored handle in a pugi::xml_node for one call and gives back a bare
 * handle, a copied name or a status. pugixml answers calls on an empty handle with empty results,
 * so a null node has type None, an empty name and null neighbours, and a walk along siblings ends
 * by itself.
 */
#include "profiles/xml/xml_node.h"

#include <pugixml.hpp>

#include "platform/text.h"

namespace profiles::xml {

XmlNodeType XmlNode::Type() const {
  switch (pugi::xml_node(m_node).type()) {
    case pugi::node_document: return XmlNodeType::Document;
    case pugi::node_element: return XmlNodeType::Element;
    case pugi::node_pcdata: return XmlNodeType::Text;
    case pugi::node_cdata: return XmlNodeType::CData;
    case pugi::node_comment: return XmlNodeType::Comment;
    case pugi::node_pi: return XmlNodeType::ProcessingInstruction;
    case pugi::node_declaration: return XmlNodeType::Declaration;
    case pugi::node_doctype: return XmlNodeType::Doctype;
    case pugi::node_null: break;
  }
  return XmlNodeType::None;
}

std::u16string XmlNode::Name() const { return platform::Utf8ToUtf16(pugi::xml_node(m_node).name()); }

XmlNode XmlNode::FirstChild() const { return XmlNode(pugi::xml_node(m_node).first_child().internal_object()); }

XmlNode XmlNode::NextSibling() const { return XmlNode(pugi::xml_node(m_node).next_sibling().internal_object()); }

XmlNode XmlNode::Parent() const { return XmlNode(pugi::xml_node(m_node).parent().internal_object()); }

Status XmlNode::RemoveChild(XmlNode child) {
  pugi::xml_node self(m_node);
  pugi::xml_node node(child.m_node);
  if (!self || !node) return E_POINTER;
  // pugixml frees a removed node with its whole subtree, so other XmlNode copies that point into
  // it must not be used afterwards.
  if (node.parent() != self) return E_INVALIDARG;
  return self.remove_child(node) ? S_OK : E_FAIL;
}

}  // namespace profiles::xml
