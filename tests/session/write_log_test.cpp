// Every write of a session is told to the keeper before and after it is
// made and lands in the last settings; a profile saved sets them all.
#include "session/write_log.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "camera/camera_backend.h"
#include "camera/camera_property_catalogue.h"
#include "platform/fake/fake_notice_channel.h"
#include "platform/text.h"
#include "session/camera_list.h"
#include "session/camera_session.h"
#include "tests/profiles/profile_test_support.h"
#include "tests/support/scratch_folder.h"

namespace session::test {
namespace {

using profiles::LastSetting;
using profiles::OwnWriteNotice;

// A webcam with one pin that flips; no roll.
constexpr char kCameras[] =
    "device\nfriendly HD USB Camera\n"
    "display @device:pnp:\\\\?\\usb#vid_1b3f&pid_2247&mi_00#SN-1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\video0\n"
    "property VideoProcAmp_Brightness min -64 max 64 step 1 default 0 caps manual value 10 mode manual\n"
    "property VideoProcAmp_Contrast min 0 max 64 default 32 caps manual\n"
    "property VideoProcAmp_WhiteBalance min 2800 max 6500 step 10 default 4600 caps auto,manual mode auto\n"
    "pin output flip mode 0\n";

// Indexes as SetValue, SetAutomatic and the arrays of a CameraProfile take them.
constexpr int kBrightness = 0;
constexpr int kWhiteBalance = 6;

// A session whose writes go through a WriteLog to two places: the announcer, whose packets end in
// channel, and the recorder, whose settings end in a file. Members are declared in the order they
// depend on each other, so that each is destroyed before what it points to.
class WriteLogTest : public ::testing::Test {
 protected:
  WriteLogTest() {
    services = env.Services();
    // The simulated backend is chosen by a name made of "sim:" and the path of a description file,
    // hence the file in the scratch folder.
    const std::string description = scratch.Write("cameras.txt", kCameras);
    backend = camera::CreateCameraBackend("sim:" + description, services.clock, "");
    backend->Start();
    // The recorder gets services without a clock, while the announcer keeps the fake one. Tests do
    // not wait for the file: Kept flushes it.
    recorder = std::make_unique<profiles::LastSettingsRecorder>(Unclocked(), 600000);
    log = std::make_unique<WriteLog>(&announcer, recorder.get());
    SessionEnvironment environment;
    environment.services = services;
    environment.backend = backend.get();
    environment.threading = Threading::Caller;
    environment.settleMilliseconds = 0;
    environment.watchDevices = false;
    // A plain pointer: the fixture keeps ownership, so the log has to outlive the session.
    environment.writeLog = log.get();
    session = std::make_unique<CameraSession>(std::move(environment));
    const std::vector<CameraEntry> cameras = ListCameras(*backend);
    const auto webcam = std::find_if(cameras.begin(), cameras.end(),
                                     [](const CameraEntry& c) { return !c.isCaptureDriver && !c.isVirtual; });
    EXPECT_NE(webcam, cameras.end());
    // A failed EXPECT does not leave the constructor, so the end iterator must be kept from being
    // dereferenced here.
    if (webcam != cameras.end()) {
      deviceId = webcam->deviceId;
      EXPECT_TRUE(session->Open(*webcam));
    }
    channel.Take();  // whatever opening wrote
  }
  // The session uses the backend, so it has to be gone before the backend stops.
  ~WriteLogTest() override {
    session.reset();
    backend->Stop();
  }

  // Changes a copy; the session and the file reads still use services that have a clock.
  platform::Platform Unclocked() {
    platform::Platform unclocked = env.Services();
    unclocked.clock = nullptr;
    return unclocked;
  }

  // Taking the packets empties the channel, so each call returns only what was sent since the one
  // before. A packet that cannot be decoded fails the test and is left out.
  std::vector<OwnWriteNotice> Notices() {
    std::vector<OwnWriteNotice> notices;
    for (const std::string& packet : channel.Take()) {
      const std::optional<OwnWriteNotice> notice = profiles::DecodeNotice(packet);
      EXPECT_TRUE(notice) << packet;
      if (notice) notices.push_back(*notice);
    }
    return notices;
  }
  // Flushes first and then reads the file back, so tests compare what was really stored. A camera
  // without an entry in the file gives an empty list.
  std::vector<LastSetting> Kept() {
    EXPECT_TRUE(recorder->Flush());
    const profiles::LastSettings file = profiles::ReadLastSettings(env.Services());
    return file.Camera(deviceId) != nullptr ? file.Camera(deviceId)->settings : std::vector<LastSetting>{};
  }
  // No value means that the key was not kept, which differs from a kept value of 0.
  static std::optional<LastSetting> KeptOf(const std::vector<LastSetting>& kept, const std::string& key) {
    for (const LastSetting& s : kept) {
      if (s.key == key) return s;
    }
    return std::nullopt;
  }

  test_support::ScratchFolder scratch;
  profiles::test::DiskEnvironment env;
  platform::Platform services;
  std::unique_ptr<camera::CameraBackend> backend;
  platform::fake::FakeNoticeChannel channel;
  profiles::OwnWriteAnnouncer announcer{&channel, &env.Fake().clock};
  std::unique_ptr<profiles::LastSettingsRecorder> recorder;
  std::unique_ptr<WriteLog> log;
  std::unique_ptr<CameraSession> session;
  std::u16string deviceId;
};

TEST_F(WriteLogTest, AWriteIsAnnouncedAroundItAndKept) {
  session->SetValue(kBrightness, 17);
  const std::vector<OwnWriteNotice> notices = Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].phase, OwnWriteNotice::Phase::Begin);
  EXPECT_EQ(notices[1].phase, OwnWriteNotice::Phase::End);
  // The shared id is what ties an End to its Begin.
  EXPECT_EQ(notices[0].id, notices[1].id);
  EXPECT_EQ(notices[0].setting, (LastSetting{"brightness", false, 17}));
  EXPECT_TRUE(notices[1].succeeded);
  // Notices name the camera in the shortened form of ToDevVidPid, not by the full device id, and
  // case does not count.
  EXPECT_TRUE(platform::EqualsNoCase(notices[0].deviceId, profiles::ToDevVidPid(deviceId)));
  EXPECT_EQ(Kept(), std::vector<LastSetting>{(LastSetting{"brightness", false, 17})});

  // An automatic control is kept with value 0 whatever the camera has chosen, and the mirror as a
  // manual setting of 0 or 1.
  session->SetAutomatic(kWhiteBalance, true);
  session->SetMirror(true);
  const std::vector<LastSetting> kept = Kept();
  EXPECT_EQ(KeptOf(kept, "whitebalance"), (LastSetting{"whitebalance", true, 0}));
  EXPECT_EQ(KeptOf(kept, "mirror"), (LastSetting{"mirror", false, 1}));
}

TEST_F(WriteLogTest, ARefusedWriteIsToldButNotKept) {
  // Roll: the webcam has none.
  session->SetValue(14, 5);
  for (const OwnWriteNotice& notice : Notices()) {
    if (notice.phase == OwnWriteNotice::Phase::End) {
      EXPECT_FALSE(notice.succeeded);
    }
  }
  EXPECT_FALSE(KeptOf(Kept(), "roll"));
}

TEST_F(WriteLogTest, DefaultAndAProfileSetEveryControlTheyWrite) {
  session->RestoreDefaults();
  const std::vector<OwnWriteNotice> notices = Notices();
  std::size_t begins = 0, ends = 0;
  // Whatever is not a Begin counts as an End, so equal totals mean that no write was left open.
  for (const OwnWriteNotice& notice : notices) (notice.phase == OwnWriteNotice::Phase::Begin ? begins : ends)++;
  EXPECT_GE(begins, 4u) << "brightness, contrast, white balance and the mirror";
  EXPECT_EQ(begins, ends);
  const std::vector<LastSetting> defaults = Kept();
  EXPECT_TRUE(KeptOf(defaults, "brightness"));
  EXPECT_EQ(KeptOf(defaults, "mirror"), (LastSetting{"mirror", false, 0}));

  // The captured profile serves as a complete record for this camera; only the fields under test
  // are changed.
  profiles::CameraProfile profile = session->CaptureProfile(u"Evening");
  profile.values[kBrightness] = -20;
  // White balance is automatic by default. Clearing the flag is what makes 3500 count, and the
  // kept setting then reads manual with that value.
  profile.autoFlags[kWhiteBalance] = 0;
  profile.values[kWhiteBalance] = 3500;
  session->ApplyProfile(profile);
  const std::vector<LastSetting> kept = Kept();
  EXPECT_EQ(KeptOf(kept, "brightness"), (LastSetting{"brightness", false, -20}));
  EXPECT_EQ(KeptOf(kept, "whitebalance"), (LastSetting{"whitebalance", false, 3500}));
}

// Saving tells the keeper the current settings directly: the file fills although no notice was
// sent.
TEST_F(WriteLogTest, AProfileSavedSetsTheLastSettingsWithoutAWrite) {
  session->SaveProfile(u"Morning", SaveRule::KeepStored);
  session->Settle();
  EXPECT_TRUE(Notices().empty()) << "nothing was written to the camera";
  const std::vector<LastSetting> kept = Kept();
  EXPECT_TRUE(KeptOf(kept, "brightness"));
  EXPECT_TRUE(KeptOf(kept, "mirror"));
  EXPECT_FALSE(KeptOf(kept, "roll")) << "a control the camera lacks is not kept";
}

}  // namespace
}  // namespace session::test
