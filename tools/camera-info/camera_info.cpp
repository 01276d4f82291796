// Lists the capture devices of the backend VIVEDUZA_CAMERA chooses, with
// every property's range, value and mode, the pins, the camera's other
// controls, the published shared record and the device the program would
// adjust.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/camera_backend.h"
#include "camera/camera_property_catalogue.h"
#include "camera/device_selection.h"
#include "camera/extra_controls.h"
#include "camera/sim/sim_description.h"
#include "camera/v4l2/hotplug_watcher.h"
#include "platform/linux/environment.h"
#include "platform/linux/linux_platform.h"
#include "platform/text.h"

namespace {

using namespace camera;

// Prints a text report on the cameras to stdout and carries on past what it cannot read, putting a
// status or a placeholder there instead. main creates and starts the backend, walks the device
// enumerator and binds each device to a filter; the Print functions then query that filter's
// interfaces and print what they hold. After the devices come the shared record, the result of the
// device selection and, for backends that are not simulated, the hotplug source. The backend is
// stopped last.
std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// Serves both the caps of a range and the current mode. The whole value is compared, not single
// bits: both flags together give "auto,manual", while a value with any further bit set gives
// "other".
const char* ModeText(std::int32_t bits) {
  switch (bits) {
    case 0:
      return "none";
    case VideoProcAmp_Flags_Auto:
      return "auto";
    case VideoProcAmp_Flags_Manual:
      return "manual";
    case VideoProcAmp_Flags_Auto | VideoProcAmp_Flags_Manual:
      return "auto,manual";
    default:
      return "other";
  }
}

// Walks the ids from 0 to count - 1, so callers pass the last id plus one. A null interface is
// accepted and reported, and an id without a range is reported and skipped without asking for its
// value.
void PrintProperties(IPropertyControl* properties, PropertyInterface interface, std::int32_t count,
                     const char* title) {
  std::printf("  %s:\n", title);
  if (properties == nullptr) {
    std::printf("    (interface missing)\n");
    return;
  }
  for (std::int32_t id = 0; id < count; ++id) {
    const std::string name(sim::SimPropertyName(interface, id));
    std::int32_t minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
    const Status range = properties->GetRange(id, minimum, maximum, step, defaultValue, caps);
    if (Failed(range)) {
      std::printf("    %-36s no range (status %d)\n", name.c_str(), range);
      continue;
    }
    // No newline here: one of the two branches below ends the line, with the value or with the
    // status of the failed read.
    std::printf("    %-36s %d..%d step %d default %d caps %s", name.c_str(), minimum, maximum, step,
                defaultValue, ModeText(caps));
    std::int32_t value = 0, mode = 0;
    const Status got = properties->Get(id, value, mode);
    if (Failed(got)) {
      std::printf("  value unreadable (status %d)\n", got);
    } else {
      std::printf("  value %d mode %s\n", value, ModeText(mode));
    }
  }
}

void PrintPins(IBaseFilter& filter) {
  std::printf("  pins:\n");
  RefPtr<IEnumPins> pins;
  if (Failed(filter.EnumPins(pins)) || !pins) {
    std::printf("    (no pin enumerator)\n");
    return;
  }
  RefPtr<IAMVideoControl> videoControl = filter.QueryVideoControl();
  RefPtr<IPin> pin;
  // The index also advances for pins left early by continue, so the numbers match the enumeration
  // order.
  for (int index = 0; pins->Next(pin) == StatusOk && pin; ++index) {
    PinDirection direction = PINDIR_INPUT;
    pin->QueryDirection(direction);
    std::printf("    pin %d %s", index, direction == PINDIR_OUTPUT ? "output" : "input");
    if (!videoControl) {
      std::printf("  (no video control)\n");
      continue;
    }
    std::int32_t caps = 0, mode = 0;
    const Status gotCaps = videoControl->GetCaps(pin.Get(), caps);
    const Status gotMode = videoControl->GetMode(pin.Get(), mode);
    // Caps and mode are judged separately, so a pin whose caps cannot be read still shows its
    // mode, as in "flip unknown  mode 0".
    std::printf("  flip %s  mode ", Failed(gotCaps) ? "unknown"
                                    : (caps & VideoControlFlag_FlipHorizontal) != 0 ? "yes"
                                                                                    : "no");
    if (Failed(gotMode)) {
      std::printf("unreadable\n");
    } else {
      std::printf("%d\n", mode);
    }
  }
}

// One line per control in the form `v4l2-ctl --list-ctrls-menus` prints,
// menu items below their control.
void PrintExtraControls(IBaseFilter& filter) {
  std::printf("  other controls:\n");
  RefPtr<IExtraControls> extras = filter.QueryExtraControls();
  if (!extras) {
    std::printf("    (interface missing)\n");
    return;
  }
  std::vector<ExtraControlInfo> controls;
  // A failed listing and an empty one are told apart: the first prints its status and returns, the
  // second prints "(none)" below.
  if (const Status listed = extras->ListControls(controls); Failed(listed)) {
    std::printf("    (cannot be listed, status %d)\n", listed);
    return;
  }
  if (controls.empty()) std::printf("    (none)\n");
  for (const ExtraControlInfo& control : controls) {
    const std::string type(ExtraControlTypeName(control.type));
    std::printf("    %s 0x%08x (%s) :", ExtraControlKey(control.name).c_str(), control.id,
                type.c_str());
    // Such a control still gets its key, id and type on the line; its range, value and menu items
    // are left out.
    if (!IsShownType(control.type)) {
      std::printf(" not shown (the window has no form for this type)\n");
      continue;
    }
    // The cast matches %lld on platforms where std::int64_t is long rather than long long.
    const auto number = [](const char* key, std::int64_t value) {
      std::printf(" %s=%lld", key, static_cast<long long>(value));
    };
    // Integers get min, max and step; booleans and buttons get no range; other shown types get min
    // and max without a step. A boolean with default 1 and a read value of 0 thus prints
    // "default=1 value=0", and a button has no default either.
    if (control.type == ExtraControlType::Integer) {
      number("min", control.minimum);
      number("max", control.maximum);
      number("step", control.step);
    } else if (control.type != ExtraControlType::Boolean &&
               control.type != ExtraControlType::Button) {
      number("min", control.minimum);
      number("max", control.maximum);
    }
    if (control.type != ExtraControlType::Button) number("default", control.defaultValue);
    if (control.valueRead) number("value", control.value);
    std::string flags;
    // Joins the words of the flags that are set, with commas only between them: read-only and
    // inactive give "flags=read-only,inactive", and no flags print nothing.
    for (const auto& [set, word] : {std::pair{control.readOnly, "read-only"},
                                    std::pair{control.writeOnly, "write-only"},
                                    std::pair{control.inactive, "inactive"}}) {
      if (!set) continue;
      if (!flags.empty()) flags += ",";
      flags += word;
    }
    if (!flags.empty()) std::printf(" flags=%s", flags.c_str());
    std::printf("  \"%s\"\n", control.name.c_str());
    for (const ExtraMenuItem& item : control.items) {
      // An integer menu's entries are numbers held in value; other entries are printed by name.
      if (control.type == ExtraControlType::IntegerMenu) {
        std::printf("      %d: %lld\n", item.index, static_cast<long long>(item.value));
      } else {
        std::printf("      %d: %s\n", item.index, item.name.c_str());
      }
    }
  }
}

}  // namespace

int main() {
  // An unset variable and an empty one both end up as the empty string, shown as the default.
  const std::string choice = platform::ProcessEnvironment()(kCameraBackendVariable).value_or("");
  std::printf("backend: %s\n", choice.empty() ? "v4l2 (default)" : choice.c_str());
  // rfind with position 0 is a prefix test, and substr(4) drops "sim:" to leave the file name. The
  // description parsed here is used only to report a load error on stderr; the run continues
  // either way.
  if (choice.rfind("sim:", 0) == 0) {
    sim::SimDescription description;
    std::string error;
    if (!sim::LoadSimDescriptionFile(choice.substr(4), description, &error)) {
      std::fprintf(stderr, "camera-info: %s\n", error.c_str());
    }
  }

  platform::LinuxPlatform linuxPlatform;
  const platform::Platform& services = linuxPlatform.Services();
  // No state file: listing the devices changes nothing a test script watches.
  std::unique_ptr<CameraBackend> backend = CreateCameraBackend(choice, services.clock, "");
  backend->Start();
  RefPtr<ICreateDevEnum> create;
  RefPtr<IEnumMoniker> devices;
  // The || keeps create from being used when the first call failed. The second call is compared
  // with StatusOk, so even a status that is no failure, but not StatusOk, counts as no devices.
  if (Failed(backend->CreateDeviceEnumerator(create)) ||
      create->CreateClassEnumerator(DeviceCategory::VideoInput, devices, 0) != StatusOk) {
    std::printf("no video capture devices\n");
  } else {
    RefPtr<IMoniker> device;
    for (int index = 0; devices->Next(device) == StatusOk && device; ++index) {
      std::u16string friendly, display;
      const bool named = Succeeded(device->ReadFriendlyName(friendly));
      const char* mark = "";
      // The name is tested first, so a device that matches both tests gets the stronger mark.
      // Without a readable name only the driver test applies.
      if (named && IsVirtualDeviceName(friendly)) {
        mark = "  [virtual, never chosen]";
      } else if (device->IsVirtualDevice()) {
        mark = "  [virtual driver, chosen only without a physical camera]";
      }
      std::printf("device %d: %s%s\n", index, named ? Utf8(friendly).c_str() : "(no friendly name)",
                  mark);
      if (Succeeded(device->GetDisplayName(display))) {
        char16_t id[kDeviceIdCapacity];
        ExtractDeviceId(display, id, kDeviceIdCapacity);
        std::printf("  display name: %s\n  device id:    %s\n", Utf8(display).c_str(),
                    Utf8(platform::BufferText(id, kDeviceIdCapacity)).c_str());
      } else {
        std::printf("  display name: (unreadable)\n");
      }
      RefPtr<IBaseFilter> filter;
      const Status bound = device->BindToObject(filter);
      // One device that cannot be bound does not end the listing; the loop goes on to the next.
      if (Failed(bound) || !filter) {
        std::printf("  cannot be opened (status %d)\n", bound);
        continue;
      }
      // The temporary returned by the query lives until the full call ends, so the raw pointer
      // stays valid inside PrintProperties. The + 1 includes Gain itself, as the loop stops before
      // count.
      PrintProperties(filter->QueryVideoProcAmp().Get(), PropertyInterface::VideoProcAmp,
                      VideoProcAmp_Gain + 1, "video processing");
      PrintProperties(filter->QueryCameraControl().Get(), PropertyInterface::CameraControl,
                      CameraControl_Focus + 1, "camera control");
      PrintPins(*filter);
      PrintExtraControls(*filter);
    }
  }

  // The record's reader and the device choice write their diagnostic lines
  // to stderr: what is printed so far goes first, so that the two streams in
  // one pipe keep their lines whole.
  std::fflush(stdout);
  // Left uninitialised, since it is read only when ReadSharedCaptureRecord returns true.
  char16_t published[kDeviceIdCapacity];
  std::uint32_t aux = 0;
  if (ReadSharedCaptureRecord(services, published, kDeviceIdCapacity, &aux)) {
    std::printf("published device: %s (aux %u)\n",
                Utf8(platform::BufferText(published, kDeviceIdCapacity)).c_str(), aux);
  } else {
    std::printf("published device: none\n");
  }
  RefPtr<IBaseFilter> chosen;
  char16_t deviceId[kDeviceIdCapacity] = {};
  // The published line was printed after the earlier flush, so it needs its own before the
  // selection writes to stderr.
  std::fflush(stdout);
  SelectCaptureDevice(*backend, services, chosen, deviceId, kDeviceIdCapacity);
  std::printf("chosen: %s\n", chosen ? Utf8(platform::BufferText(deviceId, kDeviceIdCapacity)).c_str()
                                     : "no camera");
  // Without the colon, this prefix matches plain "sim" as well as "sim:" with a file, so neither
  // reports hotplug.
  if (choice.rfind("sim", 0) != 0) {
    // How the program would hear of cameras plugged in or unplugged here.
    v4l2::HotplugSource source = v4l2::HotplugSource::None;
    // The callback does nothing because the watcher is created only to learn which source it
    // settled on, returned through the pointer.
    auto watcher = v4l2::WatchVideoNodeHotplug([] {}, &source);
    std::printf("hotplug: %s\n", source == v4l2::HotplugSource::Udev ? "udev monitor"
                                  : source == v4l2::HotplugSource::Kernel
                                      ? "kernel uevents and inotify on /dev (no udev)"
                                      : "none (the device list is read at start only)");
  }
  backend->Stop();
  return 0;
}
