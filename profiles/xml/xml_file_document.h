// An XML document bound to one file path, with a root element.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "profiles/xml/xml_document.h"

namespace profiles::xml {

class XmlFileDocument : public XmlDocument {
 public:
  // `newRootName` names the root that a missing or damaged file is given.
  explicit XmlFileDocument(std::u16string_view newRootName);

  // Reads the bound file into a new document and takes its first element as
  // the root; a missing, empty or damaged file gives an empty document with
  // a new root. True when a root is ready.
  bool OpenFile();
  // As OpenFile, with the file's bytes given; binds no path.
  bool OpenBytes(const void* data, std::size_t size);
  // Saves the document to the bound path unless the file opened holds
  // exactly these bytes already. A damaged file found by OpenFile is first
  // kept under a name of its own beside the new one.
  bool Commit();
  // Why the last Commit failed (see ReplaceFileAtomically); None when it did not.
  platform::FileError LastCommitError() const { return m_commitError; }

  bool SetPath(std::u16string_view path);
  const std::u16string& GetPath() const { return m_path; }
  XmlNode Root() const { return m_root; }
  // Where the damaged file was kept by the last Commit; empty when none was.
  const std::string& KeptDamagedFile() const { return m_keptDamagedFile; }

 private:
  // An empty document and no root, forgetting what the last open found.
  bool StartOver();
  bool BindRoot(bool loaded);
  bool CreateRoot();
  platform::FileError KeepDamagedFileAside(const std::string& path);

  std::u16string m_newRootName;
  std::u16string m_path;
  XmlNode m_documentNode;
  XmlNode m_root;
  // The bytes the open read, to leave an unchanged file untouched.
  std::vector<char> m_fileBytes;
  bool m_keepAside = false;
  platform::FileError m_commitError = platform::FileError::None;
  std::string m_keptDamagedFile;
};

}  // namespace profiles::xml
