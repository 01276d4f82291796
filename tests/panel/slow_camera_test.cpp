// Writes to a slow camera: a drag queues at most one pending write per
// property, keeps the order of writes per property and mode, and the last
// position always reaches the camera.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "panel_test_support.h"

namespace panel::test {
namespace {

// A camera's write latency that lasts until the test opens the gate, so a
// test can hold a write inside the camera for as long as it needs.
class GateClock final : public platform::Clock {
 public:
  void Sleep(std::uint32_t /*milliseconds*/) override {
    std::unique_lock lock(m_mutex);
    ++m_entered;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  std::uint64_t NowMilliseconds() const override { return 0; }

  void WaitUntilEntered(int count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_entered >= count; });
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_entered = 0;
  bool m_open = false;
};

constexpr std::string_view kSlowWebcam = R"(device
friendly Slow Cam
display @device:pnp:\\?\usb#vid_1111&pid_2222&mi_00#slow#{c}
latency 50
property VideoProcAmp_Brightness min 0 max 255 default 128 caps manual value 128 mode manual
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 150 mode manual
property CameraControl_Focus min 0 max 250 default 20 caps auto,manual value 30 mode manual
pin output flip mode 0
)";

class CameraWriterTest : public PanelTest {
 protected:
  void TearDown() override {
    gate.Open();
    PanelTest::TearDown();
  }
  GateClock gate;
};

TEST_F(CameraWriterTest, ADragAgainstASlowCameraKeepsOnePendingWriteAndEndsAtTheLastPosition) {
  UseCameras(kSlowWebcam, &gate);
  OpenPanel();
  MoveSlider(Slider(kZoom), 101);
  gate.WaitUntilEntered(1);  // the first write is now inside the camera

  // Every further position returns at once, while the camera is still busy.
  for (int position = 102; position <= 200; ++position) MoveSlider(Slider(kZoom), position);
  EXPECT_EQ(Text(ValueBox(kZoom)), u"200");
  const session::CameraWriter::Counters counters = panel->WriterCounters();
  EXPECT_EQ(counters.posted, 100u);
  EXPECT_EQ(counters.merged, 98u);

  gate.Open();
  const auto& writes = Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].value, 101);
  EXPECT_EQ(writes[1].value, 200);
  EXPECT_EQ(Property(kZoom).value, 200);
}

TEST_F(CameraWriterTest, WritesKeepTheirOrderPerPropertyAndMode) {
  UseCameras(kSlowWebcam, &gate);
  OpenPanel();
  MoveSlider(Slider(kBrightness), 1);
  gate.WaitUntilEntered(1);

  MoveSlider(Slider(kFocus), 40);
  MoveSlider(Slider(kFocus), 41);
  ToggleAndClick(AutoBox(kFocus));  // automatic, at 41
  MoveSlider(Slider(kZoom), 300);
  // A manual write behind the automatic one, as a profile applied next makes.
  panel->Session()->SetValue(kFocus, 45);

  gate.Open();
  struct Expected {
    camera::PropertyInterface interface;
    std::int32_t id;
    std::int32_t value;
    std::int32_t flags;
  } expected[] = {
      {camera::PropertyInterface::VideoProcAmp, camera::VideoProcAmp_Brightness, 1, 2},
      {camera::PropertyInterface::CameraControl, camera::CameraControl_Focus, 41, 2},
      {camera::PropertyInterface::CameraControl, camera::CameraControl_Focus, 41, 1},
      {camera::PropertyInterface::CameraControl, camera::CameraControl_Zoom, 300, 2},
      {camera::PropertyInterface::CameraControl, camera::CameraControl_Focus, 45, 2},
  };
  const auto& writes = Writes();
  ASSERT_EQ(writes.size(), std::size(expected));
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(writes[i].interface, expected[i].interface);
    EXPECT_EQ(writes[i].id, expected[i].id);
    EXPECT_EQ(writes[i].value, expected[i].value);
    EXPECT_EQ(writes[i].flags, expected[i].flags);
  }
}

TEST_F(CameraWriterTest, AReadSeesTheWritesBeforeIt) {
  UseCameras(kSlowWebcam, &gate);
  OpenPanel();
  // The default command switches Focus to automatic and then writes the
  // default in the mode it reads back: automatic only if that read came
  // after the switch.
  std::thread release([this] {
    gate.WaitUntilEntered(1);
    gate.Open();
  });
  Click(Control("butn_Default"));
  release.join();
  EXPECT_EQ(Property(kFocus).mode, camera::CameraControl_Flags_Auto);
  std::vector<std::int32_t> focusFlags;
  for (const SimWrite& write : Writes()) {
    if (write.interface == camera::PropertyInterface::CameraControl &&
        write.id == camera::CameraControl_Focus) {
      focusFlags.push_back(write.flags);
    }
  }
  EXPECT_EQ(focusFlags, (std::vector<std::int32_t>{1, 1}));
}

TEST_F(CameraWriterTest, TheLastPositionReachesTheCameraWhenThePanelGoes) {
  UseCameras(kSlowWebcam, &gate);
  OpenPanel();
  MoveSlider(Slider(kZoom), 101);
  gate.WaitUntilEntered(1);
  MoveSlider(Slider(kZoom), 480);
  ToggleAndClick(Control("chck_Mirror"));

  std::thread release([this] { gate.Open(); });
  panel.reset();  // without Close: destruction still finishes the writes
  release.join();
  const camera::sim::SimDevice& device = sim->State().devices.back();
  EXPECT_EQ(device.FindProperty(camera::PropertyInterface::CameraControl, camera::CameraControl_Zoom)
                ->value,
            480);
  EXPECT_EQ(device.pins[0].mode, 1);
  EXPECT_EQ(sim->Writes().size(), 3u);
}

}  // namespace
}  // namespace panel::test
