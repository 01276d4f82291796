/*
 * Binds profile attribute names to cells inside the same object, so the table's pointers are valid
 * only while that object lives.
 */
#include "profiles/xml/profile_element_map.h"

namespace profiles::xml {

ProfileElementMap::ProfileElementMap(ProfileFields fields) {
  std::size_t rows = 0;
  for (const ProfileAttribute& attribute : ProfileAttributeTable) {
    const bool identity = attribute.cell == CellDevVidPid || attribute.cell == CellProfileName;
    // The cell index picks the target, so table order need not match cell order.
    if (fields == ProfileFields::All || identity) m_table[rows++] = {attribute.name, &m_cells[attribute.cell]};
  }
  // The array's extra element leaves room for this end row when ProfileCellCount rows are bound.
  m_table[rows] = {nullptr, nullptr};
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
