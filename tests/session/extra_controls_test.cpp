// The camera's other controls through the session on the simulated camera:
// read with every reading, written checked, returned to their defaults,
// kept in a profile and applied again with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/sim/sim_backend.h"
#include "camera/sim/sim_description.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "profiles/profile_store.h"
#include "session/bound_camera.h"
#include "session/camera_session.h"
#include "tests/support/first_camera.h"
#include "tests/support/scratch_folder.h"

namespace session::test {
namespace {

// Each id here repeats a control line of kCamera below. OnCamera and Shown look controls up by id,
// so an id changed in one place has to change in the other.
constexpr std::uint32_t kPowerLine = 0x00980918;
constexpr std::uint32_t kDynamicFramerate = 0x009a0903;
constexpr std::uint32_t kLedMode = 0x0098f904;
constexpr std::uint32_t kLedFrequency = 0x0098f905;
constexpr std::uint32_t kButton = 0x0098f900;
constexpr std::uint32_t kReadOnly = 0x0098f90c;
constexpr std::uint32_t kInteger64 = 0x0098f903;

// LED1 Mode has no item 2, so 2 lies between its lowest and highest item and still is no valid
// value. LED1 Frequency is active only while LED1 Mode is 3, and it starts inactive because the
// mode's default is 0.
constexpr const char* kCamera = R"(device
friendly Test Webcam
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#serial0001#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value 10 mode manual
control 0x00980918 menu default 1 name Power Line Frequency
item 0 Disabled
item 1 50 Hz
item 2 60 Hz
control 0x009a0903 bool default 0 name Exposure, Dynamic Framerate
control 0x0098f904 menu default 0 name LED1 Mode
item 0 Off
item 1 On
item 3 Blink
control 0x0098f905 int min 0 max 255 default 100 inactive-unless 0x0098f904:3 name LED1 Frequency
control 0x0098f900 button name Reset Pan/Tilt
control 0x0098f90c int max 255 default 7 readonly name Sensor Temperature
control 0x0098f903 int64 max 1000000 name Timestamp
)";

// Runs a whole session on the simulated camera. OnCamera reads the simulated device itself and
// Shown reads the session's copy, so a test can tell a value that was written from one that was
// also read back. The session holds a plain pointer to sim, so sim is declared first and destroyed
// last.
class SessionExtras : public ::testing::Test {
 protected:
  SessionExtras() {
    fake.folders.SetAppDataFolder(platform::Utf8ToUtf16(folder.Path().string()));
    fake.folders.SetDiskBacked(true);
    camera::sim::SimDescription description;
    std::string error;
    EXPECT_TRUE(camera::sim::ParseSimDescription(kCamera, description, &error)) << error;
    sim = std::make_unique<camera::sim::SimCameraBackend>(std::move(description), nullptr, "");
    StartSession();
  }

  void StartSession() {
    // The old session goes before the new one is built on the same backend and folders. The
    // simulated camera is not rebuilt, so its values and its list of writes carry over a restart.
    session.reset();
    SessionEnvironment environment;
    environment.services = fake.Services();
    environment.backend = sim.get();
    // Work runs on the calling thread, which lets Set return the status its callback received.
    environment.threading = Threading::Caller;
    environment.settleMilliseconds = 0;
    environment.watchDevices = false;
    session = std::make_unique<CameraSession>(std::move(environment));
    EXPECT_TRUE(session->Start());
  }

  // Dereferences without a check: the id must be one that kCamera describes.
  const camera::sim::SimControl& OnCamera(std::uint32_t id) {
    return *sim->State().devices[0].FindControl(id);
  }
  // A missing control fails the test but still yields an empty entry, so the caller's field access
  // never goes through a null pointer.
  const camera::ExtraControlInfo& Shown(std::uint32_t id) {
    const camera::ExtraControlInfo* shown = session->State().FindExtra(id);
    EXPECT_NE(shown, nullptr) << std::hex << id;
    static const camera::ExtraControlInfo none;
    return shown != nullptr ? *shown : none;
  }
  // Starts from StatusFail, so a callback that never runs reads as a failure. The callback writes
  // to a local variable and therefore has to run before SetExtraValue returns.
  camera::Status Set(std::uint32_t id, std::int32_t value) {
    camera::Status status = camera::StatusFail;
    session->SetExtraValue(id, value, [&](camera::Status done) { status = done; });
    return status;
  }
  // Counts since the simulated camera was made, not since the last call. Writes of other kinds,
  // such as to properties, are left out.
  std::size_t ControlWrites() {
    std::size_t writes = 0;
    for (const camera::sim::SimWrite& write : sim->Writes()) {
      if (write.kind == camera::sim::SimWrite::Kind::Control) ++writes;
    }
    return writes;
  }

  platform::fake::FakePlatform fake;
  test_support::ScratchFolder folder;
  std::unique_ptr<camera::sim::SimCameraBackend> sim;
  std::unique_ptr<CameraSession> session;
};

TEST_F(SessionExtras, EveryReadingHoldsThemAndWritesAreCheckedFirst) {
  // Seven is the number of control lines in kCamera: the button, the read-only control and the
  // 64-bit one are listed too, although the last two refuse writes.
  ASSERT_EQ(session->State().extras.size(), 7U);
  EXPECT_EQ(Shown(kPowerLine).value, 1);
  EXPECT_TRUE(Shown(kLedFrequency).inactive);

  // The rows run in order on one camera. A value that is no menu item gives StatusInvalidArgument,
  // such as 3 for items 0 to 2; a control that cannot be set, or is not there, gives
  // StatusNotSupported.
  const struct {
    std::uint32_t id;
    std::int32_t value;
    camera::Status expected;
  } cases[] = {
      {kPowerLine, 2, camera::StatusOk},
      {kPowerLine, 3, camera::StatusInvalidArgument},
      {kLedMode, 2, camera::StatusInvalidArgument},
      {kDynamicFramerate, 1, camera::StatusOk},
      {kReadOnly, 1, camera::StatusNotSupported},
      {kInteger64, 1, camera::StatusNotSupported},
      {0x12345678, 1, camera::StatusNotSupported},
      {kButton, 1, camera::StatusOk},
  };
  for (const auto& c : cases) EXPECT_EQ(Set(c.id, c.value), c.expected) << std::hex << c.id;
  // The three are the rows that expect StatusOk: power line, dynamic framerate and the button.
  EXPECT_EQ(ControlWrites(), 3U) << "refused values never reach the camera";
  EXPECT_EQ(OnCamera(kPowerLine).value, 2);
  EXPECT_EQ(Shown(kPowerLine).value, 2);
  EXPECT_EQ(OnCamera(kDynamicFramerate).value, 1);
  EXPECT_EQ(OnCamera(kButton).presses, 1U);

  // A mode control makes the control it governs active.
  EXPECT_EQ(Set(kLedMode, 3), camera::StatusOk);
  // Only the mode was written, yet the entry of the frequency changed, so a write has to refresh
  // the other controls as well.
  EXPECT_FALSE(Shown(kLedFrequency).inactive);
  EXPECT_EQ(Set(kLedMode, 0), camera::StatusOk);
  EXPECT_TRUE(Shown(kLedFrequency).inactive);
}

TEST_F(SessionExtras, DefaultReturnsThemToTheCamerasDefaults) {
  ASSERT_EQ(Set(kPowerLine, 0), camera::StatusOk);
  ASSERT_EQ(Set(kDynamicFramerate, 1), camera::StatusOk);
  // The mode is still 0 here, so this control is inactive; it takes the value all the same, and
  // the default has to bring it from 40 back to 100.
  ASSERT_EQ(Set(kLedFrequency, 40), camera::StatusOk);
  session->RestoreDefaults();
  session->Settle();
  EXPECT_EQ(OnCamera(kPowerLine).value, 1);
  EXPECT_EQ(OnCamera(kDynamicFramerate).value, 0);
  EXPECT_EQ(OnCamera(kLedFrequency).value, 100);
  EXPECT_EQ(OnCamera(kButton).presses, 0U) << "a button is no setting";
  EXPECT_EQ(Shown(kPowerLine).value, 1);
}

TEST_F(SessionExtras, AProfileKeepsThemAndAppliesThemAgain) {
  ASSERT_EQ(Set(kPowerLine, 2), camera::StatusOk);
  ASSERT_EQ(Set(kDynamicFramerate, 1), camera::StatusOk);
  SaveOutcome saved;
  session->SaveProfile(u"Office", SaveRule::KeepStored, [&](const SaveOutcome& outcome) { saved = outcome; });
  ASSERT_TRUE(saved.Stored());
  const profiles::ExtraSettings kept =
      ProfileExtras(fake.Services(), session->CaptureProfile(u"Office"));
  // Every control a user sets, an inactive one too; no button, nothing
  // read-only, no type the window cannot show.
  const profiles::ExtraSettings expected = {{kPowerLine, "Power Line Frequency", 2},
                                            {kDynamicFramerate, "Exposure, Dynamic Framerate", 1},
                                            {kLedMode, "LED1 Mode", 0},
                                            {kLedFrequency, "LED1 Frequency", 100}};
  EXPECT_EQ(kept, expected);

  // Both values now differ from the saved ones, so the 2 and the 1 expected below can only come
  // from applying the profile.
  ASSERT_EQ(Set(kPowerLine, 0), camera::StatusOk);
  ASSERT_EQ(Set(kDynamicFramerate, 0), camera::StatusOk);
  ApplyOutcome applied;
  ASSERT_TRUE(session->ApplyListedProfile(u"Office", Remember::No,
                                          [&](const ApplyOutcome& outcome) { applied = outcome; }));
  session->Settle();
  EXPECT_TRUE(applied.found);
  EXPECT_TRUE(applied.failures.empty());
  EXPECT_EQ(OnCamera(kPowerLine).value, 2);
  EXPECT_EQ(OnCamera(kDynamicFramerate).value, 1);
  EXPECT_EQ(Shown(kPowerLine).value, 2);
}

// Profiles stored before the session started: each listed one applies the
// settings of its own record.
TEST_F(SessionExtras, ProfilesListedAtTheStartApplyTheirOwnOtherControls) {
  // A second store on the same services puts the records where the next session finds them when it
  // starts.
  profiles::ProfileStore store(fake.Services());
  ASSERT_TRUE(store.SaveProfile(session->CaptureProfile(u"Sixty"), {{kPowerLine, "Power Line Frequency", 2}}));
  ASSERT_TRUE(store.SaveProfile(session->CaptureProfile(u"Plain"), {}));
  ASSERT_TRUE(store.SaveProfile(session->CaptureProfile(u"Off"), {{kPowerLine, "Power Line Frequency", 0}}));
  StartSession();
  ASSERT_EQ(session->Profiles().size(), 3U);
  // Plain holds no other controls and leaves the camera alone, so it still shows the 2 that Sixty
  // wrote. The second Sixty, after Off has set 0, shows that applying one profile does not alter
  // the record of another.
  const struct {
    const char16_t* name;
    std::int32_t powerLine;
  } cases[] = {{u"Sixty", 2}, {u"Plain", 2}, {u"Off", 0}, {u"Sixty", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
    ASSERT_TRUE(session->ApplyListedProfile(c.name, Remember::No, nullptr));
    session->Settle();
    EXPECT_EQ(OnCamera(kPowerLine).value, c.powerLine);
  }
}

TEST(BoundCameraExtras, SettingsOfControlsTheCameraLacksOrValuesItRefusesAreSkipped) {
  camera::sim::SimDescription description;
  std::string error;
  ASSERT_TRUE(camera::sim::ParseSimDescription(kCamera, description, &error)) << error;
  camera::sim::SimCameraBackend sim(std::move(description), nullptr, "");
  // There is no session in this test, so it starts the backend itself.
  sim.Start();
  const camera::RefPtr<camera::IBaseFilter> filter = test_support::BindFirstCamera(sim);
  ASSERT_TRUE(filter);
  BoundCamera bound(filter);
  const profiles::CameraProfile record{};
  // A setting is written only if both id and name match a control and the control takes the value.
  // That leaves the first entry; the others are passed over without counting as failures.
  const std::vector<WriteFailure> failures = bound.Apply(
      record, {{kPowerLine, "Power Line Frequency", 0},
               {kDynamicFramerate, "Exposure Dynamic Framerate", 1},  // another name: another control
               {0x0a046d05, "LED1 Mode", 3},                           // not on this camera
               {kLedMode, "LED1 Mode", 2},                             // not an item of its menu
               {kReadOnly, "Sensor Temperature", 9}});
  EXPECT_TRUE(failures.empty());
  std::vector<std::uint32_t> written;
  for (const camera::sim::SimWrite& write : sim.Writes()) {
    // Applying the record may write properties too, so only writes to controls are compared.
    if (write.kind == camera::sim::SimWrite::Kind::Control) written.push_back(write.control);
  }
  EXPECT_EQ(written, std::vector<std::uint32_t>{kPowerLine});
  EXPECT_EQ(sim.State().devices[0].FindControl(kPowerLine)->value, 0);
}

}  // namespace
}  // namespace session::test
