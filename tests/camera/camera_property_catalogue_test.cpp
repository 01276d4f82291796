/*
 * Checks the camera property table from three sides: finding a row by control name, the contents
 * of chosen rows, and the order of the check box name list. The row number ties them together,
 * since the lookups return it, the accessors take it, and it is also the index of a row's
 * automatic check box in the list. The toggles follow the rows in that list but have no row number
 * of their own.
 */
#include "camera/camera_property_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace camera {
namespace {

using Catalogue = CameraPropertyCatalogue;

// One name is put to both lookups; -1 means that the lookup finds no row.
struct LookupCase {
  const char* name;
  int sliderRow;
  int autoCheckRow;
};

class CatalogueLookup : public testing::TestWithParam<LookupCase> {};

// Both lookups run for each name, so a slider's name must also miss among the check boxes:
// "hscrl_iris" gives 15 and then -1.
TEST_P(CatalogueLookup, FindsTheFirstRowIgnoringAsciiCase) {
  const LookupCase& c = GetParam();
  EXPECT_EQ(Catalogue::FindSliderRow(c.name), c.sliderRow);
  EXPECT_EQ(Catalogue::FindAutoCheckRow(c.name), c.autoCheckRow);
}

// The near misses show that the whole name must match: a trailing space or a missing last letter
// gives -1, as do an empty and a null name.
INSTANTIATE_TEST_SUITE_P(
    Names, CatalogueLookup,
    testing::Values(LookupCase{"CHCK_BRITHTNESS", -1, 0},
                    // The layouts misspell row 0; the correct spelling is not its name.
                    LookupCase{"chck_Brightness", -1, -1}, LookupCase{"hscrl_Brightness", 0, -1},
                    LookupCase{"hscrl_iris", 15, -1}, LookupCase{"HSCRL_ZOOM", 9, -1},
                    LookupCase{"chck_White", -1, 6}, LookupCase{"hscrl_Sharpen", 4, -1},
                    // Toggles are not property rows.
                    LookupCase{"chck_Mirror", -1, -1}, LookupCase{"chck_Led", -1, -1},
                    LookupCase{"chck_video", -1, -1}, LookupCase{"", -1, -1},
                    LookupCase{nullptr, -1, -1}, LookupCase{"hscrl_Zoom ", -1, -1},
                    LookupCase{"hscrl_Zoo", -1, -1}, LookupCase{"cedt_Zoom", -1, -1}));

TEST(CameraPropertyCatalogue, RowsCarryTheirOwnIdsAndInterfaces) {
  struct Expected {
    int row;
    const char* label;
    const char* valueBox;
    PropertyInterface interface;
    std::int32_t id;
  };
  // An id means something only together with its interface: 0 is Brightness in row 0 and Pan in
  // row 12.
  const Expected expected[] = {
      {0, "Brightness", "cedt_Brithtness", PropertyInterface::VideoProcAmp, 0},
      {4, "Sharpen", "cedt_Sharpen", PropertyInterface::VideoProcAmp, VideoProcAmp_Sharpness},
      {6, "White", "cedt_White", PropertyInterface::VideoProcAmp, 7},
      {7, "Backlight", "cedt_Backlight", PropertyInterface::VideoProcAmp, 8},
      {8, "Gain", "cedt_Gain", PropertyInterface::VideoProcAmp, 9},
      {9, "Zoom", "cedt_Zoom", PropertyInterface::CameraControl, 3},
      {10, "Focus", "cedt_Focus", PropertyInterface::CameraControl, 6},
      {11, "Exposure", "cedt_Exposure", PropertyInterface::CameraControl, 4},
      {12, "Pan", "cedt_Pan", PropertyInterface::CameraControl, 0},
      {14, "Roll", "cedt_Roll", PropertyInterface::CameraControl, 2},
      {15, "Iris", "cedt_Iris", PropertyInterface::CameraControl, 5},
  };
  for (const Expected& e : expected) {
    // The expectations below don't stop the loop, so the trace tells which row failed.
    SCOPED_TRACE(e.row);
    EXPECT_STREQ(Catalogue::LabelName(e.row), e.label);
    EXPECT_STREQ(Catalogue::ValueBoxName(e.row), e.valueBox);
    EXPECT_EQ(Catalogue::Row(e.row).interface, e.interface);
    EXPECT_EQ(Catalogue::Interface(e.row), e.interface);
    EXPECT_EQ(Catalogue::PropertyId(e.row), e.id);
  }
}

TEST(CameraPropertyCatalogue, EachInterfaceIdAppearsOnceAndColorEnableHasNoRow) {
  std::set<std::pair<PropertyInterface, std::int32_t>> seen;
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    // The insertion reports false when an earlier row already holds the same interface and id.
    EXPECT_TRUE(seen.insert({Catalogue::Interface(row), Catalogue::PropertyId(row)}).second) << row;
    EXPECT_EQ(Catalogue::Row(row).interface, Catalogue::Interface(row)) << row;
  }
  EXPECT_EQ(seen.count({PropertyInterface::VideoProcAmp, VideoProcAmp_ColorEnable}), 0U);
}

TEST(CameraPropertyCatalogue, CheckBoxListIsAutoBoxesThenTogglesThenEnd) {
  const auto& names = Catalogue::kCheckBoxNames;
  // Stops the test on a wrong size, because the fixed indexes below reach 19.
  ASSERT_EQ(names.size(), 20U);
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    EXPECT_STREQ(names[static_cast<std::size_t>(row)], Catalogue::AutoCheckName(row));
  }
  EXPECT_STREQ(names[16], "chck_Mirror");
  EXPECT_STREQ(names[17], "chck_Led");
  EXPECT_STREQ(names[18], "chck_video");
  // The null entry ends the list: 16 automatic boxes, 3 toggles and the end make 20.
  EXPECT_EQ(names[19], nullptr);
  EXPECT_STREQ(Catalogue::Toggle(Catalogue::kMirrorToggle).label, "Flip_hori");
  // A toggle may have no label, so code that reads one must accept null.
  EXPECT_EQ(Catalogue::Toggle(Catalogue::kLedToggle).label, nullptr);
}

}  // namespace
}  // namespace camera
