// The setting panel against the simulated camera and the V4L2 backend on
// its scripted driver: the camera calls of one fill and of one default
// command, the time of the fill without its fixed settle wait, and how long
// a slider event holds the UI thread when the camera is slow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/sim/sim_backend.h"
#include "camera/sim/sim_description.h"
#include "camera/v4l2/fake_v4l2_driver.h"
#include "camera/v4l2/v4l2_backend.h"
#include "panel/setting_panel.h"
#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "profiles/camera_profile.h"
#include "profiles/profile_store.h"
#include "skin/control.h"
#include "skin/input.h"
#include "skin/toolkit.h"
#include "camera/fake/counting_camera_backend.h"

#ifndef VIVEDUZA_SOURCE_DIR
#error "VIVEDUZA_SOURCE_DIR must name the source tree (its UI folder is loaded)"
#endif

namespace {

using panel::SettingPanel;
using camera::fake::CountingCameraBackend;
namespace v4l2fake = camera::v4l2::fake;

// Waits for real, as a slow camera does.
class SleepingClock final : public platform::Clock {
 public:
  void Sleep(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  std::uint64_t NowMilliseconds() const override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
};

// A common UVC webcam as its driver answers.
std::shared_ptr<v4l2fake::FakeV4l2Driver> ScriptedWebcam() {
  auto driver = std::make_shared<v4l2fake::FakeV4l2Driver>();
  v4l2fake::FakeUsbDevice usb;
  usb.vendorId = "1b3f";
  usb.productId = "2247";
  usb.serial = "0001";
  v4l2fake::FakeNode node;
  node.name = "video0";
  node.card = "HD Webcam";
  node.busInfo = "usb-0000:00:14.0-4";
  node.sysfsDevice = driver->AddUsbDevice(usb);
  node.controls = v4l2fake::CommonWebcamControls();
  driver->AddNode(node);
  return driver;
}

// The toolkit with the shipped skin on the fake platform, and one panel.
class PanelBench {
 public:
  explicit PanelBench(camera::CameraBackend& camera) {
    m_fake.process.SetModuleFileName(
        platform::Utf8ToUtf16(std::string(VIVEDUZA_SOURCE_DIR) + "/viveduza-property"));
    std::string folder = (std::filesystem::temp_directory_path() / "panel-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    m_appData = folder;
    m_fake.folders.SetAppDataFolder(platform::Utf8ToUtf16(m_appData));
    m_fake.folders.SetDiskBacked(true);
    skin::Tsi0InitCore();
    skin::Tsi0InitEngine(m_fake.Services());
    skin::AppDescriptor descriptor;
    platform::CopyText(descriptor.skinFolder, skin::AppTextChars, u"UI");
    platform::CopyText(descriptor.mainLayout, skin::AppTextChars, u"Property_Page.aui");
    m_app = skin::CreateTsiAppW(descriptor);
    if (m_app == nullptr) std::abort();
    m_host = skin::FindControl(skin::GetRootContainer(skin::GetMainWindow(m_app)), "Main");
    panel::PanelEnvironment environment;
    environment.services = m_fake.Services();
    environment.camera = &camera;
    environment.hasSeveralMonitors = [] { return false; };
    m_panel = std::make_unique<SettingPanel>(m_app, m_host, environment);
  }
  ~PanelBench() {
    m_panel->Close();
    m_panel.reset();
    skin::DestroyApp(m_app);
    skin::Tsi0UninitEngine();
    skin::Tsi0UninitCore();
    std::error_code ignored;
    std::filesystem::remove_all(m_appData, ignored);
  }
  PanelBench(const PanelBench&) = delete;
  PanelBench& operator=(const PanelBench&) = delete;

  SettingPanel& Panel() { return *m_panel; }
  std::size_t Sleeps() const { return m_fake.clock.Sleeps().size(); }
  skin::Object* Control(const char* name) { return skin::FindControl(m_panel->Panel(), name); }

 private:
  platform::fake::FakePlatform m_fake;
  std::string m_appData;
  skin::Application* m_app = nullptr;
  skin::Object* m_host = nullptr;
  std::unique_ptr<SettingPanel> m_panel;
};

std::unique_ptr<camera::sim::SimCameraBackend> SimWebcam(platform::Clock* clock, int latencyMs) {
  camera::sim::SimDescription devices = camera::sim::DefaultSimDescription();
  for (auto& device : devices.devices) device.latencyMs = static_cast<std::uint32_t>(latencyMs);
  return std::make_unique<camera::sim::SimCameraBackend>(std::move(devices), clock, "");
}

// One reading of every row from the camera, sent back and shown in every
// row, the camera already open (as after the default command).
void BM_FillSimulatedCamera(benchmark::State& state) {
  auto sim = SimWebcam(nullptr, 0);
  CountingCameraBackend counting(*sim);
  PanelBench bench(counting);
  bench.Panel().Open();
  camera::fake::CallCounter& calls = counting.Counter();
  calls.Clear();
  const std::size_t sleeps = bench.Sleeps();
  for (auto _ : state) {
    bench.Panel().Session()->RefreshReading();
    bench.Panel().SettleCamera();
  }
  state.counters["camera_calls"] =
      static_cast<double>(calls.Total()) / static_cast<double>(state.iterations());
  state.counters["GetRange"] = static_cast<double>(calls.Of("IAMVideoProcAmp::GetRange") +
                                                   calls.Of("IAMCameraControl::GetRange")) /
                               static_cast<double>(state.iterations());
  state.counters["Get"] =
      static_cast<double>(calls.Of("IAMVideoProcAmp::Get") + calls.Of("IAMCameraControl::Get")) /
      static_cast<double>(state.iterations());
  state.counters["settle_waits"] =
      static_cast<double>(bench.Sleeps() - sleeps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FillSimulatedCamera)->Unit(benchmark::kMicrosecond);

// The whole Open: layout load and binding, device selection, fill, profile list.
void BM_OpenSimulatedCamera(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto sim = SimWebcam(nullptr, 0);
    auto bench = std::make_unique<PanelBench>(*sim);
    state.ResumeTiming();
    bench->Panel().Open();
    state.PauseTiming();
    bench.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenSimulatedCamera)->Unit(benchmark::kMillisecond);

void BM_DefaultCommandSimulatedCamera(benchmark::State& state) {
  auto sim = SimWebcam(nullptr, 0);
  CountingCameraBackend counting(*sim);
  PanelBench bench(counting);
  bench.Panel().Open();
  counting.Counter().Clear();
  for (auto _ : state) {
    bench.Panel().RestoreDefaults(nullptr, skin::EventClick, nullptr);
    bench.Panel().FlushCameraWrites();
  }
  const auto per = [&](std::uint64_t count) {
    return static_cast<double>(count) / static_cast<double>(state.iterations());
  };
  const camera::fake::CallCounter& calls = counting.Counter();
  state.counters["camera_calls"] = per(calls.Total());
  state.counters["Set"] = per(calls.Of("IAMVideoProcAmp::Set") + calls.Of("IAMCameraControl::Set"));
  state.counters["SetMode"] = per(calls.Of("IAMVideoControl::SetMode"));
}
BENCHMARK(BM_DefaultCommandSimulatedCamera)->Unit(benchmark::kMicrosecond);

void BM_FillV4l2ScriptedDriver(benchmark::State& state) {
  auto driver = ScriptedWebcam();
  camera::v4l2::V4l2CameraBackend backend(driver);
  PanelBench bench(backend);
  bench.Panel().Open();
  driver->ClearCalls();
  std::size_t ioctls = 0;
  for (auto _ : state) {
    bench.Panel().Session()->RefreshReading();
    bench.Panel().SettleCamera();
    state.PauseTiming();
    ioctls += driver->Calls().size();
    driver->ClearCalls();
    state.ResumeTiming();
  }
  state.counters["ioctls"] = static_cast<double>(ioctls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FillV4l2ScriptedDriver)->Unit(benchmark::kMicrosecond);

void BM_DefaultCommandV4l2ScriptedDriver(benchmark::State& state) {
  auto driver = ScriptedWebcam();
  camera::v4l2::V4l2CameraBackend backend(driver);
  PanelBench bench(backend);
  bench.Panel().Open();
  driver->ClearCalls();
  std::size_t ioctls = 0;
  std::size_t writes = 0;
  for (auto _ : state) {
    bench.Panel().RestoreDefaults(nullptr, skin::EventClick, nullptr);
    bench.Panel().FlushCameraWrites();
    state.PauseTiming();
    for (const auto& call : driver->Calls()) {
      writes += call.request == v4l2fake::FakeRequest::SetCtrl ? 1 : 0;
    }
    ioctls += driver->Calls().size();
    driver->ClearCalls();
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["ioctls"] = static_cast<double>(ioctls) / iterations;
  state.counters["set_ctrl"] = static_cast<double>(writes) / iterations;
}
BENCHMARK(BM_DefaultCommandV4l2ScriptedDriver)->Unit(benchmark::kMicrosecond);

// A slider dragged over 100 positions against a camera that takes 50 ms
// per write, the positions coming as fast as possible (argument 0) or once
// per 16 ms frame (argument 16; the frame wait is not timed). The time is
// what the UI thread spends per position; the counters show how many
// writes the camera made for the whole drag and how long it took to catch
// up after the last position.
void BM_DragSliderSlowCamera(benchmark::State& state) {
  const auto frame = std::chrono::milliseconds(state.range(0));
  SleepingClock clock;
  auto sim = SimWebcam(&clock, 50);
  PanelBench bench(*sim);
  bench.Panel().Open();
  auto* slider = skin::As<skin::Control>(bench.Control("hscrl_Zoom"));
  if (slider == nullptr) {
    state.SkipWithError("the shipped panel has no Zoom slider");
    return;
  }
  std::uint64_t positions = 0;
  int position = 100;
  for (auto _ : state) {
    position = position >= 500 ? 100 : position + 1;
    skin::SetSliderPos(slider, position);
    const skin::SliderEventData data{position};
    skin::RaiseEvent(slider, skin::EventSliderMoving, &data);
    ++positions;
    if (frame.count() != 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(frame);
      state.ResumeTiming();
    }
  }
  // Outside the timed loop.
  const auto before = std::chrono::steady_clock::now();
  bench.Panel().FlushCameraWrites();
  const auto drain = std::chrono::steady_clock::now() - before;
  const auto* zoom = sim->State().devices.back().FindProperty(camera::PropertyInterface::CameraControl,
                                                               camera::CameraControl_Zoom);
  state.counters["positions"] = static_cast<double>(positions);
  state.counters["camera_writes"] = static_cast<double>(bench.Panel().WriterCounters().made);
  state.counters["drain_ms"] = std::chrono::duration<double, std::milli>(drain).count();
  state.counters["last_reached"] = zoom != nullptr && zoom->value == position ? 1 : 0;
}
BENCHMARK(BM_DragSliderSlowCamera)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond)->Iterations(100);

// A click that comes while a profile is applied (argument 0) or the
// default command runs (argument 1) on a camera that takes 50 ms per
// write: the time from the command's event to the end of the click on the
// video-off box that the user made right after it. On one UI thread the
// click waits for the command's handler; the camera catching up afterwards
// (not timed) is in drain_ms.
void BM_ClickDuringCommandSlowCamera(benchmark::State& state) {
  const bool defaults = state.range(0) == 1;
  SleepingClock clock;
  auto sim = SimWebcam(&clock, 50);
  PanelBench bench(*sim);
  bench.Panel().Open();
  profiles::CameraProfile profile{};
  profiles::SetDevVidPid(profile, bench.Panel().DeviceId());
  profiles::SetProfileName(profile, u"Evening");
  for (int row = 0; row < camera::CameraPropertyCatalogue::kPropertyCount; ++row) {
    profile.values[static_cast<std::size_t>(row)] = 1;
  }
  {
    profiles::ProfileStore store(bench.Panel().Services());
    if (!store.SaveProfile(profile)) {
      state.SkipWithError("the profile could not be stored");
      return;
    }
  }
  // Listed as at start.
  bench.Panel().Close();
  bench.Panel().Open();
  bench.Panel().SettleCamera();
  auto* combo = skin::As<skin::Control>(bench.Control("comb_Current"));
  auto* videoOff = skin::As<skin::Control>(bench.Control("chck_video"));
  if (combo == nullptr || videoOff == nullptr) {
    state.SkipWithError("the shipped panel lacks a control");
    return;
  }
  double drainMs = 0;
  for (auto _ : state) {
    if (defaults) {
      // As the main window's Default button does.
      bench.Panel().RestoreDefaults(nullptr, skin::EventClick, nullptr);
    } else {
      skin::ComboSetSel(combo, 0);
      skin::RaiseEvent(combo, skin::EventSelChange, nullptr);
    }
    skin::SetCheck(videoOff, skin::GetCheck(videoOff) != 0 ? 0 : 1);
    skin::RaiseEvent(videoOff, skin::EventClick, nullptr);
    state.PauseTiming();
    const auto before = std::chrono::steady_clock::now();
    bench.Panel().SettleCamera();
    drainMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                   .count();
    state.ResumeTiming();
  }
  state.counters["drain_ms"] = drainMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ClickDuringCommandSlowCamera)
    ->ArgName("default")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Two webcams whose every call takes 50 ms, the panel on the first. A
// refill starts (argument 0: the other camera is chosen in the Camera row;
// 1: the camera shown comes back after an unplug, which the backend's
// watcher tells) and the user clicks the White balance Auto box right
// after it. The time is from the start of the refill to the end of the
// click's handling on the UI thread, which is when the click can reach the
// camera; within_frame is the share of clicks handled within a 16.7 ms
// frame. The camera catching up afterwards is not timed.
constexpr std::string_view kTwoWebcams = R"(device
friendly Desk Camera
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#serialA#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value 11 mode manual
property VideoProcAmp_Contrast min 0 max 64 default 32 caps manual value 20 mode manual
property VideoProcAmp_WhiteBalance min 2800 max 6500 default 4600 caps auto,manual value 5000 mode manual
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 150 mode manual
property CameraControl_Focus min 0 max 250 default 20 caps auto,manual value 30 mode manual
pin output flip mode 0

device
friendly Desk Camera
display @device:pnp:\\?\usb#vid_046d&pid_0825&mi_00#serialB#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global
property VideoProcAmp_Brightness min -64 max 64 default 0 caps manual value 22 mode manual
property VideoProcAmp_Contrast min 0 max 64 default 32 caps manual value 30 mode manual
property VideoProcAmp_WhiteBalance min 2800 max 6500 default 4600 caps auto,manual value 4000 mode manual
property CameraControl_Zoom min 100 max 500 default 100 caps manual value 250 mode manual
property CameraControl_Focus min 0 max 250 default 20 caps auto,manual value 60 mode manual
pin output flip mode 0
)";

void BM_ClickDuringRefillSlowCamera(benchmark::State& state) {
  const bool comesBack = state.range(0) == 1;
  camera::sim::SimDescription devices;
  if (!camera::sim::ParseSimDescription(kTwoWebcams, devices, nullptr)) {
    state.SkipWithError("the description does not parse");
    return;
  }
  camera::sim::SimCameraBackend sim(std::move(devices), nullptr, "");
  CountingCameraBackend counting(sim);
  PanelBench bench(counting);
  bench.Panel().Open();
  skin::Object* choice = bench.Control("comb_Camera");
  auto* whiteAuto = skin::As<skin::Control>(bench.Control("chck_White"));
  if (choice == nullptr || whiteAuto == nullptr) {
    state.SkipWithError("the shipped panel lacks a control");
    return;
  }
  counting.Counter().SetCallDelay(std::chrono::milliseconds(50));
  std::vector<double> clickMs;
  int shown = 0;  // the place of the camera shown among the choices
  for (auto _ : state) {
    if (comesBack) {
      state.PauseTiming();
      sim.Unplug(0);
      bench.Panel().SettleCamera();
      state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    if (comesBack) {
      sim.Replug(0);
    } else {
      shown = 1 - shown;
      skin::ComboSetSel(choice, shown);
      skin::RaiseEvent(skin::As<skin::Control>(choice), skin::EventSelChange, nullptr);
    }
    skin::SetCheck(whiteAuto, skin::GetCheck(whiteAuto) != 0 ? 0 : 1);
    skin::RaiseEvent(whiteAuto, skin::EventClick, nullptr);
    clickMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    bench.Panel().SettleCamera();
    state.ResumeTiming();
  }
  counting.Counter().SetCallDelay(std::chrono::milliseconds(0));
  std::sort(clickMs.begin(), clickMs.end());
  std::size_t withinFrame = 0;
  for (const double ms : clickMs) withinFrame += ms <= 1000.0 / 60.0 ? 1 : 0;
  state.counters["click_ms_median"] = clickMs.empty() ? 0 : clickMs[clickMs.size() / 2];
  state.counters["click_ms_worst"] = clickMs.empty() ? 0 : clickMs.back();
  state.counters["within_frame"] =
      clickMs.empty() ? 0 : static_cast<double>(withinFrame) / static_cast<double>(clickMs.size());
}
BENCHMARK(BM_ClickDuringRefillSlowCamera)
    ->ArgName("comes_back")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
