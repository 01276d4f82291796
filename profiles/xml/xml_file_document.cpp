#include "profiles/xml/xml_file_document.h"

#include <algorithm>

#include "platform/text.h"
#include "profiles/xml/xml_element_map.h"

namespace profiles::xml {

XmlFileDocument::XmlFileDocument(std::u16string_view newRootName) : m_newRootName(newRootName) {}

bool XmlFileDocument::SetPath(std::u16string_view path) {
  if (path.empty()) return false;
  m_path.assign(path);
  return true;
}

bool XmlFileDocument::OpenFile() {
  if (!StartOver()) return false;
  const bool loaded = Succeeded(Load(m_path, &m_fileBytes));
  // A file that cannot be read is kept aside as a damaged one is: its bytes
  // may still matter to the user.
  m_keepAside = LastLoadOutcome() == LoadOutcome::Damaged || LastLoadOutcome() == LoadOutcome::Unreadable ||
                LastLoadOutcome() == LoadOutcome::NotAFile;
  return BindRoot(loaded);
}

bool XmlFileDocument::OpenBytes(const void* data, std::size_t size) {
  return StartOver() && BindRoot(Succeeded(LoadBytes(data, size)));
}

bool XmlFileDocument::StartOver() {
  m_root = XmlNode();
  m_documentNode = XmlNode();
  m_keepAside = false;
  m_fileBytes.clear();
  return Succeeded(Create());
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
  XmlElementMap map(m_newRootName, {});
  map.SetDocument(this);
  if (Failed(AppendElement(m_documentNode, map))) return false;
  m_root = map.Element();
  return true;
}

bool XmlFileDocument::Commit() {
  m_commitError = platform::FileError::Other;
  if (m_path.empty()) return false;
  std::string bytes;
  if (Failed(SaveToBytes(bytes))) return false;
  m_commitError = platform::FileError::None;
  const std::string path = platform::Utf16ToUtf8(m_path);
  // Writing the same bytes again would cost two flushes to disk for nothing;
  // what killed writes left behind goes all the same.
  if (!m_keepAside && std::equal(bytes.begin(), bytes.end(), m_fileBytes.begin(), m_fileBytes.end())) {
    platform::RemoveLeftoverTemporaries(path);
    return true;
  }
  m_commitError =
      platform::ReplaceFileAtomically(path, bytes, [this, &path] { return KeepDamagedFileAside(path); });
  if (m_commitError != platform::FileError::None) return false;
  m_fileBytes.assign(bytes.begin(), bytes.end());
  return true;
}

platform::FileError XmlFileDocument::KeepDamagedFileAside(const std::string& path) {
  if (!m_keepAside) return platform::FileError::None;
  const platform::FileError error = platform::KeepFileAside(path, &m_keptDamagedFile);
  if (error != platform::FileError::None) return error;
  m_keepAside = false;
  return platform::FileError::None;
}

}  // namespace profiles::xml
