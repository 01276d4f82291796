/*
 * Reaches a camera by two separate routes, so a suite can compare what the program's own code
 * reports with what the kernel driver holds. One route runs through the v4l2 backend: listing
 * yields monikers, binding one yields the two property interfaces, and catalogue rows are then
 * read and set through them. The other sends V4L2 ioctls straight to a /dev node. The device log
 * helpers show which writes reached the camera itself: take the log's length before an action,
 * then search from there.
 */
#include "tests/rig/rig_camera.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "camera/camera_property_catalogue.h"
#include "camera/device_selection.h"
#include "platform/linux/linux_platform.h"
#include "platform/text.h"
#include "tests/rig/rig_check.h"

namespace rig {

using namespace camera;

namespace {

// First called while Backend builds its static, so it is constructed earlier and destroyed later
// than the backend that was given its clock.
platform::LinuxPlatform& LinuxServices() {
  static platform::LinuxPlatform services;
  return services;
}

// Returns 0 or a negated errno, such as -EINVAL, and retries when a signal interrupts the call.
// Non-negative ioctl results all become 0.
int Xioctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result < 0 ? -errno : 0;
}

}  // namespace

CameraBackend& Backend() {
  static std::unique_ptr<CameraBackend> backend = [] {
    auto made = CreateCameraBackend("v4l2", LinuxServices().Services().clock, "");
    made->Start();
    return made;
  }();
  return *backend;
}

std::vector<ListedCamera> ListCameras() {
  std::vector<ListedCamera> cameras;
  RefPtr<ICreateDevEnum> create;
  RefPtr<IEnumMoniker> devices;
  // The second test is against StatusOk rather than Failed, so a success code other than StatusOk
  // also gives an empty list.
  if (Failed(Backend().CreateDeviceEnumerator(create)) ||
      create->CreateClassEnumerator(DeviceCategory::VideoInput, devices, 0) != StatusOk) {
    return cameras;
  }
  RefPtr<IMoniker> moniker;
  while (devices->Next(moniker) == StatusOk && moniker) {
    ListedCamera camera;
    std::u16string text;
    if (Succeeded(moniker->ReadFriendlyName(text))) camera.friendlyName = platform::Utf16ToUtf8(text);
    text.clear();
    if (Succeeded(moniker->GetDisplayName(text))) {
      camera.displayName = platform::Utf16ToUtf8(text);
      char16_t id[kDeviceIdCapacity];
      ExtractDeviceId(text, id, kDeviceIdCapacity);
      camera.deviceId = platform::Utf16ToUtf8(platform::BufferText(id, kDeviceIdCapacity));
      // The node is whatever follows the last backslash, so a name ending in "\video0" gives
      // "video0". With no backslash it stays empty, yet the camera is still listed.
      const std::size_t slash = camera.displayName.rfind('\\');
      if (slash != std::string::npos) camera.node = camera.displayName.substr(slash + 1);
    }
    camera.moniker = moniker;
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

bool FindCamera(const std::string& node, ListedCamera& found) {
  for (ListedCamera& camera : ListCameras()) {
    if (camera.node == node) {
      found = std::move(camera);
      return true;
    }
  }
  return false;
}

// True means the filter was bound, not that both interfaces exist; Read and Set check for a null
// one.
bool BoundCamera::Bind(const ListedCamera& camera) {
  m_filter = nullptr;
  if (!camera.moniker || Failed(camera.moniker->BindToObject(m_filter)) || !m_filter) return false;
  m_procAmp = m_filter->QueryVideoProcAmp();
  m_cameraControl = m_filter->QueryCameraControl();
  return true;
}

IPropertyControl* BoundCamera::Interface(int row) const {
  return CameraPropertyCatalogue::Interface(row) == PropertyInterface::VideoProcAmp
             ? static_cast<IPropertyControl*>(m_procAmp.Get())
             : static_cast<IPropertyControl*>(m_cameraControl.Get());
}

// The range and the value keep separate statuses, so one failing does not hide the other. Without
// an interface the Row keeps its defaults.
Row BoundCamera::Read(int row) const {
  Row result;
  IPropertyControl* properties = Interface(row);
  if (properties == nullptr) return result;
  const std::int32_t id = CameraPropertyCatalogue::PropertyId(row);
  result.rangeStatus = properties->GetRange(id, result.minimum, result.maximum, result.step,
                                            result.defaultValue, result.caps);
  result.getStatus = properties->Get(id, result.value, result.mode);
  return result;
}

Status BoundCamera::Set(int row, std::int32_t value, std::int32_t flags) const {
  IPropertyControl* properties = Interface(row);
  if (properties == nullptr) return StatusNotSupported;
  return properties->Set(CameraPropertyCatalogue::PropertyId(row), value, flags);
}

int RowIndex(const char* label) {
  for (int row = 0; row < CameraPropertyCatalogue::kPropertyCount; ++row) {
    if (std::strcmp(CameraPropertyCatalogue::LabelName(row), label) == 0) return row;
  }
  return -1;
}

// A failed open is not reported here: the descriptor stays negative and the later ioctls return an
// error.
DriverNode::DriverNode(const std::string& node)
    : m_fd(open(("/dev/" + node).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}

DriverNode::~DriverNode() {
  if (m_fd >= 0) close(m_fd);
}

int DriverNode::Get(std::uint32_t id, std::int32_t& value) const {
  v4l2_control control{};
  control.id = id;
  const int result = Xioctl(m_fd, VIDIOC_G_CTRL, &control);
  if (result == 0) value = control.value;
  return result;
}

int DriverNode::Set(std::uint32_t id, std::int32_t value) const {
  v4l2_control control{};
  control.id = id;
  control.value = value;
  return Xioctl(m_fd, VIDIOC_S_CTRL, &control);
}

int DriverNode::Flags(std::uint32_t id, std::uint32_t& flags) const {
  v4l2_queryctrl query{};
  query.id = id;
  const int result = Xioctl(m_fd, VIDIOC_QUERYCTRL, &query);
  if (result == 0) flags = query.flags;
  return result;
}

bool DriverNode::IsCapture() const {
  v4l2_capability caps{};
  if (Xioctl(m_fd, VIDIOC_QUERYCAP, &caps) < 0) return false;
  // The capabilities field covers the whole device, so a metadata node beside a capture node would
  // pass too; device_caps describes just the opened node.
  const std::uint32_t node =
      (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
  return (node & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

std::vector<std::string> VideoNodes() {
  std::vector<std::string> nodes;
  if (DIR* dir = opendir("/dev")) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strncmp(entry->d_name, "video", 5) == 0) nodes.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  // Shorter names sort first, which puts video2 before video10.
  std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return nodes;
}

void PauseMilliseconds(int milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

std::vector<std::string> DeviceLog(int camera) {
  return ReadLines("/run/uvc/cam" + std::to_string(camera) + ".log");
}

// Settled means five polls in a row, 20 ms apart, with an unchanged line count, so about 100 ms of
// quiet. After 150 polls, at least 3 s, it returns the latest log even if lines are still
// arriving.
std::vector<std::string> SettledDeviceLog(int camera) {
  std::vector<std::string> log = DeviceLog(camera);
  for (int quiet = 0, attempt = 0; quiet < 5 && attempt < 150; ++attempt) {
    PauseMilliseconds(20);
    std::vector<std::string> now = DeviceLog(camera);
    quiet = now.size() == log.size() ? quiet + 1 : 0;
    log = std::move(now);
  }
  return log;
}

bool LastDeviceWrite(const std::vector<std::string>& log, std::size_t skip, const std::string& name,
                     std::string& value) {
  bool found = false;
  // The arrow directly after the name keeps white_balance_temperature from matching
  // white_balance_temperature_auto. The scan runs on to the end, so the last match wins: "SET_CUR
  // brightness <- 64" gives "64".
  const std::string marker = "SET_CUR " + name + " <- ";
  for (std::size_t i = skip; i < log.size(); ++i) {
    const std::size_t at = log[i].find(marker);
    if (at == std::string::npos) continue;
    value = log[i].substr(at + marker.size());
    found = true;
  }
  return found;
}

}  // namespace rig
