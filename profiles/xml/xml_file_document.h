// An XML document bound to one file path, with a root element.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "profiles/xml/xml_document.h"

namespace profiles::xml {

class XmlFileDocument : public XmlDocument {
 public:
  XmlFileDocument();
  ~XmlFileDocument() override;

  // Reads the bound file into a new document and takes its first element as
  // the root; a missing, empty or damaged file gives an empty document with
  // a new "FakeRootNode" root. True when a root is ready.
  virtual bool OpenFile();
  virtual bool CreateRoot();
  // As OpenFile, with the file's bytes given; binds no path.
  bool OpenBytes(const void* data, std::size_t size);
  // Saves the document to the bound path. A damaged file found by OpenFile
  // is first kept under a name of its own beside the new one.
  virtual bool Commit();

  bool SetPath(std::u16string_view path);
  const std::u16string& GetPath() const { return m_path; }
  XmlNode Root() const { return m_root; }
  // Where the damaged file was kept by the last Commit; empty when none was.
  const std::string& KeptDamagedFile() const { return m_keptDamagedFile; }

 protected:
  Status BeforeReplace(const std::string& path) override;

 private:
  bool BindRoot(bool loaded);

  std::u16string m_path;
  XmlNode m_documentNode;
  XmlNode m_root;
  bool m_keepAside = false;
  std::string m_keptDamagedFile;
};

}  // namespace profiles::xml
