#include "profiles/xml/profile_element_map.h"

namespace profiles::xml {

ProfileElementMap::ProfileElementMap() {
  for (std::size_t i = 0; i < ProfileAttributeTable.size(); ++i) {
    m_table[i] = {ProfileAttributeTable[i].name, &m_cells[ProfileAttributeTable[i].cell]};
  }
  m_table[ProfileAttributeTable.size()] = {nullptr, nullptr};
}

ProfileElementMap::~ProfileElementMap() { ClearCells(); }

Status ProfileElementMap::GetElementName(std::u16string& name) const {
  name = ElementName;
  return S_OK;
}

void ProfileElementMap::ClearCells() {
  for (ValueCell& cell : m_cells) cell.Clear();
}

const AttributeBinding* ProfileElementMap::AttributeTable() const { return m_table.data(); }

}  // namespace profiles::xml
