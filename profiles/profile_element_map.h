// The map of one profile record element, "WebCamSettingProfile": one cell
// per field of CameraProfile, bound through the profile attribute table.
#pragma once

#include <array>
#include <span>

#include "profiles/profile_attribute_table.h"
#include "profiles/xml/xml_element_map.h"

namespace profiles {

// Which attributes a map reads: all of them, or only the pair that
// identifies a record (enough to find one, and far cheaper in a big file).
enum class ProfileFields { All, Identity };

inline constexpr char16_t ProfileElementName[] = u"WebCamSettingProfile";
// The root element a new profile file starts with.
inline constexpr char16_t ProfileRootName[] = u"FakeRootNode";

// The cells and their rows, built before the map that reads through them.
struct ProfileCellBlock {
  explicit ProfileCellBlock(ProfileFields fields);

  std::array<xml::ValueCell, ProfileCellCount> cells;
  std::array<xml::AttributeBinding, ProfileCellCount> rows;
  std::size_t rowCount = 0;
};

class ProfileElementMap final : private ProfileCellBlock, public xml::XmlElementMap {
 public:
  explicit ProfileElementMap(ProfileFields fields = ProfileFields::All);

  // Cells in CameraProfile field order (see profile_attribute_table.h).
  std::span<xml::ValueCell, ProfileCellCount> Cells() { return cells; }
  std::span<const xml::ValueCell, ProfileCellCount> Cells() const { return cells; }
  void ClearCells();
};

}  // namespace profiles
