/*
 * Supplies the root element's fixed name and a table holding just the null end row, so no
 * attribute is bound.
 */
#include "profiles/xml/root_element_map.h"

namespace profiles::xml {
namespace {
constexpr AttributeBinding kNoAttributes[] = {{nullptr, nullptr}};
}

RootElementMap::~RootElementMap() = default;

Status RootElementMap::GetElementName(std::u16string& name) const {
  name = ElementName;
  return S_OK;
}

const AttributeBinding* RootElementMap::AttributeTable() const { return kNoAttributes; }

}  // namespace profiles::xml
