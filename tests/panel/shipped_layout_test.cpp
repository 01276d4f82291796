// The shipped skin has every control the panel and its dialogs look up, of
// the type the panel uses it as. At run time a missing control is skipped
// silently, so only this test notices one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "panel/more_section.h"
#include "skin/control_registry.h"
#include "skin/layout_loader.h"

#ifndef VIVEDUZA_SOURCE_DIR
#error "VIVEDUZA_SOURCE_DIR must name the source tree"
#endif

namespace panel::test {
namespace {

using camera::CameraPropertyCatalogue;
using skin::ControlType;

struct Expected {
  std::string name;
  std::optional<ControlType> type;  // none: any type will do
};

std::vector<Expected> PanelControls() {
  std::vector<Expected> controls;
  for (int row = 0; row < CameraPropertyCatalogue::kPropertyCount; ++row) {
    controls.push_back({CameraPropertyCatalogue::LabelName(row), std::nullopt});
    controls.push_back({CameraPropertyCatalogue::SliderName(row), ControlType::Slider});
    controls.push_back({CameraPropertyCatalogue::AutoCheckName(row), ControlType::CheckBox});
    controls.push_back({CameraPropertyCatalogue::ValueBoxName(row), ControlType::EditBox});
  }
  for (int toggle = 0; toggle < CameraPropertyCatalogue::kToggleCount; ++toggle) {
    controls.push_back({CameraPropertyCatalogue::Toggle(toggle).checkBox, ControlType::CheckBox});
  }
  controls.push_back({"Flip_hori", std::nullopt});
  controls.push_back({"comb_Current", ControlType::ComboBox});
  controls.push_back({"butn_save", ControlType::Button});
  controls.push_back({"butn_Del", ControlType::Button});
  controls.push_back({"butn_Default", ControlType::Button});
  controls.push_back({"scpn_setting", ControlType::ScrollPane});
  for (const char* drag : {"hcata", "view", "vcata", "cata_Current", "frame"}) {
    controls.push_back({drag, std::nullopt});
  }
  for (const MoreSection::Template& model : MoreSection::kTemplates) {
    controls.push_back({model.name, skin::ControlRegistry::BuiltIn().Create(model.layoutType)->Type()});
  }
  return controls;
}

struct LayoutCase {
  const char* file;
  std::vector<Expected> controls;
};

TEST(ShippedLayouts, HoldEveryControlThePanelLooksUp) {
  const LayoutCase cases[] = {
      {"WebcamSetting_Panel.aui", PanelControls()},
      {"ProfileName.aui",
       {{"cedt_profilename", ControlType::EditBox},
        {"butn_OK", ControlType::Button},
        {"butn_Cancel", ControlType::Button},
        {"butn_Close", ControlType::Button},
        {"vcata", std::nullopt}}},
      {"MessageBox.aui",
       {{"view_message", ControlType::TextView},
        {"butn_Yes", ControlType::Button},
        {"butn_No", ControlType::Button},
        {"butn_Close", ControlType::Button},
        {"vcata", std::nullopt}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.file);
    skin::Layout layout;
    ASSERT_TRUE(skin::LayoutLoader(skin::ControlRegistry::BuiltIn())
                    .LoadFromFile(std::string(VIVEDUZA_SOURCE_DIR "/UI/") + c.file, &layout));
    for (const Expected& expected : c.controls) {
      const skin::Control* control = layout.root->FindDescendant(expected.name);
      ASSERT_NE(control, nullptr) << expected.name;
      if (expected.type) {
        EXPECT_EQ(control->Type(), *expected.type) << expected.name;
      }
    }
  }
}

}  // namespace
}  // namespace panel::test
