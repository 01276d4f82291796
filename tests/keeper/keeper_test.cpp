/*
 * Runs the keeper against an in-memory camera, a fake seat service and settings files from a test
 * environment, with every time passed in as a number, so no test has to wait. A test usually saves
 * last settings, makes a keeper and calls Reconcile so that it takes the camera. It then queues
 * changes in the fake device, and Settle delivers them and runs the keeper's deadlines. Results
 * are read from three places: the device's controls, the log lines and the settings file. Changes
 * must be queued before the keeper is woken, because a wake takes whatever is pending at that
 * moment.
 */
#include "keeper/keeper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fake/fake_seat_service.h"
#include "profiles/camera_memory.h"
#include "tests/profiles/profile_test_support.h"

namespace keeper {
namespace {

using profiles::LastSetting;

// The fixture puts kAlice on seat0, so a keeper made for kBob starts out as the one that must keep
// its hands off the camera.
constexpr std::uint32_t kAlice = 1000;
constexpr std::uint32_t kBob = 1001;
// Saved settings and write notices name the camera by kCam, while wake-ups and the lists of
// waiting nodes use kNode. The CameraInfo returned by List ties the two together.
constexpr char16_t kCam[] = u"\\\\?\\usb#vid_1d6b&pid_0102&mi_00#UVC0001";
constexpr char kNode[] = "/dev/video0";

LastSetting Value(const std::string& key, std::int32_t value) { return LastSetting{key, false, value}; }
// The value is fixed at 0, so two automatic settings of one control are built alike and can be
// compared whole.
LastSetting Automatic(const std::string& key) { return LastSetting{key, true, 0}; }

// A camera as its driver holds it: controls at their defaults, changes of
// other handles reported, this handle's own writes not.
struct FakeDevice {
  // Reset writes the same values as these defaults for the first four controls. A test can
  // therefore only tell that a put-back happened if its saved value differs from the one here.
  std::map<std::string, LastSetting> controls = {{"brightness", Value("brightness", 0)},
                                                 {"contrast", Value("contrast", 32)},
                                                 {"gain", Value("gain", 0)},
                                                 {"whitebalance", Automatic("whitebalance")},
                                                 {"mirror", Value("mirror", 0)}};
  // Reports wait here from ChangedElsewhere until the keeper's next TakeChanges.
  std::vector<ObservedChange> pending;
  // Makes TakeChanges fail, which is how a handle that is already open learns that the camera was
  // pulled out.
  bool gone = false;
  // Counts only accepted writes through the keeper's handle, so an unchanged count proves that the
  // keeper wrote nothing.
  int writes = 0;

  // Another handle (another program, or the window) writes.
  void ChangedElsewhere(const LastSetting& setting, Millis at) {
    // The control changes at once and the report follows later, so a Read before the report is
    // taken already sees the new value.
    controls[setting.key] = setting;
    pending.push_back(ObservedChange{setting, at});
  }
  // Four controls within 6 ms: Reset(5000) reports at 5000, 5002, 5004 and 5006. That makes it a
  // group and not a single change; mirror is left out.
  void Reset(Millis at) {
    ChangedElsewhere(Value("brightness", 0), at);
    ChangedElsewhere(Value("contrast", 32), at + 2);
    ChangedElsewhere(Value("gain", 0), at + 4);
    ChangedElsewhere(Automatic("whitebalance"), at + 6);
  }
};

class FakeKeptCamera final : public KeptCamera {
 public:
  explicit FakeKeptCamera(FakeDevice& device) : m_device(device) {}
  int Descriptor() override { return 7; }
  short PollEvents() override { return 2; }
  bool TakeChanges(std::vector<ObservedChange>& changes) override {
    if (m_device.gone) return false;
    // The swap hands over the whole queue but also moves the caller's old contents into pending.
    // Without the clear below, those would come back as new changes at the next call.
    changes.swap(m_device.pending);
    m_device.pending.clear();
    return true;
  }
  std::optional<LastSetting> Read(const std::string& key) override {
    const auto found = m_device.controls.find(key);
    if (found == m_device.controls.end()) return std::nullopt;
    return found->second;
  }
  // Nothing is added to pending, so the keeper's own writes do not come back to it as reports. A
  // control the device lacks is refused and not counted.
  camera::Status Write(const LastSetting& setting) override {
    if (m_device.controls.count(setting.key) == 0) return camera::StatusNotSupported;
    m_device.controls[setting.key] = setting;
    ++m_device.writes;
    return camera::StatusOk;
  }

 private:
  FakeDevice& m_device;
};

// The two flags decide where the camera shows up: in List when plugged and openable, in
// ListUnopened when plugged but not openable, and in neither when unplugged.
class FakeCameraSource final : public CameraSource {
 public:
  std::vector<CameraInfo> List() override {
    if (!plugged || !openable) return {};
    return {CameraInfo{kNode, kCam, u"Test UVC Camera", false}};
  }
  std::vector<UnopenedCamera> ListUnopened() override {
    if (!plugged || openable) return {};
    return {UnopenedCamera{kNode, camera::StatusAccessDenied}};
  }
  std::unique_ptr<KeptCamera> Open(const CameraInfo&, camera::Status& status) override {
    if (!plugged || !openable) {
      status = camera::StatusAccessDenied;
      return nullptr;
    }
    // Counted only after the refusal above, so opens is the number of handles really given out.
    ++opens;
    status = camera::StatusOk;
    return std::make_unique<FakeKeptCamera>(device);
  }

  FakeDevice device;
  bool plugged = true;
  bool openable = true;
  int opens = 0;
};

class Lines final : public KeeperLog {
 public:
  void Line(const std::string& line) override { lines.push_back(line); }
  // Looks for the text within single lines, so a phrase split over two log lines is not found.
  bool Said(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  std::string All() const {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }
  std::vector<std::string> lines;
};

class KeeperTest : public ::testing::Test {
 protected:
  KeeperTest() {
    seats.activeUsers["seat0"] = kAlice;
    platform::Platform services = env.Services();
    // The keeper and the recorder get services without a clock, so the times the tests pass in are
    // the ones that count. The helpers that touch files directly call env.Services() and keep
    // theirs.
    services.clock = nullptr;
    m_services = services;
    recorder = std::make_unique<profiles::LastSettingsRecorder>(m_services, 600000);
  }

  // Writes the file directly, not through the recorder, as if left by an earlier session. A failed
  // ASSERT here ends only this helper, not the test that called it.
  void SetLastSettings(const std::vector<LastSetting>& settings) {
    ASSERT_TRUE(profiles::UpdateLastSettings(env.Services(), [&](profiles::LastSettings& file) {
      for (const LastSetting& s : settings) file.Set(kCam, s);
    }));
  }
  std::vector<LastSetting> FileSettings() {
    // What the recorder still holds reaches the file only with this flush; without it the read
    // could return older values.
    recorder->Flush();
    const profiles::LastSettings file = profiles::ReadLastSettings(env.Services());
    // A camera the file does not know gives an empty list instead of a null access.
    return file.Camera(kCam) != nullptr ? file.Camera(kCam)->settings : std::vector<LastSetting>{};
  }

  // Keepers made in one test share the source, log, recorder and files, so a test with two users
  // still has just one set of saved settings.
  std::unique_ptr<Keeper> Make(std::uint32_t uid = kAlice) {
    KeeperOptions options;
    options.uid = uid;
    return std::make_unique<Keeper>(m_services, seats, source, *recorder, log, options);
  }

  // What the loop does when the camera's descriptor wakes it and when the
  // deadline comes.
  void Wake(Keeper& keeper, Millis now) {
    keeper.OnCameraReadable(kNode, now);
    while (keeper.NextDeadline() && *keeper.NextDeadline() <= now) keeper.OnTime(now);
  }
  // Jumps from one deadline to the next, even past `now`, until none is left. A keeper that kept
  // setting new deadlines would make this loop endless.
  void Settle(Keeper& keeper, Millis now) {
    keeper.OnCameraReadable(kNode, now);
    while (const std::optional<Millis> due = keeper.NextDeadline()) keeper.OnTime(*due);
  }

  void Notice(Keeper& keeper, profiles::OwnWriteNotice::Phase phase, std::uint64_t id, Millis at,
              const LastSetting& setting, bool ok = true) {
    keeper.OnNotice(1, profiles::OwnWriteNotice{phase, id, static_cast<std::uint64_t>(at), kCam, setting, ok}, at);
  }
  // The window writes `setting` through its own handle.
  void WindowWrites(Keeper& keeper, std::uint64_t id, const LastSetting& setting, Millis at) {
    // The report must lie between Begin and End to count as this program's: a write at 5000 is
    // reported at 5001 and ends at 5002. Both notices reach the keeper at once, while the report
    // waits in the device until the keeper is woken.
    Notice(keeper, profiles::OwnWriteNotice::Phase::Begin, id, at, setting);
    source.device.ChangedElsewhere(setting, at + 1);
    Notice(keeper, profiles::OwnWriteNotice::Phase::End, id, at + 2, setting);
  }

  profiles::test::DiskEnvironment env;
  platform::Platform m_services;
  platform::fake::FakeSeatService seats;
  FakeCameraSource source;
  Lines log;
  std::unique_ptr<profiles::LastSettingsRecorder> recorder;
};

TEST_F(KeeperTest, AtLoginTheLastSettingsAreAppliedToTheSeatUsersCamera) {
  SetLastSettings({Value("brightness", 20), Value("whitebalance", 4000), Value("mirror", 1)});
  auto keeper = Make();
  keeper->Reconcile(1000);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 20));
  // The device starts with white balance automatic, so this also shows a saved manual value
  // replacing automatic mode.
  EXPECT_EQ(source.device.controls["whitebalance"], Value("whitebalance", 4000));
  EXPECT_EQ(source.device.controls["mirror"], Value("mirror", 1));
  // The controls are listed in the order they were saved, not alphabetically.
  EXPECT_TRUE(log.Said("last settings applied: brightness=20, whitebalance=4000, mirror=1")) << log.All();
  // Once: looking again changes nothing.
  const int writes = source.device.writes;
  keeper->Reconcile(2000);
  EXPECT_EQ(source.device.writes, writes);
  EXPECT_EQ(keeper->CameraDescriptors().size(), 1u);
  EXPECT_FALSE(keeper->NextDeadline()) << "nothing pending: the loop sleeps without a timeout";
}

TEST_F(KeeperTest, AutoRestoreOffLeavesThePluggedCameraAsItCame) {
  SetLastSettings({Value("brightness", 20)});
  // Switched off before the first Reconcile, since that call is where the saved 20 would be
  // applied.
  ASSERT_TRUE(profiles::UpdateCameraMemory(env.Services(), [](profiles::CameraMemory& m) { m.SetRestoreOnConnect(false); }));
  auto keeper = Make();
  keeper->Reconcile(1000);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 0));
  EXPECT_TRUE(log.Said("auto-restore is off")) << log.All();
  // It still keeps the camera against resets.
  EXPECT_EQ(keeper->CameraDescriptors().size(), 1u);
}

TEST_F(KeeperTest, WithoutSeatsTheCameraIsWhoeverCanOpenIt) {
  // With no seats there is no seat user to compare with, so even kBob's keeper applies the saved
  // gain of 5 over the default 0.
  seats.hasSeats = false;
  seats.activeUsers.clear();
  SetLastSettings({Value("gain", 5)});
  auto keeper = Make(kBob);
  keeper->Reconcile(1000);
  EXPECT_EQ(source.device.controls["gain"], Value("gain", 5));
}

// Two users: only the seat's user's keeper applies, the other one leaves
// the camera alone; fast user switching applies the new seat user's
// settings.
TEST_F(KeeperTest, TheSeatUsersSettingsApplyAndOthersLeaveTheCameraAlone) {
  SetLastSettings({Value("brightness", 20)});
  auto bobs = Make(kBob);
  bobs->Reconcile(1000);
  EXPECT_EQ(source.opens, 0) << "not even a handle on another user's camera";
  EXPECT_TRUE(log.Said("left alone")) << log.All();
  EXPECT_TRUE(bobs->CameraDescriptors().empty());

  // Bob's session becomes the seat's: his keeper takes the camera.
  seats.activeUsers["seat0"] = kBob;
  bobs->Reconcile(2000);
  EXPECT_EQ(source.opens, 1);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 20));
  EXPECT_EQ(bobs->CameraDescriptors().size(), 1u);

  // Back to Alice: Bob's keeper lets go, and applies again when Bob is back.
  seats.activeUsers["seat0"] = kAlice;
  bobs->Reconcile(3000);
  EXPECT_TRUE(bobs->CameraDescriptors().empty());
  // Set directly, without a report, so the 20 expected below can only come from applying the
  // settings again on return, not from putting back a change.
  source.device.controls["brightness"] = Value("brightness", -7);  // Alice's
  seats.activeUsers["seat0"] = kBob;
  bobs->Reconcile(4000);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 20));
}

// A lingering manager starts the keeper before anyone's session is on the
// seat; then the session comes, and the access list lets the user in a
// moment later.
TEST_F(KeeperTest, ACameraTheUserCannotOpenYetGetsItsSettingsWhenTheUserCan) {
  SetLastSettings({Value("brightness", 20)});
  // Two obstacles at once: no session on the seat and no right to open the node. They are removed
  // one by one, and only after the first is gone does the node count as waiting for access.
  seats.activeUsers.clear();
  source.openable = false;
  auto keeper = Make();
  keeper->Reconcile(1000);
  EXPECT_TRUE(keeper->NodesWaitingForAccess().empty()) << "nobody's session: not this user's camera yet";

  seats.activeUsers["seat0"] = kAlice;
  keeper->Reconcile(2000);
  EXPECT_EQ(keeper->NodesWaitingForAccess(), std::vector<std::string>{kNode});
  EXPECT_TRUE(log.Said("camera /dev/video0: permission denied; waiting until this user may open it")) << log.All();
  keeper->Reconcile(2500);
  // The count covers the whole log, so the second look at 2500 must not have repeated the message.
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                          [](const std::string& l) { return l.find("permission denied") != std::string::npos; }),
            1) << "said once";

  source.openable = true;
  keeper->Reconcile(3000);
  EXPECT_TRUE(keeper->NodesWaitingForAccess().empty());
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 20));
  EXPECT_TRUE(log.Said("last settings applied: brightness=20")) << log.All();
}

// Seen before udev is done with it, a camera's seat is not known: another
// user's keeper must not take it for a camera of no seat.
TEST_F(KeeperTest, ACameraUdevIsStillHandlingIsLookedAtOnceItIsDone) {
  SetLastSettings({Value("brightness", 20)});
  seats.unhandled.insert(kNode);
  auto bobs = Make(kBob);
  bobs->Reconcile(1000);
  EXPECT_EQ(source.opens, 0);
  // While the seat is unknown the keeper must not even log that it leaves the camera alone. Taking
  // it for a camera without a seat would have let Bob's keeper apply the 20.
  EXPECT_TRUE(log.lines.empty()) << log.All();
  seats.unhandled.clear();
  bobs->Reconcile(1100);
  EXPECT_EQ(source.opens, 0) << "Alice's camera";
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 0));
  EXPECT_TRUE(log.Said("left alone")) << log.All();
}

TEST_F(KeeperTest, AResetByAnotherProgramIsPutBack) {
  SetLastSettings({Value("brightness", 20), Value("contrast", 50), Automatic("whitebalance")});
  auto keeper = Make();
  keeper->Reconcile(1000);
  source.device.Reset(5000);
  // Reset leaves white balance automatic, which is also the saved state. This extra manual change
  // makes the check below depend on a real put-back.
  source.device.ChangedElsewhere(Value("whitebalance", 6500), 5008);
  keeper->OnCameraReadable(kNode, 5010);
  // Reading the reports only sets a deadline; the put-back happens when Settle runs it.
  ASSERT_TRUE(keeper->NextDeadline());
  EXPECT_LE(*keeper->NextDeadline(), 5008 + 1000) << "within a second of the reset's last change";
  Settle(*keeper, 5010);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 20));
  EXPECT_EQ(source.device.controls["contrast"], Value("contrast", 50));
  EXPECT_EQ(source.device.controls["whitebalance"], Automatic("whitebalance"));
  EXPECT_EQ(source.device.controls["gain"], Value("gain", 0)) << "never set: left as it is";
  EXPECT_TRUE(log.Said("another program changed brightness, contrast, gain, whitebalance at once; put back "))
      << log.All();
}

TEST_F(KeeperTest, ASingleChangeOfAnotherProgramIsKeptAsTheUsers) {
  SetLastSettings({Value("brightness", 20)});
  auto keeper = Make();
  keeper->Reconcile(1000);
  // Five reports, 30 to 34, but all of one control, so they count as a single change and the last
  // value is kept.
  for (int i = 0; i < 5; ++i) source.device.ChangedElsewhere(Value("brightness", 30 + i), 5000 + 50 * i);
  Settle(*keeper, 5300);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 34));
  EXPECT_EQ(FileSettings(), std::vector<LastSetting>{Value("brightness", 34)});
  EXPECT_TRUE(log.Said("another program set brightness=34, kept as the user's")) << log.All();
  // A reset afterwards goes back to the kept value.
  source.device.Reset(9000);
  Settle(*keeper, 9010);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 34));
}

TEST_F(KeeperTest, TheWindowsChangesAreNeverReverted) {
  SetLastSettings({Value("brightness", 20), Value("contrast", 50)});
  auto keeper = Make();
  keeper->Reconcile(1000);
  // Default, or a profile applied in the window: several controls at once.
  WindowWrites(*keeper, 1, Value("brightness", 0), 5000);
  WindowWrites(*keeper, 2, Value("contrast", 32), 5003);
  WindowWrites(*keeper, 3, Value("gain", 7), 5006);
  Settle(*keeper, 5010);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 0));
  EXPECT_EQ(source.device.controls["contrast"], Value("contrast", 32));
  EXPECT_EQ(source.device.controls["gain"], Value("gain", 7));
  EXPECT_FALSE(log.Said("another program")) << log.All();

  // The window's file is not written yet; a reset now goes back to what the
  // window set, not to the file's older values.
  source.device.controls["gain"] = Value("gain", 0);
  // Two controls are needed here: brightness alone would be kept as the user's choice instead of
  // being put back.
  source.device.ChangedElsewhere(Value("brightness", 99), 6000);
  source.device.ChangedElsewhere(Value("gain", 0), 6002);
  Settle(*keeper, 6010);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 0));
  EXPECT_EQ(source.device.controls["gain"], Value("gain", 7));
  // The second round did not touch contrast, so it must still hold the window's 32 and not the
  // file's 50.
  EXPECT_EQ(source.device.controls["contrast"], Value("contrast", 32));
}

TEST_F(KeeperTest, AControlFoughtOverIsGivenUpAndLoggedUntilTheCameraIsPluggedInAgain) {
  SetLastSettings({Value("brightness", 20), Value("contrast", 50)});
  auto keeper = Make();
  keeper->Reconcile(1000);
  // Six rounds, starting at 5000, 7000 and so on to 15000, each run through all its deadlines
  // before the next is queued, so each meets a keeper that has already decided.
  for (int i = 0; i < 6; ++i) {
    source.device.ChangedElsewhere(Value("brightness", 0), 5000 + 2000 * i);
    source.device.ChangedElsewhere(Value("contrast", 32), 5002 + 2000 * i);
    Settle(*keeper, 5010 + 2000 * i);
  }
  EXPECT_TRUE(log.Said("another program keeps changing brightness; no longer put back until the camera is plugged in again"))
      << log.All();
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 0)) << "left to the other program";
  // Comparing the number of lines catches any new message, whatever its wording.
  const std::size_t said = log.lines.size();
  source.device.ChangedElsewhere(Value("brightness", 0), 18000);
  source.device.ChangedElsewhere(Value("contrast", 32), 18002);
  Settle(*keeper, 18010);
  EXPECT_EQ(log.lines.size(), said) << "given up: said once, not at every reset";

  // Unplugged and plugged in again: kept again.
  source.device.gone = true;
  keeper->OnCameraReadable(kNode, 20000);
  source.plugged = false;
  keeper->Reconcile(20001);
  // A fresh device also clears gone and the pending reports, so the next handle starts on a
  // working camera at its defaults.
  source.device = FakeDevice();
  source.plugged = true;
  keeper->Reconcile(21000);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 20)) << log.All();
  // Applying settings at plug-in does not prove that the giving-up has ended; only another reset
  // that is put back shows it.
  source.device.Reset(25000);
  Settle(*keeper, 25010);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 20));
}

TEST_F(KeeperTest, KeepOffPutsNothingBackAndTakesNothing) {
  SetLastSettings({Value("brightness", 20), Value("contrast", 50)});
  auto keeper = Make();
  keeper->Reconcile(1000);
  // Switched off while the camera is already held and with no Reconcile afterwards, so the keeper
  // has to honour it in its next decision.
  ASSERT_TRUE(profiles::UpdateCameraMemory(env.Services(), [](profiles::CameraMemory& m) { m.SetKeepOn(false); }));
  source.device.Reset(5000);
  Settle(*keeper, 5010);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 0));
  // With keeping on, this single change would be recorded as the user's; the file check below
  // shows that gain was not added.
  source.device.ChangedElsewhere(Value("gain", 9), 8000);
  Settle(*keeper, 8010);
  EXPECT_EQ(FileSettings(), (std::vector<LastSetting>{Value("brightness", 20), Value("contrast", 50)}));
  EXPECT_FALSE(log.Said("another program")) << log.All();
}

TEST_F(KeeperTest, AReplugAppliesTheLastSettingsAgain) {
  SetLastSettings({Value("brightness", 20)});
  auto keeper = Make();
  keeper->Reconcile(1000);
  // The source still lists the camera, so the failing TakeChanges alone has to make the keeper
  // drop its handle.
  source.device.gone = true;
  keeper->OnCameraReadable(kNode, 2000);
  EXPECT_TRUE(keeper->CameraDescriptors().empty());
  source.device = FakeDevice();  // back at its defaults, as a webcam that lost power
  keeper->Reconcile(3000);
  EXPECT_EQ(source.device.controls["brightness"], Value("brightness", 20));
  // One handle from the first Reconcile and one after the replug; the old one must not be reused.
  EXPECT_EQ(source.opens, 2);
}

}  // namespace
}  // namespace keeper
