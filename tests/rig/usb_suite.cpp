// The USB path of the emulated webcam: ids from serials and ports, twins,
// a long serial, and unplugging while the program holds the camera.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "camera/camera_property_catalogue.h"
#include "camera/control_event_watcher.h"
#include "camera/v4l2/v4l2_device_id.h"
#include "tests/rig/rig_camera.h"
#include "tests/rig/rig_check.h"
#include "tests/rig/rig_panel.h"
#include "tests/rig/rig_rows.h"

namespace rig {
namespace {

using namespace camera;
using Catalogue = CameraPropertyCatalogue;

// The USB port of a listed camera, read from sysfs as the witness.
std::string PortOf(const std::string& node) {
  const std::vector<std::string> bus = ReadLines("/sys/class/video4linux/" + node + "/device/../busnum");
  const std::vector<std::string> path = ReadLines("/sys/class/video4linux/" + node + "/device/../devpath");
  if (bus.empty() || path.empty()) return "?";
  return bus[0] + "-" + path[0];
}

// Port -> id of every listed camera.
std::map<std::string, std::string> IdsByPort() {
  std::map<std::string, std::string> ids;
  for (const ListedCamera& camera : ListCameras()) ids[PortOf(camera.node)] = camera.deviceId;
  return ids;
}

std::string Describe(const std::map<std::string, std::string>& ids) {
  std::string text;
  for (const auto& [port, id] : ids) text += port + "=" + id + " ";
  return text;
}

// usb:PREFIX-SERIAL,... — with --cameras 3 --serial TWIN,TWIN,none: two twins
// and a camera without a serial.
void Identity(const Options& /*options*/) {
  const std::string prefix = "\\\\?\\usb#vid_1d6b&pid_0102&mi_00#";
  const std::map<std::string, std::string> first = IdsByPort();
  Note("ids: " + Describe(first));
  if (!CheckEqual(static_cast<long long>(first.size()), 3, "three cameras on three ports")) return;
  const std::map<std::string, std::string> expected{
      {"1-1", prefix + "TWIN-7"}, {"2-1", prefix + "TWIN-7&2-1"}, {"3-1", prefix + "3-1"}};
  Check(first == expected,
        "the twin on the first port has the serial's id, the other adds its port; no serial: the port",
        Describe(first));
  std::set<std::string> distinct;
  for (const auto& [port, id] : first) {
    distinct.insert(id);
    Check(id.size() <= v4l2::kMaxDeviceIdUnits, "the id of " + port + " fits a profile");
  }
  CheckEqual(static_cast<long long>(distinct.size()), 3, "no two cameras share an id");

  // Unplug and replug each camera on its port: every id comes back.
  for (int camera = 0; camera < 3; ++camera) {
    const std::string name = "camera " + std::to_string(camera);
    if (!UvcControl("unplug " + std::to_string(camera))) return;
    const std::map<std::string, std::string> without = IdsByPort();
    Note(name + " unplugged: " + Describe(without));
    if (camera == 0) {
      Check(without.count("2-1") != 0 && without.at("2-1") == prefix + "TWIN-7",
            "alone, the second twin has the serial's id");
    } else {
      Check(without.count("1-1") != 0 && without.at("1-1") == first.at("1-1"),
            "the first twin keeps its id while " + name + " is away");
    }
    if (!UvcControl("replug " + std::to_string(camera))) return;
    Check(IdsByPort() == first, name + " replugged: every camera has its id again",
          Describe(IdsByPort()));
  }
}

// With one camera whose serial is too long for a profile.
void LongSerial(const Options& /*options*/) {
  ListedCamera listed;
  if (!Check(FindCamera("video0", listed), "the camera on video0 is listed")) return;
  const std::vector<std::string> serial = ReadLines("/sys/class/video4linux/video0/device/../serial");
  Note("serial " + (serial.empty() ? std::string("(none)") : serial[0]) + ", id " + listed.deviceId);
  Check(!serial.empty() && serial[0].size() > v4l2::kMaxDeviceIdUnits, "the serial is long");
  Check(listed.deviceId.size() <= v4l2::kMaxDeviceIdUnits, "the id is 49 units at most",
        std::to_string(listed.deviceId.size()) + " units");
  Check(listed.deviceId.rfind("\\\\?\\usb#vid_1d6b&pid_0102&mi_00#", 0) == 0,
        "the id starts with vendor, product and interface");
}

// Unplugged while held: every call fails at once and cleanly, the panel
// survives, and after replug a new selection finds the camera with its id.
void Unplug(const Options& /*options*/) {
  ListedCamera listed;
  if (!Check(FindCamera("video0", listed), "the camera on video0 is listed")) return;
  const std::string id = listed.deviceId;
  BoundCamera camera;
  if (!Check(camera.Bind(listed), "the camera binds")) return;
  RefPtr<IEnumPins> pins;
  RefPtr<IPin> pin;
  camera.Filter()->EnumPins(pins);
  if (pins) pins->Next(pin);
  RefPtr<IAMVideoControl> videoControl = camera.Filter()->QueryVideoControl();
  auto panel = std::make_unique<RigPanel>();
  Check(panel->HasCamera(), "the panel holds the camera");
  // A thread sleeping on the camera's events hears that it is gone.
  std::mutex goneMutex;
  std::condition_variable goneChanged;
  bool told = false;
  RefPtr<IControlEvents> events = camera.Filter()->QueryControlEvents();
  if (events) events->SubscribeProperty(PropertyInterface::VideoProcAmp, VideoProcAmp_Brightness);
  std::unique_ptr<ControlEventWatcher> watcher = ControlEventWatcher::Start(
      events, [](const ControlEvent&) {},
      [&] {
        std::lock_guard lock(goneMutex);
        told = true;
        goneChanged.notify_all();
      });
  Check(watcher != nullptr, "a thread sleeps on the camera's events");

  if (!UvcControl("unplug 0")) return;
  {
    std::unique_lock lock(goneMutex);
    Check(goneChanged.wait_for(lock, std::chrono::seconds(5), [&] { return told; }),
          "the events' thread is told the camera is gone");
  }
  watcher.reset();
  const auto start = std::chrono::steady_clock::now();
  int calls = 0, failed = 0, wrong = 0;
  std::string wrongCalls;
  // A call that needs the device says it is gone; one the camera never
  // offered (Roll, automatic mode of a manual-only row) is refused as such.
  const auto count = [&](Status status, Status expected, const std::string& what) {
    ++calls;
    if (Failed(status)) ++failed;
    if (status != expected) {
      ++wrong;
      wrongCalls += what + "=" + std::to_string(status) + " ";
    }
  };
  for (int row = 0; row < Catalogue::kPropertyCount; ++row) {
    IPropertyControl* properties = camera.Interface(row);
    const std::int32_t property = Catalogue::PropertyId(row);
    const RowDriver& controls = RowDriverOf(row);
    const Status gone = controls.valueControl != 0 ? StatusDeviceGone : StatusNotSupported;
    const Status goneIfAuto = controls.autoKind != AutoKind::None ? gone : StatusNotSupported;
    const std::string name = controls.label;
    std::int32_t a, b, c, d, e;
    count(properties->GetRange(property, a, b, c, d, e), gone, name + ".GetRange");
    count(properties->Get(property, a, b), gone, name + ".Get");
    count(properties->Set(property, 0, VideoProcAmp_Flags_Manual), gone, name + ".Set manual");
    count(properties->Set(property, 0, VideoProcAmp_Flags_Auto), goneIfAuto, name + ".Set auto");
  }
  std::int32_t mode = 0;
  count(videoControl->GetCaps(pin.Get(), mode), StatusDeviceGone, "GetCaps");
  count(videoControl->GetMode(pin.Get(), mode), StatusDeviceGone, "GetMode");
  count(videoControl->SetMode(pin.Get(), 1), StatusDeviceGone, "SetMode");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Note(std::to_string(calls) + " calls after the unplug took " + std::to_string(seconds) + " s");
  CheckEqual(failed, calls, "every call on the unplugged camera fails");
  Check(wrong == 0, "every call that needs the camera says it is gone", wrongCalls);
  Check(ListCameras().empty(), "the unplugged camera is no longer listed");
  RefPtr<IBaseFilter> rebound;
  CheckEqual(listed.moniker->BindToObject(rebound), StatusDeviceGone,
             "binding the old entry says the device is gone");

  // The panel's own handlers on the vanished camera: nothing hangs.
  panel->MoveSlider(RowIndex("Brightness"), 12);
  panel->ClickAuto(RowIndex("White"));
  CheckEqual(panel->View(RowIndex("Brightness")).valueText, "12",
             "the panel shows the position asked for on the unplugged camera");
  panel->ClickDefault();
  panel.reset();

  if (!UvcControl("replug 0")) return;
  // The old node stays taken while descriptors on it are open, so the
  // camera may come back on another node; its id is what stays.
  bool found = false;
  std::string seen;
  for (const ListedCamera& again : ListCameras()) {
    seen += again.node + "=" + again.deviceId + " ";
    found = found || again.deviceId == id;
  }
  Check(found, "after replug a new selection finds the camera with the same id", seen);
  RigPanel reopened;
  CheckEqual(reopened.DeviceId(), id, "a new panel chooses the replugged camera");
}

RIG_SUITE("identity", Identity);
RIG_SUITE("long-serial", LongSerial);
RIG_SUITE("unplug", Unplug);

}  // namespace
}  // namespace rig
