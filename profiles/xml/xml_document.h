// An XML document that is created, loaded from a file or bytes, changed
// through element maps and written out as UTF-16.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  Unreadable,  // the file or its folder may not be read, or reading failed
  NotAFile,    // something that is no regular file stands in its place
  Damaged,     // too large, nested too deep or not well-formed
};

class XmlDocument {
 public:
  // Larger files are treated as damaged, so a hostile file cannot exhaust
  // memory; a real profile file is a few kilobytes.
  static constexpr std::size_t MaxFileBytes = std::size_t{16} << 20;

  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // A new, empty document, replacing any held so far.
  Status Create();
  // Loads treat a text whose elements nest deeper than `depth` (a lone root
  // is 1) as damaged, before any of it is built; 0, the start, sets no bound.
  void SetMaxElementDepth(std::size_t depth) { m_maxDepth = depth; }
  // Loads the file at `path` (UTF-8, UTF-16 LE or BE, as its byte-order
  // mark or declaration says). E_FAIL when the file is missing, empty,
  // unreadable or not well-formed; the document is then empty. The declaration is kept
  // as the first node. `fileBytes`, when given, receives what was read.
  Status Load(std::u16string_view path, std::vector<char>* fileBytes = nullptr);
  // Parses bytes as Load does; for callers that hold the bytes already.
  Status LoadBytes(const void* data, std::size_t size);
  // Puts the UTF-16 declaration in front of the first node and gives the
  // whole document in UTF-16 LE with byte-order mark, as files hold it.
  Status SaveToBytes(std::string& bytes);

  Status GetDocumentNode(XmlNode& node);
  // Builds the map's element as the parent's last child.
  Status AppendElement(XmlNode parent, XmlElementMap& map);
  // What becomes of the child nodes of an element that is replaced.
  enum class OldChildren { Drop, Keep };
  // Builds the map's element in `oldChild`'s place among its siblings and
  // removes `oldChild`; with OldChildren::Keep its child nodes move to the
  // new element first.
  Status ReplaceElement(XmlNode parent, XmlElementMap& map, XmlNode oldChild,
                        OldChildren children = OldChildren::Drop);

  bool HasDocument() const { return m_document != nullptr; }
  LoadOutcome LastLoadOutcome() const { return m_lastLoad; }

 private:
  void EnsureDeclaration();

  std::unique_ptr<pugi::xml_document> m_document;
  LoadOutcome m_lastLoad = LoadOutcome::NotLoaded;
  std::size_t m_maxDepth = 0;
};

}  // namespace profiles::xml
