// Control events of the V4L2 backend against the scripted driver, and of
// the simulated cameras, and their delivery by the watcher's thread.
#include "camera/control_events.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "camera/control_event_watcher.h"
#include "camera/sim/sim_backend.h"
#include "camera/v4l2/fake_v4l2_driver.h"
#include "camera/v4l2/v4l2_backend.h"
#include "tests/support/first_camera.h"
#include "tests/support/scratch_folder.h"

namespace camera {
namespace {

using v4l2::fake::FakeControl;
using v4l2::fake::FakeControlType;
using v4l2::fake::FakeNode;
using v4l2::fake::FakeV4l2Driver;
using v4l2::fake::PartneredControl;
using v4l2::fake::TypedControl;
namespace cid = v4l2::fake::cid;
namespace exposure = v4l2::fake::exposure;
using test_support::BindFirstCamera;

constexpr std::int32_t kAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kManual = VideoProcAmp_Flags_Manual;

// What an event says, in a form a failing comparison prints.
struct Seen {
  ControlTarget target;
  std::int32_t property;
  std::uint32_t changes;
  std::int64_t value;
  std::uint32_t flags;
  bool initial;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{target " << static_cast<int>(seen.target) << ", property " << seen.property
               << ", changes " << seen.changes << ", value " << seen.value << ", flags "
               << seen.flags << (seen.initial ? ", initial}" : "}");
  }
};

constexpr auto kValue = ControlTarget::PropertyValue;
constexpr auto kMode = ControlTarget::PropertyMode;
constexpr std::uint32_t kChValue = ControlChange_Value;
constexpr std::uint32_t kChFlags = ControlChange_Flags;

std::vector<Seen> Drain(IControlEvents& events) {
  std::vector<Seen> seen;
  ControlEvent event;
  while (events.Next(event) == StatusOk) {
    seen.push_back({event.target, event.property, event.changes, event.value, event.flags,
                    event.initial});
  }
  return seen;
}

// A webcam with automatic white balance and exposure on: their values
// inactive, as uvcvideo reports them.
class V4l2Events : public testing::Test {
 protected:
  V4l2Events() {
    FakeNode node;
    node.name = "video0";
    node.card = "Webcam";
    node.busInfo = "usb-0000:00:14.0-4";
    node.controls = {
        TypedControl(cid::Brightness, FakeControlType::Integer, -64, 64, 10),
        TypedControl(cid::AutoWhiteBalance, FakeControlType::Boolean, 0, 1, 1),
        PartneredControl(TypedControl(cid::WhiteBalanceTemperature, FakeControlType::Integer, 2800, 6500, 4600),
                cid::AutoWhiteBalance, 0),
        TypedControl(cid::ExposureAuto, FakeControlType::Menu, 0, 3, exposure::AperturePriority),
        PartneredControl(TypedControl(cid::ExposureAbsolute, FakeControlType::Integer, 3, 2047, 250),
                cid::ExposureAuto, exposure::Manual),
        TypedControl(cid::HFlip, FakeControlType::Boolean, 0, 1, 0),
        TypedControl(cid::PowerLineFrequency, FakeControlType::Menu, 0, 2, 1),
    };
    node.Control(cid::ExposureAuto)->menuEntries = {exposure::Manual, exposure::AperturePriority};
    node.Control(cid::PowerLineFrequency)->menuEntries = {0, 1, 2};
    m_driver->AddNode(node);
    m_backend.Start();
  }

  RefPtr<IBaseFilter> Bind() { return test_support::BindFirstCamera(m_backend); }

  // Subscribed to brightness, white balance, exposure and the mirror, with
  // their first events taken.
  RefPtr<IControlEvents> Subscribed(IBaseFilter& filter) {
    RefPtr<IControlEvents> events = filter.QueryControlEvents();
    EXPECT_TRUE(events);
    if (!events) return events;
    EXPECT_EQ(events->SubscribeProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness),
              StatusOk);
    EXPECT_EQ(
        events->SubscribeProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_WhiteBalance),
        StatusOk);
    EXPECT_EQ(
        events->SubscribeProperty(PropertyInterface::CameraControl, CameraControl_Exposure),
        StatusOk);
    EXPECT_EQ(events->SubscribeMirror(), StatusOk);
    Drain(*events);
    return events;
  }

  std::shared_ptr<FakeV4l2Driver> m_driver = std::make_shared<FakeV4l2Driver>();
  v4l2::V4l2CameraBackend m_backend{m_driver};
};

TEST_F(V4l2Events, TheFirstEventsGiveEachControlsStateWithItsFlags) {
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IControlEvents> events = filter->QueryControlEvents();
  ASSERT_TRUE(events);
  EXPECT_EQ(events, filter->QueryControlEvents());
  EXPECT_EQ(events->SubscribeProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_WhiteBalance),
            StatusOk);
  EXPECT_EQ(events->SubscribeProperty(PropertyInterface::CameraControl, CameraControl_Exposure),
            StatusOk);
  EXPECT_EQ(events->SubscribeMirror(), StatusOk);
  EXPECT_EQ(events->SubscribeControl(cid::PowerLineFrequency), StatusOk);
  const std::uint32_t both = kChValue | kChFlags;
  EXPECT_EQ(Drain(*events),
            (std::vector<Seen>{
                // A mode before its value, so that the value's flags are read in its light.
                {kMode, VideoProcAmp_WhiteBalance, both, kAuto, 0, true},
                {kValue, VideoProcAmp_WhiteBalance, both, 4600, ControlFlag_Inactive, true},
                // Aperture priority is the automatic mode, whatever the menu's index.
                {kMode, CameraControl_Exposure, both, kAuto, 0, true},
                {kValue, CameraControl_Exposure, both, 250, ControlFlag_Inactive, true},
                {ControlTarget::Mirror, 0, both, 0, 0, true},
                {ControlTarget::Control, 0, both, 1, 0, true},
            }));
  // Subscribing again sends nothing; a control the camera lacks is refused.
  EXPECT_EQ(events->SubscribeProperty(PropertyInterface::CameraControl, CameraControl_Exposure),
            StatusOk);
  EXPECT_EQ(events->SubscribeProperty(PropertyInterface::CameraControl, CameraControl_Zoom),
            StatusNotSupported);
  EXPECT_EQ(events->SubscribeProperty(PropertyInterface::CameraControl, CameraControl_Roll),
            StatusNotSupported);
  EXPECT_EQ(events->SubscribeControl(cid::Gamma), StatusNotSupported);
  ControlEvent event;
  EXPECT_EQ(events->Next(event), StatusFalse);
  // The node's own descriptor, woken for priority data only.
  EXPECT_EQ(m_driver->OpenDescriptorsOf("video0"), std::vector<int>{events->Descriptor()});
  EXPECT_EQ(events->PollEvents(), POLLPRI);
}

TEST_F(V4l2Events, AnotherHandlesWritesArriveAndOwnWritesOnlyTheirFlags) {
  RefPtr<IBaseFilter> window = Bind();
  RefPtr<IBaseFilter> other = Bind();  // another program's handle on the same node
  RefPtr<IControlEvents> windowEvents = Subscribed(*window);
  RefPtr<IControlEvents> otherEvents = Subscribed(*other);

  // The other program makes exposure manual and sets a time.
  ASSERT_EQ(other->QueryCameraControl()->Set(CameraControl_Exposure, 600, kManual), StatusOk);
  EXPECT_EQ(Drain(*windowEvents),
            (std::vector<Seen>{
                {kMode, CameraControl_Exposure, kChValue, kManual, 0, false},
                {kValue, CameraControl_Exposure, kChFlags | kChValue, 600, 0, false},
            }));
  // The writer hears only of the flag its mode change cleared, at the time
  // before its value was written.
  EXPECT_EQ(Drain(*otherEvents),
            (std::vector<Seen>{{kValue, CameraControl_Exposure, kChFlags, 250, 0, false}}));

  // The window's own write of the same value changes nothing anywhere.
  ASSERT_EQ(window->QueryCameraControl()->Set(CameraControl_Exposure, 600, kManual), StatusOk);
  EXPECT_TRUE(Drain(*windowEvents).empty());
  EXPECT_TRUE(Drain(*otherEvents).empty());

  // The mirror, and automatic exposure switched on again by the window.
  std::int32_t caps = 0;
  RefPtr<IEnumPins> pins;
  ASSERT_EQ(window->EnumPins(pins), StatusOk);
  RefPtr<IPin> pin;
  ASSERT_EQ(pins->Next(pin), StatusOk);
  ASSERT_EQ(window->QueryVideoControl()->GetCaps(pin.Get(), caps), StatusOk);
  ASSERT_EQ(window->QueryVideoControl()->SetMode(pin.Get(), VideoControlFlag_FlipHorizontal),
            StatusOk);
  ASSERT_EQ(window->QueryCameraControl()->Set(CameraControl_Exposure, 0, kAuto), StatusOk);
  EXPECT_EQ(Drain(*otherEvents),
            (std::vector<Seen>{
                {ControlTarget::Mirror, 0, kChValue, 1, 0, false},
                {kMode, CameraControl_Exposure, kChValue, kAuto, 0, false},
                {kValue, CameraControl_Exposure, kChFlags, 600, ControlFlag_Inactive, false},
            }));
  EXPECT_EQ(Drain(*windowEvents),
            (std::vector<Seen>{
                {kValue, CameraControl_Exposure, kChFlags, 600, ControlFlag_Inactive, false}}));
}

TEST_F(V4l2Events, DriverChangesMergePerControlAndCarryGrabsAndRanges) {
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IControlEvents> events = Subscribed(*filter);

  // Three changes of one control before the reader wakes are one event,
  // with the last value, placed after the changes that came between.
  m_driver->ChangeControl("video0", cid::Brightness, 20);
  m_driver->ChangeControl("video0", cid::AutoWhiteBalance, 0);
  m_driver->ChangeControl("video0", cid::Brightness, 30);
  m_driver->ChangeControl("video0", cid::Brightness, 1000);  // clamped as a write is
  EXPECT_EQ(Drain(*events),
            (std::vector<Seen>{
                {kMode, VideoProcAmp_WhiteBalance, kChValue, kManual, 0, false},
                {kValue, VideoProcAmp_WhiteBalance, kChFlags, 4600, 0, false},
                {kValue, VideoProcAmp_Brightness, kChValue, 64, 0, false},
            }));

  // A stream elsewhere grabs brightness: writes are refused while it holds it.
  m_driver->SetGrabbed("video0", cid::Brightness, true);
  EXPECT_EQ(Drain(*events), (std::vector<Seen>{{kValue, VideoProcAmp_Brightness, kChFlags, 64,
                                                ControlFlag_Grabbed, false}}));
  EXPECT_EQ(filter->QueryVideoProcAmp()->Set(VideoProcAmp_Brightness, 0, kManual), StatusBusy);
  m_driver->SetGrabbed("video0", cid::Brightness, false);
  Drain(*events);

  m_driver->ChangeRange("video0", cid::Brightness, -10, 10, 2, 0);
  ControlEvent event;
  ASSERT_EQ(events->Next(event), StatusOk);
  EXPECT_EQ(event.changes, ControlChange_Range | ControlChange_Value);
  EXPECT_EQ(event.value, 10);
  EXPECT_EQ(std::vector<std::int32_t>({event.minimum, event.maximum, event.step,
                                       event.defaultValue}),
            std::vector<std::int32_t>({-10, 10, 2, 0}));
  EXPECT_GT(event.monotonicNs, 0);
  EXPECT_EQ(events->Next(event), StatusFalse);
}

TEST_F(V4l2Events, InShutterPriorityTheExposureTimeIsNotInactive) {
  // uvcvideo marks the time inactive in every mode but manual; in shutter
  // priority the time is the user's, and a write of it makes the camera manual.
  FakeControl& mode = *m_driver->Node("video0")->Control(cid::ExposureAuto);
  mode.menuEntries = {exposure::Manual, exposure::ShutterPriority, exposure::AperturePriority};
  mode.value = exposure::ShutterPriority;
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IControlEvents> events = filter->QueryControlEvents();
  ASSERT_EQ(events->SubscribeProperty(PropertyInterface::CameraControl, CameraControl_Exposure), StatusOk);
  const std::uint32_t both = kChValue | kChFlags;
  EXPECT_EQ(Drain(*events), (std::vector<Seen>{
                                {kMode, CameraControl_Exposure, both, kManual, 0, true},
                                {kValue, CameraControl_Exposure, both, 250, 0, true},
                            }));
  // Manual, then shutter priority again, by another program: the driver's
  // flag comes and goes, the event's stays clear.
  m_driver->ChangeControl("video0", cid::ExposureAuto, exposure::Manual);
  m_driver->ChangeControl("video0", cid::ExposureAuto, exposure::ShutterPriority);
  EXPECT_EQ(Drain(*events), (std::vector<Seen>{
                                {kMode, CameraControl_Exposure, kChValue, kManual, 0, false},
                                {kValue, CameraControl_Exposure, kChFlags, 250, 0, false},
                            }));
  m_driver->ChangeControl("video0", cid::ExposureAuto, exposure::AperturePriority);
  EXPECT_EQ(Drain(*events), (std::vector<Seen>{
                                {kMode, CameraControl_Exposure, kChValue, kAuto, 0, false},
                            }));
}

TEST_F(V4l2Events, AnUnpluggedCameraIsGoneAndADriverWithoutEventsHasNone) {
  RefPtr<IBaseFilter> filter = Bind();
  RefPtr<IControlEvents> events = Subscribed(*filter);
  m_driver->Unplug("video0");
  ControlEvent event;
  EXPECT_EQ(events->Next(event), StatusDeviceGone);
  EXPECT_EQ(events->SubscribeControl(cid::PowerLineFrequency), StatusDeviceGone);

  FakeNode old;
  old.name = "video1";
  old.card = "Old";
  old.busInfo = "usb-1";
  old.hasEvents = false;
  old.controls = {TypedControl(cid::Brightness, FakeControlType::Integer, 0, 255, 128)};
  m_driver->AddNode(old);
  RefPtr<IBaseFilter> oldFilter = Bind();
  EXPECT_EQ(oldFilter->QueryControlEvents()->SubscribeProperty(PropertyInterface::VideoProcAmp,
                                                               VideoProcAmp_Brightness),
            StatusNotSupported);
}

constexpr std::string_view kSimWebcam = R"(device
friendly Webcam
display @device:pnp:\\?\usb#webcam#{c}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value 10
property VideoProcAmp_WhiteBalance min 2800 max 6500 default 4600 caps auto,manual value 4600 mode auto inactive auto
property CameraControl_Zoom min 100 max 500 default 100 caps manual grabbed yes
pin output flip mode 0
)";

sim::SimDescription ParseSim(std::string_view text) {
  sim::SimDescription description;
  std::string error;
  EXPECT_TRUE(sim::ParseSimDescription(text, description, &error)) << error;
  return description;
}

RefPtr<IControlEvents> SubscribedSim(IBaseFilter& filter) {
  RefPtr<IControlEvents> events = filter.QueryControlEvents();
  EXPECT_TRUE(events);
  if (!events) return events;
  for (const std::int32_t property : {VideoProcAmp_Brightness, VideoProcAmp_WhiteBalance}) {
    EXPECT_EQ(events->SubscribeProperty(PropertyInterface::VideoProcAmp, property), StatusOk);
  }
  EXPECT_EQ(events->SubscribeProperty(PropertyInterface::CameraControl, CameraControl_Zoom),
            StatusOk);
  EXPECT_EQ(events->SubscribeMirror(), StatusOk);
  return events;
}

// The events a watcher's thread hands over, for a test to wait on.
class Collected {
 public:
  ControlEventWatcher::EventHandler Handler() {
    return [this](const ControlEvent& event) {
      std::lock_guard lock(m_mutex);
      m_seen.push_back({event.target, event.property, event.changes, event.value, event.flags,
                        event.initial});
      m_changed.notify_all();
    };
  }
  ControlEventWatcher::GoneHandler Gone() {
    return [this] {
      std::lock_guard lock(m_mutex);
      m_gone = true;
      m_changed.notify_all();
    };
  }
  // The events seen once there are `count` (or all there are after a
  // bound long enough for any machine).
  std::vector<Seen> Wait(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_seen.size() >= count; });
    return std::exchange(m_seen, {});
  }
  bool WaitGone() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_gone; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Seen> m_seen;
  bool m_gone = false;
};

TEST(SimEvents, HandlesHearOfEachOthersWritesAndEveryoneOfFlags) {
  sim::SimCameraBackend backend(ParseSim(kSimWebcam), nullptr, "");
  backend.Start();
  RefPtr<IBaseFilter> window = BindFirstCamera(backend);
  RefPtr<IBaseFilter> other = BindFirstCamera(backend);
  RefPtr<IControlEvents> windowEvents = SubscribedSim(*window);
  RefPtr<IControlEvents> otherEvents = SubscribedSim(*other);
  const std::uint32_t both = kChValue | kChFlags;
  EXPECT_EQ(Drain(*windowEvents),
            (std::vector<Seen>{
                {kValue, VideoProcAmp_Brightness, both, 10, 0, true},
                {kValue, VideoProcAmp_WhiteBalance, both, 4600, ControlFlag_Inactive, true},
                {kMode, VideoProcAmp_WhiteBalance, both, kAuto, 0, true},
                {kValue, CameraControl_Zoom, both, 100, ControlFlag_Grabbed, true},
                {ControlTarget::Mirror, 0, both, 0, 0, true},
            }));
  Drain(*otherEvents);

  // White balance made manual by the other handle: the window hears of the
  // mode and the value, the writer only of the flag it cleared.
  ASSERT_EQ(other->QueryVideoProcAmp()->Set(VideoProcAmp_WhiteBalance, 5000, kManual), StatusOk);
  EXPECT_EQ(Drain(*windowEvents),
            (std::vector<Seen>{
                {kMode, VideoProcAmp_WhiteBalance, kChValue, kManual, 0, false},
                {kValue, VideoProcAmp_WhiteBalance, both, 5000, 0, false},
            }));
  EXPECT_EQ(Drain(*otherEvents),
            (std::vector<Seen>{{kValue, VideoProcAmp_WhiteBalance, kChFlags, 5000, 0, false}}));

  // A grabbed control refuses writes; the mirror is heard of like a value.
  EXPECT_EQ(window->QueryCameraControl()->Set(CameraControl_Zoom, 200, kManual), StatusBusy);
  RefPtr<IEnumPins> pins;
  ASSERT_EQ(window->EnumPins(pins), StatusOk);
  RefPtr<IPin> pin;
  ASSERT_EQ(pins->Next(pin), StatusOk);
  ASSERT_EQ(window->QueryVideoControl()->SetMode(pin.Get(), VideoControlFlag_FlipHorizontal),
            StatusOk);
  EXPECT_TRUE(Drain(*windowEvents).empty());
  EXPECT_EQ(Drain(*otherEvents),
            (std::vector<Seen>{{ControlTarget::Mirror, 0, kChValue, 1, 0, false}}));

  // Another program's change reaches every handle and is no write of ours.
  sim::SimDevice changed = backend.State().devices[0];
  changed.FindProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness)->value = -5;
  changed.FindProperty(PropertyInterface::CameraControl, CameraControl_Zoom)->grabbed = false;
  backend.ClearWrites();
  ASSERT_TRUE(backend.ChangeAsOtherProgram(0, changed));
  const std::vector<Seen> told{
      {kValue, VideoProcAmp_Brightness, kChValue, -5, 0, false},
      {kValue, CameraControl_Zoom, kChFlags, 100, 0, false},
  };
  EXPECT_EQ(Drain(*windowEvents), told);
  EXPECT_EQ(Drain(*otherEvents), told);
  EXPECT_TRUE(backend.Writes().empty());
}

TEST(SimEvents, TheDescriptionFileChangesWhatItChangedAndTheWatcherDeliversIt) {
  test_support::ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "cameras.txt";
  const auto write = [&](std::string_view text) {
    std::ofstream(folder.Path() / "cameras.new") << text;
    std::filesystem::rename(folder.Path() / "cameras.new", path);
  };
  write(kSimWebcam);
  sim::SimCameraBackend backend(ParseSim(kSimWebcam), nullptr, "", path.string());
  backend.Start();
  RefPtr<IBaseFilter> filter = BindFirstCamera(backend);
  RefPtr<IControlEvents> events = SubscribedSim(*filter);
  Collected collected;
  std::unique_ptr<ControlEventWatcher> watcher =
      ControlEventWatcher::Start(events, collected.Handler(), collected.Gone());
  ASSERT_TRUE(watcher);
  EXPECT_EQ(collected.Wait(5).size(), 5U);  // the first events, pending before it started

  // The program moves brightness; the file then changes white balance only,
  // and brightness keeps the program's value.
  ASSERT_EQ(filter->QueryVideoProcAmp()->Set(VideoProcAmp_Brightness, 30, kManual), StatusOk);
  std::string changed(kSimWebcam);
  changed.replace(changed.find("value 4600 mode auto"), 20, "value 3000 mode manual");
  write("not a statement\n");  // a broken file changes nothing
  write(changed);
  EXPECT_EQ(collected.Wait(2),
            (std::vector<Seen>{
                {kMode, VideoProcAmp_WhiteBalance, kChValue, kManual, 0, false},
                {kValue, VideoProcAmp_WhiteBalance, kChValue | kChFlags, 3000, 0, false},
            }));
  const sim::SimDevice& state = backend.State().devices[0];
  EXPECT_EQ(state.FindProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness)->value, 30);

  // Unplugged in the file: the watcher says the camera is gone.
  changed.replace(changed.find("friendly Webcam"), 15, "friendly Webcam\nunplugged");
  write(changed);
  EXPECT_TRUE(collected.WaitGone());
  watcher.reset();
}

TEST(SimEvents, AStateFileThatIsTheDescriptionFileIsNoOtherProgram) {
  // As the command line's tests run it: the state written after each write
  // is the description read at the next start. Its own writes coming back
  // through the file must not undo later ones.
  test_support::ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "cameras.txt";
  std::ofstream(path) << kSimWebcam;
  sim::SimCameraBackend backend(ParseSim(kSimWebcam), nullptr, path.string(), path.string());
  backend.Start();
  RefPtr<IBaseFilter> filter = BindFirstCamera(backend);
  RefPtr<IControlEvents> events = SubscribedSim(*filter);
  Collected collected;
  std::unique_ptr<ControlEventWatcher> watcher =
      ControlEventWatcher::Start(events, collected.Handler(), collected.Gone());
  ASSERT_TRUE(watcher);
  collected.Wait(5);
  for (const std::int32_t value : {20, 30, 40}) {
    ASSERT_EQ(filter->QueryVideoProcAmp()->Set(VideoProcAmp_Brightness, value, kManual), StatusOk);
  }
  // Then another program changes white balance in the file as it is now.
  std::stringstream read;
  read << std::ifstream(path).rdbuf();
  std::string text = read.str();
  const std::size_t white = text.find("VideoProcAmp_WhiteBalance");
  ASSERT_NE(white, std::string::npos);
  const std::size_t value = text.find("value 4600", white);
  ASSERT_NE(value, std::string::npos);
  text.replace(value, 10, "value 4700");
  std::ofstream(folder.Path() / "cameras.new") << text;
  std::filesystem::rename(folder.Path() / "cameras.new", path);
  const std::vector<Seen> seen = collected.Wait(1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().property, VideoProcAmp_WhiteBalance);
  EXPECT_EQ(seen.back().value, 4700);
  for (const Seen& event : seen) EXPECT_NE(event.property, VideoProcAmp_Brightness);
  EXPECT_EQ(backend.State().devices[0].FindProperty(PropertyInterface::VideoProcAmp,
                                                    VideoProcAmp_Brightness)->value,
            40);
  watcher.reset();
}

TEST(SimEvents, OtherControlsAreHeardOfByTheirIdsAndTheirDependentsFlags) {
  constexpr std::string_view kLeds = R"(device
friendly Webcam
control 0x0098f904 menu default 0 name LED1 Mode
item 0 Off
item 3 Blink
control 0x0098f905 int min 0 max 255 default 100 inactive-unless 0x0098f904:3 name LED1 Frequency
)";
  constexpr std::uint32_t kLedMode = 0x0098f904;
  constexpr std::uint32_t kFrequency = 0x0098f905;
  sim::SimCameraBackend backend(ParseSim(kLeds), nullptr, "");
  backend.Start();
  RefPtr<IBaseFilter> window = BindFirstCamera(backend);
  RefPtr<IBaseFilter> other = BindFirstCamera(backend);
  RefPtr<IControlEvents> events = window->QueryControlEvents();
  ASSERT_EQ(events->SubscribeControl(kFrequency), StatusOk);
  ASSERT_EQ(events->SubscribeControl(kLedMode), StatusOk);
  EXPECT_EQ(events->SubscribeControl(0x0098f906), StatusNotSupported);
  ControlEvent event;
  ASSERT_EQ(events->Next(event), StatusOk);
  EXPECT_EQ(event.controlId, kFrequency);
  EXPECT_EQ(event.flags, ControlFlag_Inactive);
  EXPECT_EQ(std::vector<std::int32_t>({event.minimum, event.maximum, event.defaultValue}),
            std::vector<std::int32_t>({0, 255, 100}));
  ASSERT_EQ(events->Next(event), StatusOk);
  EXPECT_EQ(events->Next(event), StatusFalse);

  // Another handle sets the mode the frequency depends on.
  ASSERT_EQ(other->QueryExtraControls()->SetValue(kLedMode, 3), StatusOk);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> told;  // {id, changes}
  while (events->Next(event) == StatusOk) {
    told.emplace_back(event.controlId, event.changes);
    if (event.controlId == kFrequency) {
      EXPECT_EQ(event.flags, 0U);
    } else {
      EXPECT_EQ(event.value, 3);
    }
  }
  EXPECT_EQ(told, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                      {kLedMode, kChValue}, {kFrequency, kChFlags}}));

  // The window's own write: only the flag it changed comes back to it.
  ASSERT_EQ(window->QueryExtraControls()->SetValue(kLedMode, 0), StatusOk);
  ASSERT_EQ(events->Next(event), StatusOk);
  EXPECT_EQ(std::make_pair(event.controlId, event.changes), std::make_pair(kFrequency, kChFlags));
  EXPECT_EQ(events->Next(event), StatusFalse);

  // Another program: the frequency's value in place.
  sim::SimDevice changed = backend.State().devices[0];
  changed.FindControl(kFrequency)->value = 50;
  ASSERT_TRUE(backend.ChangeAsOtherProgram(0, changed));
  ASSERT_EQ(events->Next(event), StatusOk);
  EXPECT_EQ(std::make_pair(event.controlId, event.changes), std::make_pair(kFrequency, kChValue));
  EXPECT_EQ(event.value, 50);
}

TEST(ControlEventWatcher, NeedsASourceWithADescriptor) {
  EXPECT_EQ(ControlEventWatcher::Start(nullptr, [](const ControlEvent&) {}, {}), nullptr);
}

}  // namespace
}  // namespace camera
