// The command line's logic in process, over the simulated cameras and the
// fake platform: the profile rules it shares with the window
// (tests/support/profile_rules.h) and what a replaced profile keeps. The
// real program's streams and exit statuses are cli_test.py's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "camera/sim/sim_backend.h"
#include "camera/sim/sim_description.h"
#include "cli/command_line.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "tests/support/profile_rules.h"
#include "tests/support/scratch_folder.h"

namespace cli::test {
namespace {

using namespace test_support;

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.process.SetModuleFileName(u"/usr/bin/viveduza-ctl");
    fake.folders.SetDiskBacked(true);
  }
  void TearDown() override {
    if (sim) sim->Stop();
  }

  // Each case starts from an empty folder of its own and cameras as described.
  void StartCase(int index, std::string_view cameras = kRuleCameras) {
    const std::filesystem::path folder = appData.Path() / std::to_string(index);
    std::filesystem::create_directories(folder);
    fake.folders.SetAppDataFolder(platform::Utf8ToUtf16(folder.string()));
    camera::sim::SimDescription devices;
    ASSERT_TRUE(camera::sim::ParseSimDescription(cameras, devices, nullptr));
    if (sim) sim->Stop();
    sim = std::make_unique<camera::sim::SimCameraBackend>(std::move(devices), nullptr, "");
    sim->Start();
  }

  int Run(const std::vector<std::string>& arguments) {
    out.str({});
    err.str({});
    return RunCommandLine(arguments, fake.Services(), *sim, out, err);
  }

  int Brightness() const {
    return sim->State().devices[kRuleCameraIndex].FindProperty(camera::PropertyInterface::VideoProcAmp, 0)->value;
  }

  platform::fake::FakePlatform fake;
  ScratchFolder appData;
  std::unique_ptr<camera::sim::SimCameraBackend> sim;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(CommandLineTest, ASaveFollowsTheRulesOfTheWindow) {
  int index = 0;
  for (const SaveRuleCase& c : SaveRuleCases()) {
    SCOPED_TRACE(c.what);
    StartCase(index++);
    StoreRuleProfiles(fake.Services(), kRuleCamera, c.stored);
    StoreRuleProfiles(fake.Services(), kRuleOtherCamera, c.otherStored);
    const int status = Run({"save", platform::Utf16ToUtf8(c.save)});
    EXPECT_EQ(status, c.refused ? ExitProfileExists : ExitOk) << err.str();
    if (c.refused) {
      EXPECT_NE(err.str().find("save --replace"), std::string::npos) << err.str();
    }
    EXPECT_EQ(StoredNames(fake.Services(), kRuleCamera), c.storedAfter);
    EXPECT_EQ(StoredNames(fake.Services(), kRuleOtherCamera), c.otherStored);
    EXPECT_EQ(Remembered(fake.Services(), kRuleCamera), c.rememberedAfter);
  }
}

TEST_F(CommandLineTest, RestoreFollowsTheRulesOfTheWindow) {
  int index = 0;
  for (const RestoreRuleCase& c : RestoreRuleCases()) {
    SCOPED_TRACE(c.what);
    StartCase(index++);
    StoreRuleProfiles(fake.Services(), kRuleCamera, c.stored);
    Remember(fake.Services(), kRuleCamera, c.remembered);
    const int status = Run({"restore"});
    EXPECT_EQ(Brightness(), c.brightnessAfter);
    if (c.applied) {
      EXPECT_EQ(status, ExitOk) << err.str();
      EXPECT_NE(out.str().find("applied"), std::string::npos) << out.str();
    } else if (c.remembered.empty()) {
      EXPECT_EQ(status, ExitOk);
      EXPECT_NE(out.str().find("no profile remembered"), std::string::npos) << out.str();
    } else {
      EXPECT_EQ(status, ExitNoSuchProfile);
      EXPECT_NE(err.str().find("is no longer stored"), std::string::npos) << err.str();
    }
  }
}

// A profile replaced on purpose keeps its place in the list and the LED and
// video-off states the command line cannot know; it takes the camera's
// settings now.
TEST_F(CommandLineTest, ReplaceKeepsThePlaceAndTheStatesOnlyProfilesKnow) {
  StartCase(0);
  StoreRuleProfiles(fake.Services(), kRuleCamera, {u"First", u"Evening", u"Last"});
  profiles::CameraProfile evening{};
  ASSERT_TRUE(profiles::FindProfile(fake.Services(), kRuleCamera, u"Evening", evening));
  evening.LedOn = 1;
  evening.VidOff = 1;
  ASSERT_TRUE(profiles::ProfileStore(fake.Services()).SaveProfile(evening));
  ASSERT_EQ(Run({"set", "brightness", "-33"}), ExitOk) << err.str();

  EXPECT_EQ(Run({"save", "--replace", "Evening"}), ExitOk) << err.str();
  EXPECT_EQ(StoredNames(fake.Services(), kRuleCamera), (Names{u"First", u"Evening", u"Last"}));
  profiles::CameraProfile replaced{};
  ASSERT_TRUE(profiles::FindProfile(fake.Services(), kRuleCamera, u"Evening", replaced));
  EXPECT_EQ(replaced.values[0], -33);
  EXPECT_EQ(replaced.LedOn, 1);
  EXPECT_EQ(replaced.VidOff, 1);
  EXPECT_EQ(Remembered(fake.Services(), kRuleCamera), u"Evening");
  // --replace of a name not stored is a plain save.
  EXPECT_EQ(Run({"save", "--replace", "New"}), ExitOk) << err.str();
  EXPECT_EQ(StoredNames(fake.Services(), kRuleCamera), (Names{u"First", u"Evening", u"Last", u"New"}));
}

// A camera may have an output whose pin cannot flip beside the one that
// can: the mirror is set on the one that can, and the command says so.
TEST_F(CommandLineTest, TheMirrorIsSetBesideAPinThatCannotFlip) {
  StartCase(0, R"(device
friendly Two Outputs
display @device:pnp:\\?\usb#vid_1b3f&pid_2247&mi_00#pins#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\video0
pin output flip mode 0
pin output
)");
  const auto flipped = [&] { return sim->State().devices[0].pins[0].mode & camera::VideoControlFlag_FlipHorizontal; };
  EXPECT_EQ(Run({"set", "mirror", "on"}), ExitOk) << err.str();
  EXPECT_NE(flipped(), 0);
  EXPECT_EQ(Run({"set", "mirror", "off"}), ExitOk) << err.str();
  EXPECT_EQ(flipped(), 0);
}

}  // namespace
}  // namespace cli::test
