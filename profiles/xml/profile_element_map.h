// The map of one profile record element, "WebCamSettingProfile": one cell
// per field of CameraProfile, bound through the profile attribute table.
#pragma once

#include <array>
#include <span>

#include "profiles/profile_attribute_table.h"
#include "profiles/xml/xml_element_map.h"

namespace profiles::xml {

// Which attributes a map reads: all of them, or only the pair that
// identifies a record (enough to find one, and far cheaper in a big file).
enum class ProfileFields { All, Identity };

class ProfileElementMap final : public XmlElementMap {
 public:
  static constexpr char16_t ElementName[] = u"WebCamSettingProfile";

  explicit ProfileElementMap(ProfileFields fields = ProfileFields::All);
  ~ProfileElementMap() override;

  Status GetElementName(std::u16string& name) const override;

  // Cells in CameraProfile field order (see profile_attribute_table.h).
  std::span<ValueCell, ProfileCellCount> Cells() { return m_cells; }
  std::span<const ValueCell, ProfileCellCount> Cells() const { return m_cells; }
  void ClearCells();

 protected:
  const AttributeBinding* AttributeTable() const override;

 private:
  std::array<ValueCell, ProfileCellCount> m_cells;
  std::array<AttributeBinding, ProfileCellCount + 1> m_table;
};

}  // namespace profiles::xml
