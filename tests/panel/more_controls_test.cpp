// The More section inside the setting panel on a simulated webcam: filled
// from the camera when the panel opens, a user's choice written to the
// camera, Default returning the controls to their defaults.
#include <gtest/gtest.h>

#include "skin/controls/combo_box.h"
#include "tests/panel/panel_test_support.h"

namespace panel::test {
namespace {

// Runs the whole setting panel against a simulated webcam that has extra controls, and checks both
// directions. Opening the panel must turn camera values into rows named more_0, more_1 and so on;
// events raised on those rows, and on the Default button, must end up as values on the device.
// OnCamera reads the device through Webcam(), which flushes the panel's pending writes first.
constexpr std::uint32_t kPowerLine = 0x00980918;
constexpr std::uint32_t kDynamicFramerate = 0x009a0903;

std::string WebcamWithOtherControls() {
  // The control lines follow the last device of kWebcam, so they belong to the Test Webcam, the
  // device that Webcam() returns.
  return std::string(kWebcam) +
         "control 0x00980918 menu default 1 name Power Line Frequency\n"
         "item 0 Disabled\nitem 1 50 Hz\nitem 2 60 Hz\n"
         "control 0x009a0903 bool default 0 name Exposure, Dynamic Framerate\n"
         "control 0x0098f903 int64 max 9 name Timestamp\n";
}

class MoreControlsTest : public PanelTest {
 protected:
  const camera::sim::SimControl& OnCamera(std::uint32_t id) { return *Webcam().FindControl(id); }
};

TEST_F(MoreControlsTest, TheSectionIsFilledFromTheCameraAndWritesReachIt) {
  UseCameras(WebcamWithOtherControls());
  OpenPanel();
  skin::Object* frequency = Control("more_0");
  skin::Object* framerate = Control("more_1");
  ASSERT_NE(frequency, nullptr);
  ASSERT_NE(framerate, nullptr);
  EXPECT_EQ(Control("more_2"), nullptr) << "the 64-bit control is left out";
  EXPECT_TRUE(Visible(Control("mcata")));
  EXPECT_EQ(skin::ComboGetSel(frequency), 1);
  EXPECT_EQ(Text(Control("more_0_label")), u"Power Line Frequency");

  skin::ComboSetSel(frequency, 2);
  skin::RaiseEvent(&Typed<skin::Control>(frequency), skin::EventSelChange, nullptr);
  ToggleAndClick(framerate);
  panel->SettleCamera();
  EXPECT_EQ(OnCamera(kPowerLine).value, 2);
  EXPECT_EQ(OnCamera(kDynamicFramerate).value, 1);

  // The values are now 2 and 1 against defaults of 1 and 0, so both camera checks below fail
  // unless Default writes each control.
  Click(Control("butn_Default"));
  panel->SettleCamera();
  EXPECT_EQ(OnCamera(kPowerLine).value, 1);
  EXPECT_EQ(OnCamera(kDynamicFramerate).value, 0);
  EXPECT_EQ(skin::ComboGetSel(frequency), 1);
  EXPECT_EQ(skin::GetCheck(framerate), 0);
}

TEST_F(MoreControlsTest, ACameraWithoutOtherControlsShowsNoSection) {
  UseCameras(kWebcam);
  OpenPanel();
  EXPECT_FALSE(Visible(Control("mcata")));
  EXPECT_EQ(Control("more_0"), nullptr);
}

}  // namespace
}  // namespace panel::test
