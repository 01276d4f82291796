// The session following the camera: another program's changes and the
// driver's flags reach the state the owner shows, and never over a write
// of the owner's own that came after them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "camera/sim/sim_backend.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "session/camera_list.h"
#include "session/camera_session.h"
#include "tests/support/scratch_folder.h"

namespace session {
namespace {

using camera::PropertyInterface;
using camera::VideoProcAmp_Flags_Auto;
using camera::VideoProcAmp_Flags_Manual;

constexpr int kBrightness = 0;
constexpr int kWhite = 6;
constexpr int kZoom = 9;

constexpr std::string_view kCameras = R"(device
friendly Webcam
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#one#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value 10
property VideoProcAmp_WhiteBalance min 2800 max 6500 default 4600 caps auto,manual value 4600 mode auto inactive auto
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 100
pin output flip mode 0
control 0x0098f904 menu default 0 name LED1 Mode
item 0 Off
item 3 Blink
control 0x0098f905 int min 0 max 255 default 100 inactive-unless 0x0098f904:3 name LED1 Frequency

device
friendly Second Webcam
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#two#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value -3
)";

// The owner's thread as a queue the test runs by hand.
class OwnerQueue {
 public:
  std::function<void(std::function<void()>)> Post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
      m_posted.notify_all();
    };
  }
  int RunAll() {
    int ran = 0;
    while (RunOne()) ++ran;
    return ran;
  }
  bool RunOne() {
    std::function<void()> task;
    {
      std::lock_guard lock(m_mutex);
      if (m_tasks.empty()) return false;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
    return true;
  }
  // Waits (within a bound long enough for any machine) until a task is posted.
  bool WaitForTask() {
    std::unique_lock lock(m_mutex);
    return m_posted.wait_for(lock, std::chrono::seconds(20), [&] { return !m_tasks.empty(); });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_posted;
  std::deque<std::function<void()>> m_tasks;
};

class Recorder : public SessionListener {
 public:
  void OnControlChanged(const ControlChange& change) override { changes.push_back(change); }
  void OnStateChanged(const StateChange& change) override { stateChanges.push_back(change); }
  std::vector<StateChange> stateChanges;
  void OnCameraEvent(CameraEvent event) override { events.push_back(event); }
  std::vector<ControlChange> changes;
  std::vector<CameraEvent> events;
};

class SessionEvents : public testing::Test {
 protected:
  SessionEvents() {
    m_fake.folders.SetAppDataFolder(platform::Utf8ToUtf16(m_appData.Path().string()));
    m_fake.folders.SetDiskBacked(true);
    camera::sim::SimDescription devices;
    std::string error;
    EXPECT_TRUE(camera::sim::ParseSimDescription(kCameras, devices, &error)) << error;
    m_sim = std::make_unique<camera::sim::SimCameraBackend>(std::move(devices), nullptr, "");
    SessionEnvironment environment;
    environment.services = m_fake.Services();
    environment.backend = m_sim.get();
    environment.post = m_owner.Post();
    environment.runPosted = [this] { return m_owner.RunAll(); };
    environment.settleMilliseconds = 0;
    environment.watchDevices = false;
    m_session = std::make_unique<CameraSession>(std::move(environment));
    m_session->AddListener(&m_recorder);
    m_sim->Start();
    m_cameras = ListCameras(*m_sim);
    EXPECT_EQ(m_cameras.size(), 2U);
    EXPECT_TRUE(m_session->Open(m_cameras.at(0)));
    // Brightness, white balance's value and mode, zoom, the mirror and the
    // two other controls.
    EXPECT_TRUE(SettleUntil([&] { return m_recorder.changes.size() >= 7; }));
  }
  ~SessionEvents() override {
    m_session.reset();
    m_sim->Stop();
  }

  // Another program changes the first camera.
  template <typename Change>
  void OtherProgram(Change change) {
    camera::sim::SimDevice now = m_sim->State().devices[0];
    change(now);
    ASSERT_TRUE(m_sim->ChangeAsOtherProgram(0, now));
  }
  camera::sim::SimProperty& Of(camera::sim::SimDevice& device, PropertyInterface interface,
                               std::int32_t id) {
    return *device.FindProperty(interface, id);
  }
  // Runs what the events' thread posts until `done` holds, within a bound
  // long enough for any machine.
  template <typename Done>
  bool SettleUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      m_session->Settle();
      if (done()) return true;
      m_owner.WaitForTask();
    }
    return false;
  }
  const RowReading& Row(int row) { return m_session->State().rows[static_cast<std::size_t>(row)]; }

  test_support::ScratchFolder m_appData;
  platform::fake::FakePlatform m_fake;
  std::unique_ptr<camera::sim::SimCameraBackend> m_sim;
  OwnerQueue m_owner;
  Recorder m_recorder;
  std::unique_ptr<CameraSession> m_session;
  std::vector<CameraEntry> m_cameras;
};

TEST_F(SessionEvents, AnotherProgramsChangesAndTheInactiveFlagReachTheState) {
  // The first events carry the flags a reading cannot: white balance is
  // automatic, so its value is inactive.
  EXPECT_TRUE(Row(kWhite).IsInactive());
  EXPECT_FALSE(Row(kBrightness).IsInactive());
  m_recorder.changes.clear();

  OtherProgram([&](camera::sim::SimDevice& now) {
    Of(now, PropertyInterface::VideoProcAmp, camera::VideoProcAmp_Brightness).value = 40;
    Of(now, PropertyInterface::VideoProcAmp, camera::VideoProcAmp_WhiteBalance).mode =
        VideoProcAmp_Flags_Manual;
    Of(now, PropertyInterface::CameraControl, camera::CameraControl_Zoom).grabbed = true;
    now.pins[0].mode = camera::VideoControlFlag_FlipHorizontal;
  });
  // The mirror is told last.
  ASSERT_TRUE(SettleUntil([&] { return m_session->State().mirror.on; }));
  EXPECT_EQ(Row(kBrightness).value, 40);
  EXPECT_EQ(Row(kWhite).mode, VideoProcAmp_Flags_Manual);
  EXPECT_FALSE(Row(kWhite).IsInactive());
  EXPECT_TRUE(Row(kZoom).ValueHeld());
  EXPECT_TRUE(m_session->State().mirror.on);
  ASSERT_FALSE(m_recorder.changes.empty());
  EXPECT_EQ(m_recorder.changes.front().row, kBrightness);
  EXPECT_TRUE(m_recorder.changes.front().taken);
  EXPECT_EQ(m_recorder.changes.back().mirror, true);

  // A reading (Default's, a profile's) keeps the flags it cannot see.
  m_session->RefreshReading();
  m_session->Settle();
  EXPECT_TRUE(Row(kZoom).ValueHeld());
}

TEST_F(SessionEvents, TheCamerasOtherControlsFollowToo) {
  constexpr std::uint32_t kLedMode = 0x0098f904;
  constexpr std::uint32_t kFrequency = 0x0098f905;
  const auto extra = [&](std::uint32_t id) {
    const camera::ExtraControlInfo* found = m_session->State().FindExtra(id);
    return found != nullptr ? *found : camera::ExtraControlInfo{};
  };
  EXPECT_TRUE(extra(kFrequency).inactive);
  OtherProgram([&](camera::sim::SimDevice& now) {
    now.FindControl(kLedMode)->value = 3;
    now.FindControl(kFrequency)->value = 40;
  });
  ASSERT_TRUE(SettleUntil([&] { return extra(kFrequency).value == 40; }));
  EXPECT_EQ(extra(kLedMode).value, 3);
  EXPECT_FALSE(extra(kFrequency).inactive);
}

TEST_F(SessionEvents, AChangeOverTakenByTheOwnersOwnWriteIsNotShown) {
  // The other program's change is on its way when the owner writes: the
  // owner's write came later, so the camera has the owner's value.
  OtherProgram([&](camera::sim::SimDevice& now) {
    Of(now, PropertyInterface::VideoProcAmp, camera::VideoProcAmp_Brightness).value = 20;
  });
  ASSERT_TRUE(m_owner.WaitForTask());
  m_session->SetValue(kBrightness, 30);
  m_recorder.changes.clear();
  ASSERT_TRUE(SettleUntil([&] { return !m_recorder.changes.empty(); }));
  EXPECT_EQ(Row(kBrightness).value, 30);
  EXPECT_EQ(m_sim->State().devices[0].FindProperty(PropertyInterface::VideoProcAmp,
                                                   camera::VideoProcAmp_Brightness)->value,
            30);
  ASSERT_FALSE(m_recorder.changes.empty());
  EXPECT_FALSE(m_recorder.changes.back().taken);

  // The same when the owner changes the row after the event was noted but
  // before it is shown.
  OtherProgram([&](camera::sim::SimDevice& now) {
    Of(now, PropertyInterface::VideoProcAmp, camera::VideoProcAmp_Brightness).value = -20;
  });
  ASSERT_TRUE(m_owner.WaitForTask());
  m_recorder.changes.clear();
  ASSERT_TRUE(m_owner.RunOne());  // noted: on its way to the writer
  m_session->SetValue(kBrightness, 35);
  ASSERT_TRUE(SettleUntil([&] { return !m_recorder.changes.empty(); }));
  EXPECT_FALSE(m_recorder.changes.back().taken);
  EXPECT_EQ(Row(kBrightness).value, 35);
}

TEST_F(SessionEvents, ACameraLeftOrUnpluggedTellsNoMore) {
  m_recorder.changes.clear();
  m_session->ChooseCamera(m_cameras.at(1).deviceId);
  // The second camera's first event: its brightness.
  ASSERT_TRUE(SettleUntil([&] { return !m_recorder.changes.empty(); }));
  ASSERT_EQ(m_session->DeviceId(), m_cameras.at(1).deviceId);
  EXPECT_EQ(Row(kBrightness).value, -3);
  EXPECT_FALSE(Row(kWhite).IsInactive()) << "the first camera's flags are gone with it";

  // The camera left behind changes, then the one shown: only the latter is told.
  m_recorder.changes.clear();
  const auto brightness = [&](std::size_t device, std::int32_t value) {
    camera::sim::SimDevice now = m_sim->State().devices[device];
    now.FindProperty(PropertyInterface::VideoProcAmp, camera::VideoProcAmp_Brightness)->value = value;
    ASSERT_TRUE(m_sim->ChangeAsOtherProgram(device, now));
  };
  brightness(0, 50);
  brightness(1, 7);
  ASSERT_TRUE(SettleUntil([&] { return Row(kBrightness).value == 7; }));
  EXPECT_EQ(m_recorder.changes.size(), 1U);

  // Unplugged, with nothing watching the devices: the events' thread tells.
  m_sim->Unplug(1);
  ASSERT_TRUE(SettleUntil([&] { return m_session->IsDisconnected(); }));
  EXPECT_EQ(m_recorder.events.back(), CameraEvent::Disconnected);
}

// The camera goes in the middle of a drag: the drag's last write never
// reaches it, and the row shows again what the camera has, as the camera
// itself does (the panel's knob and value box show the row).
TEST_F(SessionEvents, AWriteThatNeverReachedTheCameraThatWentLeavesTheRowAtTheCamerasValue) {
  m_session->SetValue(kBrightness, 20);
  m_session->Settle();
  ASSERT_EQ(m_sim->State().devices[0].FindProperty(PropertyInterface::VideoProcAmp,
                                                   camera::VideoProcAmp_Brightness)->value, 20);
  m_sim->Unplug(0);
  m_recorder.stateChanges.clear();
  m_session->SetValue(kBrightness, 30);
  EXPECT_EQ(Row(kBrightness).value, 30) << "shown at once, before the camera has it";
  ASSERT_TRUE(SettleUntil([&] { return Row(kBrightness).value == 20; }));
  EXPECT_EQ(Row(kBrightness).mode, VideoProcAmp_Flags_Manual);
  ASSERT_FALSE(m_recorder.stateChanges.empty());
  EXPECT_TRUE(m_recorder.stateChanges.back().rows.test(kBrightness)) << "and the owner is told";
}

TEST_F(SessionEvents, AValueTheCameraRefusesStaysShownWhileTheCameraIsThere) {
  // Zoom 600 is beyond its range: the camera keeps 100, the row what was asked.
  m_session->SetValue(kZoom, 600);
  m_session->Settle();
  EXPECT_EQ(Row(kZoom).value, 600);
}

}  // namespace
}  // namespace session
