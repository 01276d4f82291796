// The panel follows the camera: another program's changes show in their
// rows; a value the camera marks inactive has its slider disabled while its
// Auto box stays usable; a control another program holds is read-only.
#include <chrono>
#include <thread>

#include "tests/panel/panel_test_support.h"

namespace panel::test {
namespace {

class CameraFollowTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    UseCameras(kWebcam);
    // White balance is automatic in the description: its value is inactive,
    // as uvcvideo reports it.
    camera::sim::SimDevice& webcam = sim->EditState().devices.back();
    webcam.FindProperty(camera::PropertyInterface::VideoProcAmp, camera::VideoProcAmp_WhiteBalance)
        ->inactive = camera::sim::SimInactive::WhileAuto;
    OpenPanel();
    ASSERT_TRUE(SettleUntil([&] { return !Enabled(Slider(kWhite)); }));
  }

  // As another program would change the webcam.
  template <typename Change>
  void OtherProgram(Change change) {
    camera::sim::SimDevice now = Webcam();
    change(now);
    ASSERT_TRUE(sim->ChangeAsOtherProgram(sim->State().devices.size() - 1, now));
  }
  camera::sim::SimProperty& Of(camera::sim::SimDevice& device, int row) {
    return *device.FindProperty(Catalogue::Interface(row), Catalogue::PropertyId(row));
  }

  // Runs what the events' thread posts until `done` holds, within a bound
  // long enough for any machine.
  template <typename Done>
  bool SettleUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      panel->SettleCamera();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

TEST_F(CameraFollowTest, AnotherProgramsChangeShowsInItsRowAndIsNotWrittenBack) {
  ClearWrites();
  OtherProgram([&](camera::sim::SimDevice& now) { Of(now, kBrightness).value = -37; });
  ASSERT_TRUE(SettleUntil([&] { return Text(ValueBox(kBrightness)) == u"-37"; }));
  EXPECT_EQ(skin::GetSliderPos(Slider(kBrightness)), -37);
  EXPECT_TRUE(Writes().empty());
  // The user's next change starts from there.
  MoveSlider(Slider(kBrightness), -36);
  EXPECT_EQ(Property(kBrightness).value, -36);

  // A range the camera changes (a mode of another control narrows it).
  OtherProgram([&](camera::sim::SimDevice& now) {
    Of(now, kBrightness).minimum = -10;
    Of(now, kBrightness).maximum = 10;
    Of(now, kBrightness).value = 4;
  });
  ASSERT_TRUE(SettleUntil([&] { return Text(ValueBox(kBrightness)) == u"4"; }));
  EXPECT_EQ(Info(Slider(kBrightness)).lowerBound, -10);
  EXPECT_EQ(Info(Slider(kBrightness)).extent, 20);
}

TEST_F(CameraFollowTest, AnInactiveValueWaitsWhileItsAutoBoxStaysUsable) {
  // Automatic white balance: the camera sets the value, the box can still
  // make it manual.
  EXPECT_FALSE(Enabled(Slider(kWhite)));
  EXPECT_TRUE(Enabled(AutoBox(kWhite)));
  EXPECT_TRUE(Checked(AutoBox(kWhite)));

  // Another program makes it manual: the slider is usable again.
  OtherProgram([&](camera::sim::SimDevice& now) {
    Of(now, kWhite).mode = camera::VideoProcAmp_Flags_Manual;
  });
  ASSERT_TRUE(SettleUntil([&] { return Enabled(Slider(kWhite)); }));
  EXPECT_FALSE(Checked(AutoBox(kWhite)));

  // The user ticks the box: the slider waits; unticking it brings the
  // slider back at once, without waiting for the camera's word.
  ToggleAndClick(AutoBox(kWhite));
  ASSERT_TRUE(SettleUntil([&] { return !Enabled(Slider(kWhite)); }));
  ToggleAndClick(AutoBox(kWhite));
  EXPECT_TRUE(Enabled(Slider(kWhite)));
  panel->SettleCamera();
  EXPECT_EQ(Property(kWhite).mode, camera::VideoProcAmp_Flags_Manual);
  EXPECT_TRUE(Enabled(Slider(kWhite)));

  // A value inactive in manual mode too (the camera's own reason): the
  // slider waits, the box is as it was.
  OtherProgram([&](camera::sim::SimDevice& now) { Of(now, kWhite).inactive = camera::sim::SimInactive::Yes; });
  ASSERT_TRUE(SettleUntil([&] { return !Enabled(Slider(kWhite)); }));
  EXPECT_TRUE(Enabled(AutoBox(kWhite)));
  EXPECT_FALSE(Checked(AutoBox(kWhite)));
}

TEST_F(CameraFollowTest, AControlAnotherProgramHoldsIsReadOnlyUntilItIsLetGo) {
  OtherProgram([&](camera::sim::SimDevice& now) {
    Of(now, kContrast).grabbed = true;
    Of(now, kFocus).grabbed = true;
  });
  ASSERT_TRUE(SettleUntil([&] { return !Enabled(Slider(kContrast)) && !Enabled(AutoBox(kFocus)); }));
  EXPECT_FALSE(Enabled(Slider(kFocus)));
  EXPECT_TRUE(Enabled(Slider(kBrightness)));
  OtherProgram([&](camera::sim::SimDevice& now) {
    Of(now, kContrast).grabbed = false;
    Of(now, kFocus).grabbed = false;
  });
  ASSERT_TRUE(SettleUntil([&] { return Enabled(Slider(kContrast)) && Enabled(AutoBox(kFocus)); }));
  EXPECT_TRUE(Enabled(Slider(kFocus)));
}

}  // namespace
}  // namespace panel::test
