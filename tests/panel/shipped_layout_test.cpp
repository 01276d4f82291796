// The shipped skin has every control the panel and its dialogs look up, of
// the type the panel uses it as. At run time a missing control is skipped
// silently, so only this test notices one.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "panel/more_section.h"
#include "panel/panel_controls.h"
#include "skin/control_registry.h"
#include "skin/layout_loader.h"

#ifndef VIVEDUZA_SOURCE_DIR
#error "VIVEDUZA_SOURCE_DIR must name the source tree"
#endif

namespace panel::test {
namespace {

using camera::CameraPropertyCatalogue;
using skin::ControlType;

// Loads each shipped layout and searches it by name for the controls that the panel or a dialog
// needs. The expected lists are built from the tables of the panel code, so an entry added to one
// of those tables is checked without a change here. Where a table gives a type, the control found
// must have it; otherwise its presence is enough.
struct Expected {
  std::string name;
  std::optional<ControlType> type;  // none: any type will do
};

// Creates a control from the layout's type name and asks it for its type, so the registry stays
// the one place that maps names to types. A null name gives no type, and the check is then by name
// alone.
std::optional<ControlType> TypeOf(const char* layoutType) {
  if (layoutType == nullptr) return std::nullopt;
  return skin::ControlRegistry::BuiltIn().Create(layoutType)->Type();
}

// The tables differ in length, hence the template over N. Entries are appended, so several tables
// can share one list.
template <std::size_t N>
void Add(std::vector<Expected>& expected, const std::array<controls::Named, N>& named) {
  for (const controls::Named& control : named) expected.push_back({control.name, TypeOf(control.layoutType)});
}

// What the panel looks up, from the tables the panel itself looks them up by.
std::vector<Expected> PanelControls() {
  std::vector<Expected> expected;
  for (int row = 0; row < CameraPropertyCatalogue::kPropertyCount; ++row) {
    expected.push_back({CameraPropertyCatalogue::LabelName(row), std::nullopt});
    expected.push_back({CameraPropertyCatalogue::SliderName(row), ControlType::Slider});
    expected.push_back({CameraPropertyCatalogue::AutoCheckName(row), ControlType::CheckBox});
    expected.push_back({CameraPropertyCatalogue::ValueBoxName(row), ControlType::EditBox});
  }
  for (int toggle = 0; toggle < CameraPropertyCatalogue::kToggleCount; ++toggle) {
    const camera::CameraToggleRow& row = CameraPropertyCatalogue::Toggle(toggle);
    expected.push_back({row.checkBox, ControlType::CheckBox});
    // A toggle may have no label of its own, and then there is nothing to look up.
    if (row.label != nullptr) expected.push_back({row.label, std::nullopt});
  }
  Add(expected, controls::kPanel);
  for (const char* drag : controls::kDragSources) expected.push_back({drag, std::nullopt});
  for (const MoreSection::Template& model : MoreSection::kTemplates) {
    // The templates are looked up by name like other controls, so they must be in the layout too.
    expected.push_back({model.name, TypeOf(model.layoutType)});
  }
  return expected;
}

template <std::size_t N>
std::vector<Expected> Of(const std::array<controls::Named, N>& named) {
  std::vector<Expected> expected;
  Add(expected, named);
  return expected;
}

struct LayoutCase {
  const char* file;
  std::vector<Expected> controls;
};

TEST(ShippedLayouts, HoldEveryControlThePanelLooksUp) {
  const LayoutCase cases[] = {
      {"WebcamSetting_Panel.aui", PanelControls()},
      {"ProfileName.aui", Of(controls::kProfileNameDialog)},
      {"MessageBox.aui", Of(controls::kMessageBox)},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.file);
    skin::Layout layout;
    ASSERT_TRUE(skin::LayoutLoader(skin::ControlRegistry::BuiltIn())
                    .LoadFromFile(std::string(VIVEDUZA_SOURCE_DIR "/UI/") + c.file, &layout));
    for (const Expected& expected : c.controls) {
      const skin::Control* control = layout.root->FindDescendant(expected.name);
      // A missing control ends the test because the pointer is used next, while a wrong type is
      // only recorded and the search goes on.
      ASSERT_NE(control, nullptr) << expected.name;
      if (expected.type) {
        EXPECT_EQ(control->Type(), *expected.type) << expected.name;
      }
    }
  }
}

}  // namespace
}  // namespace panel::test
