#include "profiles/xml/xml_file_document.h"

#include "platform/text.h"
#include "profiles/xml/atomic_file.h"
#include "profiles/xml/root_element_map.h"

namespace profiles::xml {

XmlFileDocument::XmlFileDocument() = default;

XmlFileDocument::~XmlFileDocument() {
  m_root = XmlNode();
  m_documentNode = XmlNode();
  m_path.clear();
}

bool XmlFileDocument::SetPath(std::u16string_view path) {
  if (path.empty()) return false;
  m_path.assign(path);
  return true;
}

bool XmlFileDocument::OpenFile() {
  m_root = XmlNode();
  m_documentNode = XmlNode();
  m_keepAside = false;
  if (Failed(Create())) return false;
  const bool loaded = Succeeded(Load(m_path));
  m_keepAside = LastLoadOutcome() == LoadOutcome::Damaged;
  return BindRoot(loaded);
}

bool XmlFileDocument::OpenBytes(const void* data, std::size_t size) {
  m_root = XmlNode();
  m_documentNode = XmlNode();
  m_keepAside = false;
  if (Failed(Create())) return false;
  return BindRoot(Succeeded(LoadBytes(data, size)));
}

bool XmlFileDocument::BindRoot(bool loaded) {
  if (Failed(GetDocumentNode(m_documentNode))) return false;
  if (loaded) {
    // Only the declaration goes: a root element that happens to be named
    // "xml" holds the records, and removing it would empty the file at the
    // next write.
    XmlNode first = m_documentNode.FirstChild();
    if (first && first.Type() == XmlNodeType::Declaration && platform::EqualsNoCase(first.Name(), u"xml")) {
      m_documentNode.RemoveChild(first);
    }
    // The root is the first element whatever its name; the parser keeps no
    // other kind of node at the top level.
    for (XmlNode node = m_documentNode.FirstChild(); node; node = node.NextSibling()) {
      if (node.IsElement()) {
        m_root = node;
        break;
      }
    }
    if (m_root) return true;
  }
  return CreateRoot();
}

bool XmlFileDocument::CreateRoot() {
  if (!m_documentNode && Failed(GetDocumentNode(m_documentNode))) return false;
  RootElementMap map;
  map.SetDocument(this);
  if (Failed(AppendElement(m_documentNode, map))) return false;
  m_root = map.Element();
  return true;
}

bool XmlFileDocument::Commit() {
  if (m_path.empty()) return false;
  const std::u16string path = m_path;
  return Succeeded(Save(path));
}

Status XmlFileDocument::BeforeReplace(const std::string& path) {
  if (!m_keepAside) return S_OK;
  const Status status = KeepFileAside(path, &m_keptDamagedFile);
  if (Failed(status)) return status;
  m_keepAside = false;
  return S_OK;
}

}  // namespace profiles::xml
