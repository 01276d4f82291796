#include "profiles/xml/xml_document.h"

#include <new>

#include <pugixml.hpp>

#include "platform/file_read.h"
#include "platform/text.h"
#include "profiles/xml/xml_depth.h"
#include "profiles/xml/xml_element_map.h"

namespace profiles::xml {
namespace {

// Entities are never expanded and DOCTYPE is skipped: the parser has no DTD
// support, so neither a bomb nor an external entity can take effect.
constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_declaration;
constexpr unsigned int kFormat = pugi::format_indent | pugi::format_write_bom | pugi::format_no_declaration;

class StringWriter final : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : m_out(out) {}
  void write(const void* data, std::size_t size) override { m_out.append(static_cast<const char*>(data), size); }

 private:
  std::string& m_out;
};

std::string Repaired(const char* text) { return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text)); }

// The parser passes ill-formed UTF-8 through as it stands, and the UTF-16
// writer would then drop it; a text must read the same before and after the
// file is written back, so such texts become what the reader makes of them.
void RepairText(pugi::xml_node root) {
  for (pugi::xml_node node = root; node;) {
    if (!platform::IsWellFormedUtf8(node.name())) node.set_name(Repaired(node.name()).c_str());
    if (!platform::IsWellFormedUtf8(node.value())) node.set_value(Repaired(node.value()).c_str());
    for (pugi::xml_attribute attribute : node.attributes()) {
      if (!platform::IsWellFormedUtf8(attribute.name())) attribute.set_name(Repaired(attribute.name()).c_str());
      if (!platform::IsWellFormedUtf8(attribute.value())) attribute.set_value(Repaired(attribute.value()).c_str());
    }
    // Depth first, without recursion: hostile files may nest deeply.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
}

// Whether elements below `root` nest deeper than `limit`, walked without
// recursion.
bool NestsDeeperThan(pugi::xml_node root, std::size_t limit) {
  std::size_t depth = 0;
  for (pugi::xml_node node = root.first_child(); node;) {
    if (node.type() == pugi::node_element && ++depth > limit) return true;
    if (node.type() == pugi::node_element && node.first_child()) {
      node = node.first_child();
      continue;
    }
    if (node.type() == pugi::node_element) --depth;
    while (node != root && !node.next_sibling()) {
      node = node.parent();
      if (node != root) --depth;
    }
    if (node == root) break;
    node = node.next_sibling();
  }
  return false;
}

}  // namespace

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;

Status XmlDocument::Create() {
  m_document.reset(new (std::nothrow) pugi::xml_document);
  m_lastLoad = LoadOutcome::NotLoaded;
  return m_document ? S_OK : E_OUTOFMEMORY;
}

Status XmlDocument::Load(std::u16string_view path, std::vector<char>* fileBytes) {
  if (!m_document) return E_POINTER;
  m_document->reset();
  std::vector<char> read;
  std::vector<char>& bytes = fileBytes != nullptr ? *fileBytes : read;
  switch (platform::ReadWholeFile(platform::Utf16ToUtf8(path), MaxFileBytes, bytes)) {
    case platform::FileReadOutcome::Missing: m_lastLoad = LoadOutcome::Missing; return E_FAIL;
    case platform::FileReadOutcome::Unreadable: m_lastLoad = LoadOutcome::Unreadable; return E_FAIL;
    case platform::FileReadOutcome::NotAFile: m_lastLoad = LoadOutcome::NotAFile; return E_FAIL;
    case platform::FileReadOutcome::Damaged: m_lastLoad = LoadOutcome::Damaged; return E_FAIL;
    case platform::FileReadOutcome::Read: break;
  }
  return LoadBytes(bytes.data(), bytes.size());
}

Status XmlDocument::LoadBytes(const void* data, std::size_t size) {
  if (!m_document) return E_POINTER;
  m_document->reset();
  if (size == 0) {
    m_lastLoad = LoadOutcome::Missing;
    return E_FAIL;
  }
  // Too deep a text would take far more memory as a document than as bytes,
  // and far more again when written back indented.
  if (size > MaxFileBytes || (m_maxDepth != 0 && ElementDepth(data, size, m_maxDepth) > m_maxDepth)) {
    m_lastLoad = LoadOutcome::Damaged;
    return E_FAIL;
  }
  const pugi::xml_parse_result result = m_document->load_buffer(data, size, kParseOptions, pugi::encoding_auto);
  // The document is looked at again, in case the markup scan missed a form
  // of nesting the parser took.
  if (!result || (m_maxDepth != 0 && NestsDeeperThan(*m_document, m_maxDepth))) {
    // A failed parse leaves what it read so far; none of it may be saved.
    m_document->reset();
    m_lastLoad = LoadOutcome::Damaged;
    return result.status == pugi::status_out_of_memory ? E_OUTOFMEMORY : E_FAIL;
  }
  RepairText(*m_document);
  m_lastLoad = LoadOutcome::Parsed;
  return S_OK;
}

void XmlDocument::EnsureDeclaration() {
  pugi::xml_node declaration = m_document->first_child();
  // A second save of the same document must not write a second declaration.
  if (declaration.type() != pugi::node_declaration) {
    declaration = m_document->prepend_child(pugi::node_declaration);
    if (!declaration) return;
  }
  declaration.remove_attributes();
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-16");
}

Status XmlDocument::SaveToBytes(std::string& bytes) {
  if (!m_document) return E_POINTER;
  EnsureDeclaration();
  bytes.clear();
  StringWriter writer(bytes);
  m_document->save(writer, PUGIXML_TEXT("\t"), kFormat, pugi::encoding_utf16_le);
  return S_OK;
}

Status XmlDocument::GetDocumentNode(XmlNode& node) {
  if (!m_document) {
    node = XmlNode();
    return E_POINTER;
  }
  node = XmlNode(m_document->internal_object());
  return S_OK;
}

Status XmlDocument::AppendElement(XmlNode parent, XmlElementMap& map) { return map.Build(parent); }

Status XmlDocument::ReplaceElement(XmlNode parent, XmlElementMap& map, XmlNode oldChild,
                                   OldChildren children) {
  if (!oldChild || oldChild.Parent() != parent) return E_INVALIDARG;
  const Status status = map.Build(parent, oldChild);
  if (Failed(status)) return status;
  if (children == OldChildren::Keep) {
    pugi::xml_node from(oldChild.Handle());
    pugi::xml_node to(map.Element().Handle());
    for (pugi::xml_node child = from.first_child(); child;) {
      const pugi::xml_node next = child.next_sibling();
      if (!to.append_move(child)) return E_OUTOFMEMORY;
      child = next;
    }
  }
  return parent.RemoveChild(oldChild);
}

}  // namespace profiles::xml
