// An XML document that is created, loaded from a file, changed through
// element maps and saved back to a file as UTF-16.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "profiles/xml/xml_node.h"
#include "profiles/xml/xml_status.h"

namespace pugi {
class xml_document;
}

namespace profiles::xml {

class XmlElementMap;

enum class LoadOutcome {
  NotLoaded,
  Missing,  // no file, or an empty one
  Parsed,
  Damaged,  // present but unreadable, too large or not well-formed
};

class XmlDocument {
 public:
  // Larger files are treated as damaged, so a hostile file cannot exhaust
  // memory; a real profile file is a few kilobytes.
  static constexpr std::size_t MaxFileBytes = std::size_t{16} << 20;

  XmlDocument();
  virtual ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // A new, empty document, replacing any held so far.
  virtual Status Create();
  // Loads the file at `path` (UTF-8, UTF-16 LE or BE, as its byte-order
  // mark or declaration says). E_FAIL when the file is missing, empty or
  // not well-formed; the document is then empty. The declaration is kept
  // as the first node.
  virtual Status Load(std::u16string_view path);
  // Puts the UTF-16 declaration in front of the first node and replaces the
  // file at `path` with the whole document in UTF-16 LE with byte-order
  // mark. A failed save leaves the previous file whole.
  virtual Status Save(std::u16string_view path);
  virtual Status GetDocumentNode(XmlNode& node);
  // Builds the map's element as the parent's last child.
  virtual Status AppendElement(XmlNode parent, XmlElementMap& map);

  // Builds the map's element in `oldChild`'s place among its siblings and
  // removes `oldChild`.
  Status ReplaceElement(XmlNode parent, XmlElementMap& map, XmlNode oldChild);

  bool HasDocument() const { return m_document != nullptr; }
  LoadOutcome LastLoadOutcome() const { return m_lastLoad; }

  // Parses bytes as Load does; for callers that hold the bytes already.
  Status LoadBytes(const void* data, std::size_t size);
  // The bytes that Save writes (declaration included).
  Status SaveToBytes(std::string& bytes);

 protected:
  // Runs once the new file is complete on disk, just before it replaces
  // the old one; a failure stops the save with the old file in place.
  virtual Status BeforeReplace(const std::string& path);

 private:
  void EnsureDeclaration();

  std::unique_ptr<pugi::xml_document> m_document;
  LoadOutcome m_lastLoad = LoadOutcome::NotLoaded;
};

}  // namespace profiles::xml
