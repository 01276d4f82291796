// The map of the document's root element: "FakeRootNode", no attributes.
#pragma once

#include "profiles/xml/xml_element_map.h"

namespace profiles::xml {

class RootElementMap final : public XmlElementMap {
 public:
  static constexpr char16_t ElementName[] = u"FakeRootNode";

  Status GetElementName(std::u16string& name) const override;
  ~RootElementMap() override;

 protected:
  const AttributeBinding* AttributeTable() const override;
};

}  // namespace profiles::xml
