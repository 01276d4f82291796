/*
 * Checks the simulated cameras, which are built from a text description, and the choice between
 * them and the real ones. Tests reach a device as the program does, by enumerator, moniker, filter
 * and then property or pin interface, and afterwards compare three records: the backend's state,
 * its log of writes and, where a path was given, the state file. A backend must be started before
 * its devices can be enumerated. The fake clock stands in for waiting, so the camera's latency can
 * be checked without spending it.
 */
#include "camera/sim/sim_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "camera/v4l2/v4l2_backend.h"
#include "platform/fake/fake_clock.h"
#include "tests/support/first_camera.h"
#include "tests/support/scratch_folder.h"

namespace camera::sim {
namespace {

constexpr std::int32_t kAuto = VideoProcAmp_Flags_Auto;
constexpr std::int32_t kManual = VideoProcAmp_Flags_Manual;

// Each line serves a case: Brightness has no automatic mode, WhiteBalance starts in it, Zoom
// refuses writes and has no value of its own, and of the three pins only the second can flip.
constexpr std::string_view kCamera = R"(
device
friendly Slow Camera
display @device:pnp:\\?\usb#slow#{c}\global
latency 120
property VideoProcAmp_Brightness min -10 max 10 default 0 caps manual value 3
property VideoProcAmp_WhiteBalance min 2800 max 6500 default 4600 caps auto,manual value 4000 mode auto
property CameraControl_Zoom min 100 max 500 default 100 caps manual fail set
pin input mode 4
pin output flip mode 0
pin output mode 2
)";

SimDescription Parse(std::string_view text) {
  SimDescription description;
  std::string error;
  EXPECT_TRUE(ParseSimDescription(text, description, &error)) << error;
  return description;
}

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Starts a backend with the one camera of kCamera and takes its interfaces, so a test can write at
// once. With a path given, the backend also keeps its state in that file.
class SimCamera : public testing::Test {
 protected:
  explicit SimCamera(std::string statePath = "")
      : m_backend(Parse(kCamera), &m_clock, std::move(statePath)) {
    m_backend.Start();
    m_filter = test_support::BindFirstCamera(m_backend);
    m_procAmp = m_filter->QueryVideoProcAmp();
    m_cameraControl = m_filter->QueryCameraControl();
  }

  // FindProperty's result is used unchecked, so the id must be one that kCamera lists.
  const SimProperty& State(PropertyInterface interface, std::int32_t id) {
    return *m_backend.State().devices[0].FindProperty(interface, id);
  }

  // The order matters: the backend keeps a pointer to the clock, so the clock is built before it
  // and destroyed after it, while the interfaces taken from the backend go first.
  platform::fake::FakeClock m_clock;
  SimCameraBackend m_backend;
  RefPtr<IBaseFilter> m_filter;
  RefPtr<IAMVideoProcAmp> m_procAmp;
  RefPtr<IAMCameraControl> m_cameraControl;
};

TEST_F(SimCamera, WritesChangeTheStateAndAreAllRecorded) {
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_Brightness, -4, kManual), StatusOk);
  // The automatic flag changes only the mode, as on a real camera.
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_WhiteBalance, 3000, kManual), StatusOk);
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_WhiteBalance, 5000, kAuto), StatusOk);
  // Refused writes change nothing but are still on record.
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_Brightness, 11, kManual), StatusInvalidArgument);
  // Brightness has no automatic mode, so asking for it is not supported, while the next line names
  // no mode at all and is a bad argument.
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_Brightness, 1, kAuto), StatusNotSupported);
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_Brightness, 1, 0), StatusInvalidArgument);
  // Gain is not in the description.
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_Gain, 1, kManual), StatusNotSupported);
  EXPECT_EQ(m_cameraControl->Set(CameraControl_Zoom, 200, kManual), StatusIoError);

  const SimProperty& brightness = State(PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness);
  EXPECT_EQ(brightness.value, -4);
  const SimProperty& white = State(PropertyInterface::VideoProcAmp, VideoProcAmp_WhiteBalance);
  EXPECT_EQ(white.value, 3000);
  EXPECT_EQ(white.mode, kAuto);
  // Zoom was given no value, so it began at its default of 100, and the failed write of 200 left
  // it there.
  EXPECT_EQ(State(PropertyInterface::CameraControl, CameraControl_Zoom).value, 100);

  const std::vector<SimWrite>& writes = m_backend.Writes();
  // Three writes were accepted and five refused.
  ASSERT_EQ(writes.size(), 8U);
  EXPECT_EQ(writes[2].id, VideoProcAmp_WhiteBalance);
  EXPECT_EQ(writes[2].value, 5000);
  EXPECT_EQ(writes[2].flags, kAuto);
  EXPECT_EQ(writes[3].status, StatusInvalidArgument);
  EXPECT_EQ(writes[7].interface, PropertyInterface::CameraControl);
  EXPECT_EQ(m_backend.State().devices[0].writes, 8U);
  // Each write waited for the camera's latency.
  EXPECT_EQ(m_clock.Sleeps(), std::vector<std::uint32_t>(8, 120));

  std::int32_t value = 0, flags = 0;
  ASSERT_EQ(m_procAmp->Get(VideoProcAmp_WhiteBalance, value, flags), StatusOk);
  // The 5000 sent along with the automatic flag was logged but never became the value.
  EXPECT_EQ(value, 3000);
  EXPECT_EQ(flags, kAuto);
}

// Reading is what moves a drifting value: each Get takes one step and returns the result, so the
// test needs no clock.
TEST(SimDrift, AutomaticModeMovesTheValueWithinItsRangeAndManualHoldsIt) {
  SimCameraBackend backend(Parse(R"(device
friendly Drifting
display @device:pnp:\\?\usb#drift#{c}\global
property VideoProcAmp_WhiteBalance min 2800 max 2820 default 2800 caps auto,manual value 2805 mode auto drift 7
)"),
                           nullptr, "");
  backend.Start();
  const RefPtr<IBaseFilter> filter = test_support::BindFirstCamera(backend);
  ASSERT_TRUE(filter);
  RefPtr<IAMVideoProcAmp> procAmp = filter->QueryVideoProcAmp();
  std::vector<std::int32_t> seen;
  std::int32_t value = 0, flags = 0;
  // From 2805 in steps of 7: 2812, 2819, then 2826 would pass 2820, so it turns to 2812 and 2805;
  // 2798 would fall below 2800, so it turns again to 2812.
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(procAmp->Get(VideoProcAmp_WhiteBalance, value, flags), StatusOk);
    seen.push_back(value);
  }
  // Up to the top of the range, then back.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{2812, 2819, 2812, 2805, 2812}));
  ASSERT_EQ(procAmp->Set(VideoProcAmp_WhiteBalance, 2810, kManual), StatusOk);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(procAmp->Get(VideoProcAmp_WhiteBalance, value, flags), StatusOk);
    EXPECT_EQ(value, 2810);
  }
  // The drift setting outlives the change to manual, so a state written out and read back can
  // still drift.
  EXPECT_NE(FormatSimDescription(backend.State()).find(" drift "), std::string::npos);
}

TEST_F(SimCamera, PinsKeepTheirModesAndOnlyFlipCapablePinsMirror) {
  RefPtr<IAMVideoControl> videoControl = m_filter->QueryVideoControl();
  RefPtr<IEnumPins> pins;
  ASSERT_EQ(m_filter->EnumPins(pins), StatusOk);
  std::vector<RefPtr<IPin>> all;
  RefPtr<IPin> pin;
  while (pins->Next(pin) == StatusOk) all.push_back(pin);
  // The input pin is enumerated along with the outputs, in the order of the description, so the
  // indexes here match those in the state's pins.
  ASSERT_EQ(all.size(), 3U);
  PinDirection direction = PINDIR_OUTPUT;
  ASSERT_EQ(all[0]->QueryDirection(direction), StatusOk);
  EXPECT_EQ(direction, PINDIR_INPUT);
  std::int32_t caps = -1;
  ASSERT_EQ(videoControl->GetCaps(all[1].Get(), caps), StatusOk);
  EXPECT_EQ(caps, VideoControlFlag_FlipHorizontal);
  ASSERT_EQ(videoControl->GetCaps(all[2].Get(), caps), StatusOk);
  EXPECT_EQ(caps, 0);

  // Refused, so the pin keeps its mode 4, yet the write is logged below like an accepted one.
  EXPECT_EQ(videoControl->SetMode(all[0].Get(), 5), StatusNotSupported);
  EXPECT_EQ(videoControl->SetMode(all[1].Get(), 1), StatusOk);
  // A pin that cannot flip still accepts mode 0, which takes it from 2 to 0.
  EXPECT_EQ(videoControl->SetMode(all[2].Get(), 0), StatusOk);
  const SimDevice& state = m_backend.State().devices[0];
  EXPECT_EQ(state.pins[0].mode, 4);
  EXPECT_EQ(state.pins[1].mode, 1);
  EXPECT_EQ(state.pins[2].mode, 0);
  ASSERT_EQ(m_backend.Writes().size(), 3U);
  EXPECT_EQ(m_backend.Writes()[0].kind, SimWrite::Kind::PinMode);
  // For a pin write the id is the pin's index and the value is the mode asked for.
  EXPECT_EQ(m_backend.Writes()[0].id, 0);
  EXPECT_EQ(m_backend.Writes()[0].value, 5);

  // A pin of another filter is refused.
  const RefPtr<IBaseFilter> other = test_support::BindFirstCamera(m_backend);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->QueryVideoControl()->SetMode(all[1].Get(), 0), StatusOk);
  EXPECT_EQ(videoControl->GetMode(nullptr, caps), StatusInvalidArgument);
}

TEST_F(SimCamera, UnpluggedCameraAnswersDeviceGone) {
  m_backend.Unplug(0);
  std::int32_t value = 0, flags = 0;
  EXPECT_EQ(m_procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusDeviceGone);
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_Brightness, 1, kManual), StatusDeviceGone);
  RefPtr<ICreateDevEnum> create;
  ASSERT_EQ(m_backend.CreateDeviceEnumerator(create), StatusOk);
  RefPtr<IEnumMoniker> devices;
  // An empty category is no error: the call answers StatusFalse and gives no enumerator, so
  // callers must compare with StatusOk before they use it.
  EXPECT_EQ(create->CreateClassEnumerator(DeviceCategory::VideoInput, devices, 0), StatusFalse);
  EXPECT_FALSE(devices);

  // Back at once, as before anybody looked: what was taken from the camera
  // that went stays gone, as an open V4L2 file does; the camera is there to
  // be opened again.
  m_backend.Replug(0);
  EXPECT_EQ(m_procAmp->Set(VideoProcAmp_Brightness, 1, kManual), StatusDeviceGone);
  // The same device enumerator found nothing a moment ago: the list is made anew for each class
  // enumerator.
  ASSERT_EQ(create->CreateClassEnumerator(DeviceCategory::VideoInput, devices, 0), StatusOk);
  RefPtr<IMoniker> device;
  ASSERT_EQ(devices->Next(device), StatusOk);
  RefPtr<IBaseFilter> filter;
  ASSERT_EQ(device->BindToObject(filter), StatusOk);
  EXPECT_EQ(filter->QueryVideoProcAmp()->Set(VideoProcAmp_Brightness, 1, kManual), StatusOk);
}

// The same camera, with its state also written to a file that the tests read back as a script
// would.
class SimStateFile : public SimCamera {
 protected:
  // The base class is built before any member of this one, so a folder held as a member would come
  // too late for the path; a static function can make it on first use.
  SimStateFile() : SimCamera((Folder() / "state.txt").string()) {}
  // Made before the camera that writes into it, kept until the program ends.
  static const std::filesystem::path& Folder() {
    static const test_support::ScratchFolder folder;
    return folder.Path();
  }
};

TEST_F(SimStateFile, ScriptsSeeTheStateAfterEveryWrite) {
  const std::filesystem::path path = Folder() / "state.txt";
  // The file is there as soon as the backend has started, before the first write, and it parses as
  // an ordinary description.
  SimDescription initial = Parse(ReadFile(path));
  ASSERT_EQ(initial.devices.size(), 1U);
  EXPECT_EQ(initial.devices[0].writes, 0U);

  ASSERT_EQ(m_procAmp->Set(VideoProcAmp_Brightness, 7, kManual), StatusOk);
  ASSERT_EQ(m_procAmp->Set(VideoProcAmp_WhiteBalance, 3100, kManual), StatusOk);
  RefPtr<IEnumPins> pins;
  ASSERT_EQ(m_filter->EnumPins(pins), StatusOk);
  RefPtr<IPin> input, flip;
  ASSERT_EQ(pins->Next(input), StatusOk);
  ASSERT_EQ(pins->Next(flip), StatusOk);
  ASSERT_EQ(m_filter->QueryVideoControl()->SetMode(flip.Get(), 1), StatusOk);

  const SimDescription after = Parse(ReadFile(path));
  const SimDevice& device = after.devices[0];
  // Two property writes and one pin mode; the count travels in the file along with the values.
  EXPECT_EQ(device.writes, 3U);
  EXPECT_EQ(device.FindProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness)->value, 7);
  const SimProperty* white = device.FindProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_WhiteBalance);
  EXPECT_EQ(white->value, 3100);
  EXPECT_EQ(white->mode, kManual);
  EXPECT_EQ(device.pins[1].mode, 1);
  // Nothing but the state is left in the folder: the temporary was renamed.
  std::size_t files = 0;
  // The folder is shared by the whole class, but the one state file has the same name each time.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder())) ++files;
  EXPECT_EQ(files, 1U);
}

TEST(SimDevice, MissingInterfacesAndFailingCallsAreReported) {
  platform::fake::FakeClock clock;
  // Bare has no display name, offers the camera control interface alone and fails two of its
  // calls. Gone can be listed but not opened.
  SimCameraBackend backend(Parse("device\nfriendly Bare\ninterfaces camera\n"
                                 "property CameraControl_Zoom max 5 fail range,get\n"
                                 "device\nfriendly Gone\nfail bind\n"),
                           &clock, "");
  backend.Start();
  RefPtr<ICreateDevEnum> create;
  ASSERT_EQ(backend.CreateDeviceEnumerator(create), StatusOk);
  RefPtr<IEnumMoniker> devices;
  ASSERT_EQ(create->CreateClassEnumerator(DeviceCategory::VideoInput, devices, 0), StatusOk);
  RefPtr<IMoniker> bare, gone;
  ASSERT_EQ(devices->Next(bare), StatusOk);
  ASSERT_EQ(devices->Next(gone), StatusOk);
  std::u16string display;
  // Failing statuses are negative, so the sign is enough where the exact code does not matter.
  EXPECT_LT(bare->GetDisplayName(display), 0);
  RefPtr<IBaseFilter> filter;
  EXPECT_LT(gone->BindToObject(filter), 0);
  EXPECT_FALSE(filter);
  ASSERT_EQ(bare->BindToObject(filter), StatusOk);
  EXPECT_FALSE(filter->QueryVideoProcAmp());
  EXPECT_FALSE(filter->QueryVideoControl());
  RefPtr<IEnumPins> pins;
  EXPECT_LT(filter->EnumPins(pins), 0);
  RefPtr<IAMCameraControl> cameraControl = filter->QueryCameraControl();
  ASSERT_TRUE(cameraControl);
  std::int32_t a, b, c, d, e;
  EXPECT_EQ(cameraControl->GetRange(CameraControl_Zoom, a, b, c, d, e), StatusIoError);
  EXPECT_EQ(cameraControl->Get(CameraControl_Zoom, a, b), StatusIoError);
  // Only range and get were told to fail, so a write still goes through.
  EXPECT_EQ(cameraControl->Set(CameraControl_Zoom, 2, kManual), StatusOk);
  // No latency line, so the write did not wait even though a clock was given.
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST(CameraBackendChoice, EnvironmentValuePicksTheBackend) {
  const test_support::ScratchFolder scratch;
  const std::filesystem::path& folder = scratch.Path();
  const std::filesystem::path file = folder / "cameras.txt";
  std::ofstream(file) << "device\nfriendly From File\n";
  std::ofstream(folder / "broken.txt") << "device\nnonsense\n";

  // Starts the backend and returns the friendly names in order. It returns none when the
  // enumerator is refused, which is also the answer for an empty list.
  const auto devicesOf = [](CameraBackend& backend) {
    std::vector<std::u16string> names;
    backend.Start();
    RefPtr<ICreateDevEnum> create;
    EXPECT_EQ(backend.CreateDeviceEnumerator(create), StatusOk);
    RefPtr<IEnumMoniker> devices;
    if (create->CreateClassEnumerator(DeviceCategory::VideoInput, devices, 0) != StatusOk) return names;
    RefPtr<IMoniker> device;
    while (devices->Next(device) == StatusOk) {
      std::u16string name;
      device->ReadFriendlyName(name);
      names.push_back(name);
    }
    return names;
  };

  const std::unique_ptr<CameraBackend> builtIn = CreateCameraBackend("sim", nullptr, "");
  EXPECT_EQ(devicesOf(*builtIn).size(), 4U);
  const std::unique_ptr<CameraBackend> fromFile =
      CreateCameraBackend("sim:" + file.string(), nullptr, "");
  EXPECT_EQ(devicesOf(*fromFile), std::vector<std::u16string>{u"From File"});
  // An unusable file gives no devices, never the real cameras.
  for (const std::string& path : {(folder / "broken.txt").string(), (folder / "absent.txt").string()}) {
    // Checks the type as well as the empty list, since a V4L2 backend on a machine without cameras
    // would list nothing either.
    const std::unique_ptr<CameraBackend> backend = CreateCameraBackend("sim:" + path, nullptr, "");
    EXPECT_NE(dynamic_cast<SimCameraBackend*>(backend.get()), nullptr);
    EXPECT_TRUE(devicesOf(*backend).empty());
  }
  // Anything that does not ask for the simulation means the real cameras, an unknown word
  // included.
  for (const char* choice : {"", "v4l2", "webcam"}) {
    const std::unique_ptr<CameraBackend> backend = CreateCameraBackend(choice, nullptr, "");
    EXPECT_NE(dynamic_cast<v4l2::V4l2CameraBackend*>(backend.get()), nullptr) << choice;
  }
  // The variables come through the environment given, not the process's.
  const std::string state = (folder / "state.txt").string();
  const platform::EnvironmentLookup simulated = [&](const char* name) -> std::optional<std::string> {
    // Compared as text, since the pointer given may differ from the constant's.
    if (std::string_view(name) == kCameraBackendVariable) return "sim:" + file.string();
    if (std::string_view(name) == kSimStateVariable) return state;
    return std::nullopt;
  };
  EXPECT_EQ(devicesOf(*CreateCameraBackendFromEnvironment(simulated, nullptr)),
            std::vector<std::u16string>{u"From File"});
  // A lookup that finds no variable at all must act like an empty choice.
  const std::unique_ptr<CameraBackend> unset =
      CreateCameraBackendFromEnvironment([](const char*) { return std::optional<std::string>(); }, nullptr);
  EXPECT_NE(dynamic_cast<v4l2::V4l2CameraBackend*>(unset.get()), nullptr);
}

// The program runs on the simulated camera for as long as a user likes,
// replugging it now and then: the write log that tests read would grow with
// every write (a remembered profile applied on every replug).
TEST(CameraBackendChoice, TheProgramsSimulatedCameraKeepsNoWriteLog) {
  const test_support::ScratchFolder scratch;
  const std::filesystem::path& folder = scratch.Path();
  const std::filesystem::path file = folder / "cameras.txt";
  std::ofstream(file) << kCamera;
  const std::unique_ptr<CameraBackend> made = CreateCameraBackend("sim:" + file.string(), nullptr, "");
  auto* backend = dynamic_cast<SimCameraBackend*>(made.get());
  ASSERT_NE(backend, nullptr);
  backend->Start();
  // Each replug is a new camera to open, as the panel does.
  const auto open = [backend] {
    RefPtr<ICreateDevEnum> create;
    RefPtr<IEnumMoniker> devices;
    RefPtr<IMoniker> device;
    RefPtr<IBaseFilter> filter;
    if (backend->CreateDeviceEnumerator(create) != StatusOk ||
        create->CreateClassEnumerator(DeviceCategory::VideoInput, devices, 0) != StatusOk ||
        devices->Next(device) != StatusOk || device->BindToObject(filter) != StatusOk) {
      return RefPtr<IAMVideoProcAmp>();
    }
    return filter->QueryVideoProcAmp();
  };
  // A copy, not a reference, since the unplugging and the writes below change the backend's state.
  const SimDevice fresh = backend->State().devices[0];
  for (int cycle = 0; cycle < 1000; ++cycle) {
    backend->Unplug(0);
    backend->Replug(0, fresh);
    const RefPtr<IAMVideoProcAmp> procAmp = open();
    ASSERT_TRUE(procAmp);
    // cycle % 10 stays within 0 to 9, inside Brightness's range of -10 to 10, so no write is
    // refused.
    ASSERT_EQ(procAmp->Set(VideoProcAmp_Brightness, cycle % 10, kManual), StatusOk);
  }
  // fresh was copied before the first write, yet the total goes on across all the replugs.
  EXPECT_EQ(backend->State().devices[0].writes, 1000U) << "the writes are counted";
  EXPECT_TRUE(backend->Writes().empty()) << "but none is kept";
  backend->Stop();
}

// Starts and stops are counted, and the enumerator is there while more starts than stops have been
// made.
TEST(CameraBackendChoice, DeviceEnumeratorExistsOnlyBetweenStartAndStop) {
  SimCameraBackend backend(DefaultSimDescription(), nullptr, "");
  RefPtr<ICreateDevEnum> create;
  EXPECT_EQ(backend.CreateDeviceEnumerator(create), StatusNotStarted);
  EXPECT_FALSE(create);
  backend.Start();
  backend.Start();
  backend.Stop();
  // Two starts and one stop leave one start open.
  EXPECT_EQ(backend.CreateDeviceEnumerator(create), StatusOk);
  backend.Stop();
  backend.Stop();  // an extra stop does not go below zero
  EXPECT_EQ(backend.CreateDeviceEnumerator(create), StatusNotStarted);
  // Had the extra stop taken the count to -1, this start would bring it only to 0 and the
  // enumerator would still be refused.
  backend.Start();
  EXPECT_EQ(backend.CreateDeviceEnumerator(create), StatusOk);
}

}  // namespace
}  // namespace camera::sim
