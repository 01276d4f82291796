/*
 * Ties the attribute names of a profile record to the cells that hold their values, for all
 * attributes or just the identifying two.
 */
#include "profiles/profile_element_map.h"

namespace profiles {

ProfileCellBlock::ProfileCellBlock(ProfileFields fields) {
  for (const ProfileAttribute& attribute : ProfileAttributeTable) {
    const bool identity = attribute.cell == CellDevVidPid || attribute.cell == CellProfileName;
    // Rows keep pointers into this object's own cells, so they are valid only while it stays in
    // place.
    if (fields == ProfileFields::All || identity) rows[rowCount++] = {attribute.name, &cells[attribute.cell]};
  }
}

ProfileElementMap::ProfileElementMap(ProfileFields fields)
    : ProfileCellBlock(fields), XmlElementMap(ProfileElementName, std::span(rows.data(), rowCount)) {}

void ProfileElementMap::ClearCells() {
  for (xml::ValueCell& cell : cells) cell.Clear();
}

}  // namespace profiles
