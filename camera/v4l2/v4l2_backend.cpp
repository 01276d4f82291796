/*
 * Lists the V4L2 cameras and opens the one chosen. An enumerator scans the nodes, opening each
 * just long enough to read its capabilities, and wraps the results in monikers. A moniker opens
 * its node again when bound and checks that it is still the same camera. Nodes that permissions
 * keep closed never reach that scan's result; ListUnopenedDevices finds them separately and judges
 * them from text files. All these objects share one V4l2Io, which lives as long as the last of
 * them.
 */
#include "camera/v4l2/v4l2_backend.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "camera/list_enumerator.h"
#include "camera/v4l2/v4l2_device.h"
#include "camera/v4l2/v4l2_device_id.h"
#include "camera/v4l2/v4l2_filter.h"
#include "platform/text.h"

namespace camera::v4l2 {
namespace {

// A snapshot from the scan, kept after the node was closed. The card and bus texts serve later to
// recognise the camera again.
struct CaptureNode {
  std::string nodeName;
  std::string card;
  std::string driver;
  std::string busInfo;
  std::string displayName;
};

struct Capabilities {
  std::string card;
  std::string driver;
  std::string busInfo;
  bool isCapture = false;
};

// Reads a fixed-size kernel text field. The bound N matters when the text fills the field and
// leaves no terminator.
template <std::size_t N>
std::string FixedText(const std::uint8_t (&field)[N]) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, N));
}

// Returns 0 or a negative error; `result` is filled only on success.
int QueryCapabilities(V4l2Io& io, int fd, Capabilities& result) {
  v4l2_capability caps;
  std::memset(&caps, 0, sizeof caps);
  if (const int error = RetryIoctl(io, fd, VIDIOC_QUERYCAP, &caps); error < 0) return error;
  // `capabilities` covers the whole device, so a camera's metadata node shows the capture bit
  // there too. `device_caps`, when announced, describes this node alone.
  const std::uint32_t nodeCaps =
      (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
  // Metadata nodes lack the capture bit; memory-to-memory codecs are not cameras.
  result.isCapture = (nodeCaps & V4L2_CAP_VIDEO_CAPTURE) != 0 &&
                     (nodeCaps & (V4L2_CAP_VIDEO_M2M | V4L2_CAP_VIDEO_M2M_MPLANE)) == 0;
  result.card = FixedText(caps.card);
  result.driver = FixedText(caps.driver);
  result.busInfo = FixedText(caps.bus_info);
  return 0;
}

// Skips the five letters of "video": "video10" gives 10. A name without a clean number gets the
// largest value and sorts last.
std::uint64_t NodeNumber(const std::string& name) {
  std::uint64_t number = 0;
  const char* first = name.data() + std::min<std::size_t>(5, name.size());
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  return (error == std::errc{} && end == last) ? number : UINT64_MAX;
}

// Puts video2 before video10, which plain text order would not. The text decides between equal
// numbers, as in "video1" and "video01", so equal names end up adjacent, as std::unique needs.
bool NodeOrder(const std::string& a, const std::string& b) {
  const std::uint64_t numberA = NodeNumber(a);
  const std::uint64_t numberB = NodeNumber(b);
  return numberA != numberB ? numberA < numberB : a < b;
}

std::vector<CaptureNode> ScanCaptureNodes(V4l2Io& io) {
  std::vector<std::string> names = io.ListVideoNodes();
  std::sort(names.begin(), names.end(), NodeOrder);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<CaptureNode> nodes;
  std::vector<std::size_t> usbNodes;  // indices into `nodes`
  std::vector<UsbIdentity> usbIdentities;
  for (const std::string& name : names) {
    // A name with a path separator is not a node of /dev.
    if (name.empty() || name.find('/') != std::string::npos) continue;
    const int fd = RetryOpen(io, "/dev/" + name, CaptureNodeOpenFlags());
    if (fd < 0) continue;
    Capabilities caps;
    const int error = QueryCapabilities(io, fd, caps);
    // Closed before the result is judged, so that no path out of the loop body keeps the
    // descriptor.
    io.Close(fd);
    if (error < 0 || !caps.isCapture) continue;
    CaptureNode node{name, caps.card, caps.driver, caps.busInfo, {}};
    UsbIdentity usb;
    if (ReadUsbIdentity(io, name, usb)) {
      // The node is appended only further down, so the current size is the index it will get.
      usbNodes.push_back(nodes.size());
      usbIdentities.push_back(std::move(usb));
    } else {
      node.displayName = MakeDisplayName(MakeBusDeviceId(caps.busInfo, caps.driver, name), name);
    }
    nodes.push_back(std::move(node));
  }
  // USB ids are made together: twins are told apart by the others present.
  const std::vector<std::string> usbIds = MakeUsbDeviceIds(usbIdentities);
  // usbIds must follow the order of usbIdentities. With video0 and video4 on USB and video2 not,
  // usbNodes is {0, 2}, and usbIds[1] goes to nodes[2].
  for (std::size_t i = 0; i < usbNodes.size(); ++i) {
    CaptureNode& node = nodes[usbNodes[i]];
    node.displayName = MakeDisplayName(usbIds[i], node.nodeName);
  }
  return nodes;
}

}  // namespace

bool IsVirtualDriver(std::string_view driver, std::string_view busInfo) {
  // Loopback drivers that other programs feed (screen recorders, streaming
  // tools); and a node with no bus text has no bus of its own.
  constexpr std::string_view kLoopbackDrivers[] = {"v4l2 loopback", "v4l2loopback", "akvcam"};
  for (const std::string_view loopback : kLoopbackDrivers) {
    if (driver == loopback) return true;
  }
  // A prefix test, because an instance suffix can follow, as in "platform:v4l2loopback-000".
  return busInfo.empty() || busInfo.starts_with("platform:v4l2loopback");
}

namespace {

class V4l2Moniker final : public RefCounted<IMoniker> {
 public:
  V4l2Moniker(std::shared_ptr<V4l2Io> io, CaptureNode node)
      : m_io(std::move(io)), m_node(std::move(node)) {}

  Status ReadFriendlyName(std::u16string& name) override {
    if (m_node.card.empty()) return StatusFail;
    name = platform::Utf8ToUtf16(m_node.card);
    return StatusOk;
  }

  // `filter` is null after any failure. The node is opened afresh, since the scan kept no
  // descriptor.
  Status BindToObject(RefPtr<IBaseFilter>& filter) override {
    filter = nullptr;
    const int fd = RetryOpen(*m_io, "/dev/" + m_node.nodeName, CaptureNodeOpenFlags());
    if (fd < 0) return StatusFromError(fd);
    Capabilities caps;
    const int error = QueryCapabilities(*m_io, fd, caps);
    // After an unplug the node number may now name another device.
    if (error < 0 || !caps.isCapture || caps.card != m_node.card ||
        caps.busInfo != m_node.busInfo) {
      m_io->Close(fd);
      return error < 0 ? StatusFromError(error) : StatusDeviceGone;
    }
    // The descriptor stays open for the device made here; only the failure path above closes it.
    filter = MakeV4l2Filter(std::make_shared<V4l2Device>(m_io, fd, m_node.nodeName));
    return StatusOk;
  }

  Status GetDisplayName(std::u16string& name) override {
    name = platform::Utf8ToUtf16(m_node.displayName);
    return StatusOk;
  }

  bool IsVirtualDevice() override { return IsVirtualDriver(m_node.driver, m_node.busInfo); }

 private:
  std::shared_ptr<V4l2Io> m_io;
  CaptureNode m_node;
};

class V4l2CreateDevEnum final : public RefCounted<ICreateDevEnum> {
 public:
  explicit V4l2CreateDevEnum(std::shared_ptr<V4l2Io> io) : m_io(std::move(io)) {}
  Status CreateClassEnumerator(DeviceCategory category, RefPtr<IEnumMoniker>& devices,
                               std::uint32_t /*flags*/) override {
    devices = nullptr;
    // StatusFalse comes with null `devices`, both for another category and for no camera found, so
    // callers must not use the pointer on that status.
    if (category != DeviceCategory::VideoInput) return StatusFalse;
    std::vector<RefPtr<IMoniker>> monikers;
    // Each call scans again, so a new enumerator reflects the nodes present now.
    for (CaptureNode& node : ScanCaptureNodes(*m_io)) {
      monikers.push_back(MakeRef<V4l2Moniker>(m_io, std::move(node)));
    }
    if (monikers.empty()) return StatusFalse;
    devices = MakeRef<ListEnumMoniker>(std::move(monikers));
    return StatusOk;
  }

 private:
  std::shared_ptr<V4l2Io> m_io;
};

}  // namespace

// Write access is needed for shared writable buffer mappings. Non-blocking mode makes an empty
// queue return at once instead of stalling the caller, and close-on-exec keeps the camera from
// being held by started programs.
int CaptureNodeOpenFlags() { return O_RDWR | O_NONBLOCK | O_CLOEXEC; }

V4l2CameraBackend::V4l2CameraBackend(std::shared_ptr<V4l2Io> io) : m_io(std::move(io)) {}

std::unique_ptr<DeviceWatcher> V4l2CameraBackend::WatchDevices(DeviceChangeCallback changed) {
  return m_io->WatchVideoNodes(std::move(changed));
}

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Whether a node that cannot be opened is a capture node, without opening
// it: what udev found when it could (its database entry for the node), else
// the node a driver made first (uvcvideo's metadata node is its second).
bool LooksLikeCapture(V4l2Io& io, const std::string& name) {
  const std::string folder = "/sys/class/video4linux/" + name;
  std::string numbers;
  std::string entry;
  // The attribute "81:0" plus newline leads to /run/udev/data/c81:0; untrimmed, the newline would
  // become part of the path.
  if (io.ReadTextFile(folder + "/dev", numbers) && io.ReadTextFile("/run/udev/data/c" + Trimmed(numbers), entry)) {
    const std::string key = "E:ID_V4L_CAPABILITIES=";
    const std::size_t at = entry.find(key);
    if (at != std::string::npos) {
      const std::size_t end = entry.find('\n', at);
      // When udev recorded capabilities, they settle the answer and the index is not consulted.
      // The colons on both sides demand the whole word. If the line has no newline, the length
      // wraps to a huge value and substr stops at the end of the text.
      return entry.substr(at + key.size(), end - at - key.size()).find(":capture:") != std::string::npos;
    }
  }
  std::string index;
  // A missing index file counts as no capture node.
  return io.ReadTextFile(folder + "/index", index) && Trimmed(index) == "0";
}

}  // namespace

// Tries every node in the scan's order, but reports only those refused for lack of permission that
// also look like cameras.
std::vector<UnopenedDevice> V4l2CameraBackend::ListUnopenedDevices() {
  std::vector<std::string> names = m_io->ListVideoNodes();
  std::sort(names.begin(), names.end(), NodeOrder);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<UnopenedDevice> unopened;
  for (const std::string& name : names) {
    if (name.empty() || name.find('/') != std::string::npos) continue;
    const std::string node = "/dev/" + name;
    const int fd = RetryOpen(*m_io, node, CaptureNodeOpenFlags());
    // A node that opens is left to the enumerator, so it is closed at once and not listed here.
    if (fd >= 0) {
      m_io->Close(fd);
      continue;
    }
    // Other errors, such as a node that has vanished or is busy, are not a matter of access and
    // are passed over.
    if (fd != -EACCES && fd != -EPERM) continue;
    if (!LooksLikeCapture(*m_io, name)) continue;
    unopened.push_back(UnopenedDevice{node, StatusAccessDenied});
  }
  return unopened;
}

RefPtr<ICreateDevEnum> V4l2CameraBackend::NewDeviceEnumerator() {
  return MakeRef<V4l2CreateDevEnum>(m_io);
}

}  // namespace camera::v4l2
