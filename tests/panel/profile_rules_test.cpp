// The window applies the profile rules the command line applies: the same
// cases (tests/support/profile_rules.h) through the panel's dialogs and a
// camera that comes back.
#include "panel_test_support.h"
#include "skin/window.h"
#include "tests/support/profile_rules.h"

namespace panel::test {
namespace {

using namespace test_support;

// Plays tables of save and restore cases through a live panel and compares the stored names, the
// remembered profile and the simulated camera's brightness with each case's expectations. Every
// pass stores its profiles before it creates the cameras and opens the panel, and destroys the
// panel before the next pass switches folders. Saving goes through the name dialog, while the
// restore tests unplug the camera and plug it in again, the last one with a keeper reported as
// running.
class ProfileRulesTest : public PanelTest {
 protected:
  // Each case starts from an empty folder of its own.
  void StartCase(int index) {
    const std::filesystem::path folder = appData.Path() / std::to_string(index);
    std::filesystem::create_directories(folder);
    // Has to come before the profiles are stored, so that they land in this case's folder: case 0
    // uses "0", case 1 uses "1".
    fake.folders.SetAppDataFolder(U16(folder.string()));
  }
  skin::Object* PopupControl(const char* name) const {
    return skin::FindControl(skin::GetRootContainer(panel->ActivePopup()), name);
  }
  int Brightness() {
    // Writes are queued, so without the flush the simulator could still hold the value from before
    // the last one.
    panel->FlushCameraWrites();
    return sim->State().devices[kRuleCameraIndex].FindProperty(camera::PropertyInterface::VideoProcAmp, 0)->value;
  }
};

TEST_F(ProfileRulesTest, ASaveFollowsTheRulesOfTheCommandLine) {
  int index = 0;
  for (const SaveRuleCase& c : SaveRuleCases()) {
    SCOPED_TRACE(c.what);
    StartCase(index++);
    StoreRuleProfiles(fake.Services(), kRuleCamera, c.stored);
    StoreRuleProfiles(fake.Services(), kRuleOtherCamera, c.otherStored);
    UseCameras(kRuleCameras);
    OpenPanel();
    ASSERT_EQ(panel->DeviceId(), kRuleCamera);

    Click(Control("butn_save"));
    ASSERT_NE(panel->ActivePopup(), nullptr);
    skin::SetText(PopupControl("cedt_profilename"), c.save.c_str());
    Click(PopupControl("butn_OK"));
    panel->SettleCamera();
    // A refused name leaves a message as the active popup, which has to be closed by hand before
    // the panel is.
    if (c.refused) {
      ASSERT_NE(panel->ActivePopup(), nullptr) << "the window says the name is listed";
      EXPECT_EQ(Text(PopupControl("view_message")), u"text 23");
      SettingPanel::ClosePopup(panel.get(), 0);
    } else {
      EXPECT_EQ(panel->ActivePopup(), nullptr);
    }
    EXPECT_EQ(StoredNames(fake.Services(), kRuleCamera), c.storedAfter);
    // Compared with the input itself: a save for one camera must leave the other camera's list
    // alone.
    EXPECT_EQ(StoredNames(fake.Services(), kRuleOtherCamera), c.otherStored);
    EXPECT_EQ(Remembered(fake.Services(), kRuleCamera), c.rememberedAfter);
    panel->Close();
    panel.reset();
  }
}

TEST_F(ProfileRulesTest, ACameraThatComesBackIsRestoredByTheRulesOfTheCommandLine) {
  int index = 0;
  for (const RestoreRuleCase& c : RestoreRuleCases()) {
    SCOPED_TRACE(c.what);
    StartCase(index++);
    StoreRuleProfiles(fake.Services(), kRuleCamera, c.stored);
    Remember(fake.Services(), kRuleCamera, c.remembered);
    UseCameras(kRuleCameras);
    OpenPanel();
    camera::sim::SimDescription fresh;
    // The device returns with the values of a newly parsed description, so settings written before
    // the unplugging cannot pass for restored ones.
    ASSERT_TRUE(camera::sim::ParseSimDescription(kRuleCameras, fresh, nullptr));
    sim->Unplug(kRuleCameraIndex);
    panel->SettleCamera();
    ASSERT_TRUE(panel->IsCameraDisconnected());
    sim->Replug(kRuleCameraIndex, fresh.devices[kRuleCameraIndex]);
    panel->SettleCamera();
    ASSERT_FALSE(panel->IsCameraDisconnected());

    EXPECT_EQ(Brightness(), c.brightnessAfter);
    // Selection -1 means that no profile is shown.
    EXPECT_EQ(skin::ComboGetSel(Control("comb_Current")) != -1, c.applied);
    panel->Close();
    panel.reset();
  }
}

// With the user's keeper running, the keeper gives a camera that comes back
// its last settings; the window applies nothing itself, so that the two
// never write different settings at once.
TEST_F(ProfileRulesTest, ACameraThatComesBackIsLeftToTheKeeperWhenItRuns) {
  StartCase(0);
  StoreRuleProfiles(fake.Services(), kRuleCamera, {u"Evening"});
  Remember(fake.Services(), kRuleCamera, u"Evening");
  keeperRuns = [] { return true; };
  UseCameras(kRuleCameras);
  OpenPanel();
  camera::sim::SimDescription fresh;
  ASSERT_TRUE(camera::sim::ParseSimDescription(kRuleCameras, fresh, nullptr));
  sim->Unplug(kRuleCameraIndex);
  panel->SettleCamera();
  sim->Replug(kRuleCameraIndex, fresh.devices[kRuleCameraIndex]);
  panel->SettleCamera();
  ASSERT_FALSE(panel->IsCameraDisconnected());
  // Evening is stored and remembered, yet neither the brightness nor the selection shows it.
  EXPECT_EQ(Brightness(), 0);
  EXPECT_EQ(skin::ComboGetSel(Control("comb_Current")), -1);
}

}  // namespace
}  // namespace panel::test
