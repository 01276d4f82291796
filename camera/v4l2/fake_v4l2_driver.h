// A scripted V4L2 driver behind V4l2Io for tests: device nodes with their
// capabilities and controls, a sysfs tree, unplugging and injected errors,
// and a log of every ioctl. Tests script it without the kernel header.
#pragma once

#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "camera/v4l2/v4l2_io.h"

namespace camera::v4l2::fake {

// Control ids and exposure menu entries, taken from the kernel header.
namespace cid {
extern const std::uint32_t Brightness;
extern const std::uint32_t Contrast;
extern const std::uint32_t Hue;
extern const std::uint32_t HueAuto;
extern const std::uint32_t Saturation;
extern const std::uint32_t Sharpness;
extern const std::uint32_t Gamma;
extern const std::uint32_t WhiteBalanceTemperature;
extern const std::uint32_t AutoWhiteBalance;
extern const std::uint32_t BacklightCompensation;
extern const std::uint32_t Gain;
extern const std::uint32_t AutoGain;
extern const std::uint32_t ExposureAuto;
extern const std::uint32_t ExposureAbsolute;
extern const std::uint32_t FocusAbsolute;
extern const std::uint32_t FocusAuto;
extern const std::uint32_t ZoomAbsolute;
extern const std::uint32_t PanAbsolute;
extern const std::uint32_t TiltAbsolute;
extern const std::uint32_t IrisAbsolute;
extern const std::uint32_t HFlip;
extern const std::uint32_t PowerLineFrequency;
extern const std::uint32_t ExposureAutoPriority;
extern const std::uint32_t VFlip;
extern const std::uint32_t UserClassBase;    // first id of the user class
extern const std::uint32_t CameraClassBase;  // first id of the camera class
extern const std::uint32_t UserClass;        // the user class's own class control
}  // namespace cid

namespace exposure {
extern const std::int32_t Auto;
extern const std::int32_t Manual;
extern const std::int32_t ShutterPriority;
extern const std::int32_t AperturePriority;
}  // namespace exposure

enum class FakeControlType {
  Integer,
  Boolean,
  Menu,
  Integer64,
  Button,
  IntegerMenu,
  String,
  Bitmask,
  U8Array,       // a compound control with a payload
  ControlClass,  // the heading control of a class, listed by enumeration
};

struct FakeControl {
  std::uint32_t id = 0;
  FakeControlType type = FakeControlType::Integer;
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t step = 1;
  std::int32_t defaultValue = 0;
  std::int32_t value = 0;
  std::vector<std::int32_t> menuEntries;  // the indices a menu lists
  // Per entry: a menu's names ("entry N" when missing), an integer menu's
  // values (the index when missing).
  std::vector<std::string> menuNames;
  std::vector<std::int64_t> menuValues;
  std::string name;  // empty: "control N"
  bool disabled = false;
  bool readOnly = false;
  bool writeOnly = false;
  bool inactive = false;  // always reported inactive
  // Held by another handle: reported grabbed, writes refused with EBUSY.
  bool grabbed = false;
  // While control `autoPartner` is not at `partnerManualValue` this control
  // reports itself inactive and refuses writes with `errorWhileAuto`.
  std::uint32_t autoPartner = 0;
  std::int32_t partnerManualValue = 0;
  int errorWhileAuto = EBUSY;
  // Every ioctl on this control fails with this errno (0: none).
  int failWith = 0;
};

enum class NodeKind { VideoCapture, Metadata };

// One size of a pixel format the node streams in, with its frame intervals
// as {numerator, denominator} seconds.
struct FakeStreamMode {
  std::uint32_t pixelFormat = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> intervals;
};

struct FakeStreaming {
  // What the node lists (in this order); none: it lists no formats.
  std::vector<FakeStreamMode> modes;
  // The current format and interval; the first mode's when left at 0.
  std::uint32_t pixelFormat = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::pair<std::uint32_t, std::uint32_t> interval{1, 30};
  // Another program streams: setting a format, requesting buffers and
  // starting the stream fail with this errno (0: none).
  int busyError = 0;
  // Who the holders' lookup names.
  std::vector<std::string> holders;
};
struct FakeNode {
  std::string name;  // "video0"
  NodeKind kind = NodeKind::VideoCapture;
  std::string driver = "uvcvideo";
  std::string card;
  std::string busInfo;
  // Older drivers do not report per-node capabilities.
  bool reportsDeviceCaps = true;
  // Older drivers know only VIDIOC_QUERYCTRL (VIDIOC_QUERY_EXT_CTRL: ENOTTY).
  bool extendedQuery = true;
  // Where /sys/class/video4linux/<name>/device leads; empty: nowhere.
  std::string sysfsDevice;
  std::vector<FakeControl> controls;
  int openError = 0;  // Open fails with this errno (0: opens)
  // Control events (VIDIOC_SUBSCRIBE_EVENT) are answered; false: ENOTTY.
  bool hasEvents = true;
  FakeStreaming streaming;

  FakeControl* Control(std::uint32_t id);
};

struct FakeUsbDevice {
  std::string vendorId;
  std::string productId;
  std::string serial;  // empty: the device has no serial attribute
  std::string busNumber = "1";
  std::string devicePath = "2";  // port chain on that bus, "2" or "1.4"
  int interfaceNumber = 0;
};

enum class FakeRequest {
  QueryCap,
  QueryCtrl,
  QueryExtCtrl,
  QueryMenu,
  GetCtrl,
  SetCtrl,
  SubscribeEvent,
  UnsubscribeEvent,
  DequeueEvent,
  Other
};

struct FakeIoctl {
  std::string node;
  FakeRequest request = FakeRequest::Other;
  std::uint32_t control = 0;
  std::int32_t value = 0;  // the value written by SetCtrl
  int result = 0;          // 0 or a negative errno
};

class FakeV4l2Driver final : public V4l2Io {
 public:
  FakeNode& AddNode(FakeNode node);
  FakeNode* Node(const std::string& name);
  // Writes the device's sysfs attributes; returns the interface directory
  // to put in FakeNode::sysfsDevice.
  std::string AddUsbDevice(const FakeUsbDevice& device);
  void SetSysfsFile(const std::string& path, const std::string& text);

  // The node disappears: it is no longer listed or openable, and every
  // ioctl on a descriptor still open fails with ENODEV, also once another
  // node of that name is added.
  void Unplug(const std::string& name);
  // The next `count` ioctls are interrupted (EINTR) without effect.
  void InterruptNextIoctls(int count) { m_interruptsLeft = count; }

  // Another program's changes, or the driver's own, as the kernel's control
  // framework tells of them: every descriptor subscribed to the control
  // gets an event (one waits per control; a newer one takes its place at
  // the end, with both events' changes), and controls whose inactive flag
  // follows it get a flags event. False when there is no such control.
  // The value is clamped to the range as a write would be.
  bool ChangeControl(const std::string& node, std::uint32_t control, std::int32_t value);
  bool SetGrabbed(const std::string& node, std::uint32_t control, bool grabbed);
  bool ChangeRange(const std::string& node, std::uint32_t control, std::int32_t minimum,
                   std::int32_t maximum, std::int32_t step, std::int32_t defaultValue);
  // Events waiting on descriptor `fd`.
  std::size_t PendingEvents(int fd) const;
  // The descriptors open on `node`, oldest first.
  std::vector<int> OpenDescriptorsOf(const std::string& node) const;

  const std::vector<FakeIoctl>& Calls() const { return m_calls; }
  // The successful writes, in order, as {control, value} of `node`.
  std::vector<std::pair<std::uint32_t, std::int32_t>> WrittenControls(const std::string& node) const;
  void ClearCalls() { m_calls.clear(); }
  std::size_t OpenDescriptors() const { return m_open.size(); }
  const std::vector<int>& OpenFlags() const { return m_openFlags; }

  // ---- Streaming (fake_v4l2_stream.cpp); safe from any thread ----
  // The camera fills the oldest buffer queued on `node` with `bytes` and
  // hands it back; false when no buffer is queued (the frame is lost, as
  // a driver loses it). `error` marks the buffer as damaged.
  bool DeliverFrame(const std::string& node, const std::vector<std::uint8_t>& bytes,
                    bool error = false);
  // Another program starts (errno EBUSY) or stops (0) streaming the node;
  // stopping tells whoever watches the node closing.
  void SetBusy(const std::string& node, int error, std::vector<std::string> holders = {});
  bool IsStreaming(const std::string& node) const;
  // Buffers requested on the node, and of those, mapped now.
  std::size_t RequestedBuffers(const std::string& node) const;
  std::size_t MappedBuffers() const;
  // Buffers queued to the driver, waiting to be filled.
  std::size_t QueuedBuffers(const std::string& node) const;
  // The node's current format as {pixel format, width, height}.
  FakeStreamMode CurrentMode(const std::string& node) const;

  int Open(const std::string& path, int flags) override;
  void Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  std::vector<std::string> ListVideoNodes() override;
  bool ReadTextFile(const std::string& path, std::string& text) override;
  void* MapBuffer(int fd, std::size_t length, std::uint32_t offset) override;
  void UnmapBuffer(void* address, std::size_t length) override;
  int WaitForStream(int fd, int wakeFd, int timeoutMs) override;
  int WatchNodeClosing(const std::string& path) override;
  std::vector<std::string> ProgramsHolding(const std::string& path) override;

  FakeV4l2Driver() = default;
  ~FakeV4l2Driver() override;
  FakeV4l2Driver(const FakeV4l2Driver&) = delete;
  FakeV4l2Driver& operator=(const FakeV4l2Driver&) = delete;

 private:
  int ControlIoctl(FakeNode& node, int fd, FakeIoctl& call, void* argument);
  int EventIoctl(FakeNode& node, int fd, FakeIoctl& call, void* argument);
  bool IsInactive(FakeNode& node, const FakeControl& control);
  std::uint32_t FlagsOf(FakeNode& node, const FakeControl& control);
  // Tells the subscribers of `control` but `except` (-1: none), or only
  // `only` when it is not -1.
  void QueueEvent(FakeNode& node, const FakeControl& control, std::uint32_t changes, int except,
                  int only = -1);
  // The value of `control` became `value`, made through `writer` (-1:
  // another program); events follow.
  void Changed(FakeNode& node, FakeControl& control, std::int32_t value, int writer);

  struct FakeEvent {
    std::uint32_t control = 0;
    std::uint32_t changes = 0;
    std::int32_t value = 0;
    std::uint32_t flags = 0;
    std::int32_t minimum = 0, maximum = 0, step = 0, defaultValue = 0;
    std::uint32_t sequence = 0;
  };
  struct Subscriber {
    std::vector<std::uint32_t> controls;
    std::vector<std::uint32_t> feedback;  // subscribed with V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK
    std::vector<FakeEvent> queue;
    std::uint32_t sequence = 0;
  };
  // A node's buffer queue, kept by name: it outlives an unplug.
  struct Queue {
    int owner = -1;  // the descriptor that requested the buffers
    bool streaming = false;
    std::vector<std::vector<std::uint8_t>> buffers;
    std::deque<std::uint32_t> queued;
    struct Filled {
      std::uint32_t index;
      std::uint32_t bytes;
      bool error;
      std::uint32_t sequence;
    };
    std::deque<Filled> filled;
    std::uint32_t sequence = 0;
    std::vector<int> closingWatches;  // eventfds the fake signals
  };

  static bool IsStreamRequest(unsigned long request);
  int StreamIoctl(int fd, FakeNode& node, unsigned long request, void* argument);
  void ReleaseQueue(Queue& queue);
  void TellClosing(Queue& queue);
  int WakeOf(int fd);
  void WakeStreams(const std::string& node);

  mutable std::recursive_mutex m_mutex;
  std::map<std::string, Queue> m_queues;
  std::map<int, int> m_wakes;  // descriptor -> eventfd its waits sleep on
  // Descriptors open when their node was unplugged: dead even if a node
  // of the same name comes.
  std::vector<int> m_deadDescriptors;
  std::size_t m_mapped = 0;

  std::vector<FakeNode> m_nodes;  // present ones
  std::vector<std::string> m_unplugged;
  std::map<int, std::string> m_open;  // descriptor -> node name
  std::map<int, Subscriber> m_subscribers;  // by descriptor
  std::vector<int> m_openFlags;
  int m_nextFd = 100;
  int m_interruptsLeft = 0;
  std::map<std::string, std::string> m_sysfs;
  std::vector<FakeIoctl> m_calls;
};

// Controls as a driver lists them, for scripting one.
FakeControl IntegerControl(std::uint32_t id, std::int32_t minimum, std::int32_t maximum,
                           std::int32_t defaultValue, std::int32_t value, std::int32_t step = 1);
FakeControl BooleanControl(std::uint32_t id, std::int32_t value);
// A control of any type, at its default `value`.
FakeControl TypedControl(std::uint32_t id, FakeControlType type, std::int32_t minimum,
                         std::int32_t maximum, std::int32_t value, std::string name = {});
FakeControl MenuControl(std::uint32_t id, std::vector<std::int32_t> entries, std::int32_t value);
// Inactive and refusing writes while `partner` is not at `manualValue`.
FakeControl PartneredControl(FakeControl control, std::uint32_t partner, std::int32_t manualValue,
                             int errorWhileAuto = EBUSY);

// The controls of a common UVC webcam as its driver answers: automatic white
// balance, exposure and focus on; no pan, tilt or iris. The one table the
// backend's tests and the panel's benchmarks share.
std::vector<FakeControl> CommonWebcamControls();

}  // namespace camera::v4l2::fake
