// Devices that come and go: the simulated backend's plugging and its
// description file, and how the Linux watcher reads the kernel's events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "camera/device_selection.h"
#include "camera/sim/sim_backend.h"
#include "camera/v4l2/hotplug_watcher.h"
#include "camera/v4l2/v4l2_backend.h"
#include "platform/platform.h"

namespace camera {
namespace {

using sim::SimCameraBackend;
using sim::SimDescription;

constexpr std::string_view kTwo = R"(device
friendly One
display @device:pnp:\\?\usb#one#{c}\global
property VideoProcAmp_Brightness min 0 max 10 default 5 caps manual value 5

device
friendly Two
display @device:pnp:\\?\usb#two#{c}\global
property VideoProcAmp_Brightness min 0 max 10 default 5 caps manual value 5
)";

// A text that does not parse fails the test with the parser's message, but the description is
// returned all the same and the test runs on.
SimDescription Parse(std::string_view text) {
  SimDescription description;
  std::string error;
  EXPECT_TRUE(sim::ParseSimDescription(text, description, &error)) << error;
  return description;
}

// Lists through ListCaptureDevices, the same way for each check, so the tests compare device ids
// in list order and not the backend's inner state.
std::vector<std::u16string> Listed(SimCameraBackend& backend) {
  std::vector<std::u16string> ids;
  for (const CaptureDeviceEntry& entry : ListCaptureDevices(backend)) ids.push_back(entry.deviceId);
  return ids;
}

TEST(SimHotplug, PlugUnplugAndAddTellTheWatchersAndChangeTheList) {
  SimCameraBackend backend(Parse(kTwo), nullptr, "");
  backend.Start();
  // A plain int is enough: the checks below read it straight after each call, so the notice must
  // have come before Unplug, Replug or AddDevice returns.
  int told = 0;
  auto watcher = backend.WatchDevices([&] { ++told; });
  ASSERT_NE(watcher, nullptr);

  RefPtr<IBaseFilter> filter;
  char16_t id[kDeviceIdCapacity] = {};
  SelectCaptureDevice(backend, platform::Platform{}, filter, id, kDeviceIdCapacity);
  // Kept across the unplug and the replug below, to show that an interface belongs to the one
  // plugging it was taken from.
  auto procAmp = filter->QueryVideoProcAmp();

  backend.Unplug(0);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Listed(backend), std::vector<std::u16string>{u"\\\\?\\usb#two"});
  std::int32_t value = 0;
  std::int32_t flags = 0;
  EXPECT_EQ(procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusDeviceGone);
  EXPECT_EQ(procAmp->Set(VideoProcAmp_Brightness, 7, VideoProcAmp_Flags_Manual), StatusDeviceGone);
  backend.Unplug(0);
  EXPECT_EQ(told, 1) << "no change, no notice";

  SimDescription fresh = Parse(kTwo);
  // 9 differs from the 5 in the first description, so reading 9 later proves that Replug took over
  // the device it was given.
  fresh.devices[0].properties[0].value = 9;
  backend.Replug(0, fresh.devices[0]);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusDeviceGone)
      << "what was taken before the unplug stays gone";
  SelectCaptureDevice(backend, platform::Platform{}, filter, id, kDeviceIdCapacity);
  procAmp = filter->QueryVideoProcAmp();
  EXPECT_EQ(procAmp->Get(VideoProcAmp_Brightness, value, flags), StatusOk);
  EXPECT_EQ(value, 9) << "a camera plugged in again starts afresh";
  // The one write is the Set refused with StatusDeviceGone above: refused writes count too, and
  // the replug does not reset the number.
  EXPECT_EQ(backend.State().devices[0].writes, 1u) << "the write count is kept";

  SimDescription third = Parse("device\nfriendly Three\ndisplay \\\\?\\usb#three#{c}\n");
  ASSERT_TRUE(backend.AddDevice(third.devices[0]));
  EXPECT_EQ(told, 3);
  EXPECT_EQ(Listed(backend).size(), 3u);

  // The watch lasts as long as this object, so the unplug that follows must leave the count at 3.
  watcher.reset();
  backend.Unplug(1);
  EXPECT_EQ(told, 3) << "nothing is told once the watcher is gone";
}

// Each case starts from the same two cameras and applies another description to them. The first
// device of the new text is compared with the first camera, the second with the second; cameras
// beyond the end of the text are unplugged and extra devices are added.
TEST(SimHotplug, ApplyPresenceMatchesDevicesByTheirPlace) {
  struct Case {
    const char* what;
    std::string now;
    std::vector<std::u16string> listed;
  };
  const std::string two(kTwo);
  const std::string oneUnplugged = [&] {
    std::string text = two;
    // "friendly One" is 12 characters long; it is replaced by itself and a line "unplugged", which
    // thus lands inside the first device's block.
    text.replace(text.find("friendly One"), 12, "friendly One\nunplugged");
    return text;
  }();
  const std::vector<Case> cases = {
      {"unchanged", two, {u"\\\\?\\usb#one", u"\\\\?\\usb#two"}},
      {"first unplugged", oneUnplugged, {u"\\\\?\\usb#two"}},
      {"a shorter file unplugs the rest", two.substr(0, two.find("\ndevice\n")), {u"\\\\?\\usb#one"}},
      {"a longer file adds", two + "\ndevice\nfriendly Three\ndisplay \\\\?\\usb#three#{c}\n",
       {u"\\\\?\\usb#one", u"\\\\?\\usb#two", u"\\\\?\\usb#three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new backend for each case, so that no unplugging carries over into the next one.
    SimCameraBackend backend(Parse(kTwo), nullptr, "");
    backend.Start();
    backend.ApplyPresence(Parse(c.now));
    EXPECT_EQ(Listed(backend), c.listed);
  }
}

TEST(SimHotplug, ReplacingTheDescriptionFilePlugsAndUnplugsWhileWatched) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("viveduza-hotplug-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "cameras.txt";
  // Writes beside the file and renames over it, so a reader finds either the old text or the new
  // one, never half of it. The stream is a temporary that closes at the end of its statement,
  // before the rename.
  const auto write = [&](std::string_view text) {
    const std::filesystem::path temporary = folder / "cameras.new";
    std::ofstream(temporary) << text;
    std::filesystem::rename(temporary, path);
  };
  write(kTwo);
  SimCameraBackend backend(Parse(kTwo), nullptr, "", path.string());
  backend.Start();
  std::mutex mutex;
  std::condition_variable told;
  int notices = 0;
  auto watcher = backend.WatchDevices([&] {
    // The notice may come from another thread, unlike in the tests above, so the count is guarded
    // and the waiting test is woken.
    std::lock_guard lock(mutex);
    ++notices;
    told.notify_all();
  });
  // Returns as soon as the count is reached and gives up after ten seconds with false, so a lost
  // notice fails the test and does not hang it.
  const auto waitForNotice = [&](int count) {
    std::unique_lock lock(mutex);
    return told.wait_for(lock, std::chrono::seconds(10), [&] { return notices >= count; });
  };

  std::string unplugged(kTwo);
  unplugged.replace(unplugged.find("friendly Two"), 12, "friendly Two\nunplugged");
  write("this line is no statement\n");  // a broken file changes nothing
  write(unplugged);
  ASSERT_TRUE(waitForNotice(1));
  EXPECT_EQ(Listed(backend), std::vector<std::u16string>{u"\\\\?\\usb#one"});
  write(kTwo);
  ASSERT_TRUE(waitForNotice(2));
  EXPECT_EQ(Listed(backend).size(), 2u);
  // The watch ends before its folder is removed, so the removal cannot come in as another change.
  watcher.reset();
  std::filesystem::remove_all(folder);
}

TEST(LinuxHotplug, OnlyTheKernelsVideoEventsCount) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string message;
    bool video;
  };
  // A kernel message is a header of the form action@path followed by KEY=value fields, each ended
  // by a zero byte. The s suffix matters: it keeps the whole literal, where a plain C string would
  // end at the first zero byte.
  const std::vector<Case> cases = {
      {"video node added",
       "add@/devices/pci0000:00/usb1/1-2/1-2:1.0/video4linux/video0\0ACTION=add\0"
       "SUBSYSTEM=video4linux\0DEVNAME=video0\0"s,
       true},
      {"video node removed", "remove@/devices/virtual/video4linux/video3\0SUBSYSTEM=video4linux\0"s,
       true},
      {"another subsystem", "add@/devices/usb1/1-2\0ACTION=add\0SUBSYSTEM=usb\0"s, false},
      {"subsystem only as a prefix", "add@/x\0SUBSYSTEM=video4linuxx\0"s, false},
      {"no header", "SUBSYSTEM=video4linux\0"s, false},
      {"udev's own datagram", "libudev\0\xfe\xed\xca\xfeSUBSYSTEM=video4linux\0"s, false},
      {"empty", ""s, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v4l2::IsVideoUevent(c.message), c.video) << c.what;
  }
  // A name counts when "video" is followed by at least one digit and by nothing else.
  for (const auto& [name, video] : std::vector<std::pair<std::string, bool>>{
           {"video0", true}, {"video12", true}, {"video", false}, {"videox", false},
           {"video0.tmp", false}, {"media0", false}}) {
    EXPECT_EQ(v4l2::IsVideoNodeName(name), video) << name;
  }
}

TEST(V4l2Virtual, LoopbackDriversAndNodesWithoutABusArePassedOver) {
  struct Case {
    const char* driver;
    const char* bus;
    bool isVirtual;
  };
  // Either the driver or the bus can give a loopback away, and an empty bus is enough even for a
  // driver that otherwise drives real cameras. A platform bus alone is not: vivid stays in the
  // list.
  const Case cases[] = {
      {"v4l2 loopback", "platform:v4l2loopback-000", true},
      {"akvcam", "akvcam", true},
      {"something", "platform:v4l2loopback-003", true},
      {"uvcvideo", "", true},
      {"uvcvideo", "usb-0000:00:14.0-4", false},
      {"vivid", "platform:vivid-000", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(v4l2::IsVirtualDriver(c.driver, c.bus), c.isVirtual) << c.driver << " " << c.bus;
  }
}

TEST(LinuxHotplug, EachWayIsSetUpAndStopsCleanly) {
  // Neither needs a camera or a running udev to be set up; the kernel's
  // events always include inotify on /dev.
  EXPECT_NE(v4l2::WatchKernelEvents([] {}), nullptr);
  auto udev = v4l2::WatchUdevMonitor([] {});
  // Dropping the watcher straight after it was made checks that it can stop at once.
  udev.reset();
}

TEST(LinuxHotplug, AWatcherIsSetUpAndStopsCleanly) {
  // The kind depends on the machine; without udev /dev is always watchable.
  v4l2::HotplugSource source = v4l2::HotplugSource::None;
  auto watcher = v4l2::WatchVideoNodeHotplug([] {}, &source);
  // Only without udev is the outcome known beforehand, so only then are the source and the watcher
  // checked.
  if (!v4l2::UdevIsRunning()) {
    EXPECT_EQ(source, v4l2::HotplugSource::Kernel);
    EXPECT_NE(watcher, nullptr);
  }
  watcher.reset();
}

}  // namespace
}  // namespace camera
