/*
 * Answers open, close, ioctl and sysfs reads from nodes held in memory, so that code written for
 * V4L2 can run without a camera. Open hands out a descriptor mapped to a node's name; Ioctl finds
 * the node by that name, passes the request to the capability, event, stream or control branch and
 * logs the outcome. A control write ends in Changed, which stores the value and queues events for
 * subscribed descriptors to dequeue later. ChangeControl, SetGrabbed and ChangeRange feed the same
 * queues from the device's side. The event and control handlers run with the mutex already held by
 * Ioctl.
 */
#include "camera/v4l2/fake_v4l2_driver.h"

#include <linux/videodev2.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace camera::v4l2::fake {

namespace cid {
// The values come straight from linux/videodev2.h, so the fake's controls carry the same ids as a
// real driver's.
const std::uint32_t Brightness = V4L2_CID_BRIGHTNESS;
const std::uint32_t Contrast = V4L2_CID_CONTRAST;
const std::uint32_t Hue = V4L2_CID_HUE;
const std::uint32_t HueAuto = V4L2_CID_HUE_AUTO;
const std::uint32_t Saturation = V4L2_CID_SATURATION;
const std::uint32_t Sharpness = V4L2_CID_SHARPNESS;
const std::uint32_t Gamma = V4L2_CID_GAMMA;
const std::uint32_t WhiteBalanceTemperature = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
const std::uint32_t AutoWhiteBalance = V4L2_CID_AUTO_WHITE_BALANCE;
const std::uint32_t BacklightCompensation = V4L2_CID_BACKLIGHT_COMPENSATION;
const std::uint32_t Gain = V4L2_CID_GAIN;
const std::uint32_t AutoGain = V4L2_CID_AUTOGAIN;
const std::uint32_t ExposureAuto = V4L2_CID_EXPOSURE_AUTO;
const std::uint32_t ExposureAbsolute = V4L2_CID_EXPOSURE_ABSOLUTE;
const std::uint32_t FocusAbsolute = V4L2_CID_FOCUS_ABSOLUTE;
const std::uint32_t FocusAuto = V4L2_CID_FOCUS_AUTO;
const std::uint32_t ZoomAbsolute = V4L2_CID_ZOOM_ABSOLUTE;
const std::uint32_t PanAbsolute = V4L2_CID_PAN_ABSOLUTE;
const std::uint32_t TiltAbsolute = V4L2_CID_TILT_ABSOLUTE;
const std::uint32_t IrisAbsolute = V4L2_CID_IRIS_ABSOLUTE;
const std::uint32_t HFlip = V4L2_CID_HFLIP;
const std::uint32_t PowerLineFrequency = V4L2_CID_POWER_LINE_FREQUENCY;
const std::uint32_t ExposureAutoPriority = V4L2_CID_EXPOSURE_AUTO_PRIORITY;
const std::uint32_t VFlip = V4L2_CID_VFLIP;
const std::uint32_t UserClassBase = V4L2_CID_USER_BASE;
const std::uint32_t CameraClassBase = V4L2_CID_CAMERA_CLASS_BASE;
const std::uint32_t UserClass = V4L2_CID_USER_CLASS;
}  // namespace cid

namespace exposure {
// These are values of the ExposureAuto menu; a partnered control compares its partner's value with
// one of them to tell manual from automatic.
const std::int32_t Auto = V4L2_EXPOSURE_AUTO;
const std::int32_t Manual = V4L2_EXPOSURE_MANUAL;
const std::int32_t ShutterPriority = V4L2_EXPOSURE_SHUTTER_PRIORITY;
const std::int32_t AperturePriority = V4L2_EXPOSURE_APERTURE_PRIORITY;
}  // namespace exposure

namespace {

// The closing slash matters: ReadTextFile takes the node's name to begin right after this prefix.
constexpr std::string_view kClassPrefix = "/sys/class/video4linux/";

// Clearing first pads shorter text with zeros, and the smaller of the two sizes keeps longer text
// inside the field. Text of N bytes or more fills the field with no closing zero.
template <std::size_t N>
void CopyField(std::uint8_t (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Resolves "." and ".." the way the kernel does once links are followed.
std::string Normalized(const std::string& path) {
  // "/a/b/../c" pushes a and b, pops b, then pushes c, which gives "/a/c". Doubled and trailing
  // slashes vanish, a ".." with nothing left to pop is ignored, and relative input also gets a
  // leading slash. Input with no parts gives an empty string.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    // After the last slash find returns npos, which min turns into the end of the text; the next
    // start then lies beyond it and the loop stops.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out;
}

// The switch has no default, so a compiler can warn when an enumerator is left out. The return
// after it serves values outside the enum.
std::uint32_t TypeOf(FakeControlType type) {
  switch (type) {
    case FakeControlType::Integer:
      return V4L2_CTRL_TYPE_INTEGER;
    case FakeControlType::Boolean:
      return V4L2_CTRL_TYPE_BOOLEAN;
    case FakeControlType::Menu:
      return V4L2_CTRL_TYPE_MENU;
    case FakeControlType::Integer64:
      return V4L2_CTRL_TYPE_INTEGER64;
    case FakeControlType::Button:
      return V4L2_CTRL_TYPE_BUTTON;
    case FakeControlType::IntegerMenu:
      return V4L2_CTRL_TYPE_INTEGER_MENU;
    case FakeControlType::String:
      return V4L2_CTRL_TYPE_STRING;
    case FakeControlType::Bitmask:
      return V4L2_CTRL_TYPE_BITMASK;
    case FakeControlType::U8Array:
      return V4L2_CTRL_TYPE_U8;
    case FakeControlType::ControlClass:
      return V4L2_CTRL_TYPE_CTRL_CLASS;
  }
  return V4L2_CTRL_TYPE_INTEGER;
}

// These types are passed over by a walk with NEXT_CTRL alone, and the plain query, read and write
// in ControlIoctl refuse them.
bool IsCompound(FakeControlType type) {
  return type == FakeControlType::String || type == FakeControlType::U8Array;
}

bool IsMenu(FakeControlType type) {
  return type == FakeControlType::Menu || type == FakeControlType::IntegerMenu;
}

// Both bits have to be cleared to get the bare id out of a NEXT query.
constexpr std::uint32_t kNextFlags = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;

// The control a query names: `id` itself, or with the NEXT flags the one
// with the smallest id above it, as the control framework answers.
FakeControl* FindQueried(FakeNode& node, std::uint32_t id) {
  if ((id & kNextFlags) == 0) return node.Control(id);
  const std::uint32_t after = id & ~kNextFlags;
  const bool compound = (id & V4L2_CTRL_FLAG_NEXT_COMPOUND) != 0;
  const bool plain = (id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
  FakeControl* best = nullptr;
  for (FakeControl& control : node.controls) {
    if (control.id <= after) continue;
    // With both flags set no type is skipped; with one flag, controls of the other sort are.
    if (IsCompound(control.type) ? !compound : !plain) continue;
    // The controls need not be sorted by id. With ids 5, 9 and 7 and a query after 5, 9 is taken
    // first and then replaced by 7. After the highest id nothing is found, and the null result
    // ends the caller's walk with EINVAL.
    if (best == nullptr || control.id < best->id) best = &control;
  }
  return best;
}

std::string ControlName(const FakeControl& control) {
  return control.name.empty() ? "control " + std::to_string(control.id) : control.name;
}

// Numbers not listed here become Other. Ioctl still has the raw number to pick out stream
// requests, and what remains reaches the default case of ControlIoctl and gets ENOTTY.
FakeRequest RequestOf(unsigned long request) {
  switch (request) {
    case VIDIOC_QUERYCAP:
      return FakeRequest::QueryCap;
    case VIDIOC_QUERYCTRL:
      return FakeRequest::QueryCtrl;
    case VIDIOC_QUERY_EXT_CTRL:
      return FakeRequest::QueryExtCtrl;
    case VIDIOC_QUERYMENU:
      return FakeRequest::QueryMenu;
    case VIDIOC_G_CTRL:
      return FakeRequest::GetCtrl;
    case VIDIOC_S_CTRL:
      return FakeRequest::SetCtrl;
    case VIDIOC_SUBSCRIBE_EVENT:
      return FakeRequest::SubscribeEvent;
    case VIDIOC_UNSUBSCRIBE_EVENT:
      return FakeRequest::UnsubscribeEvent;
    case VIDIOC_DQEVENT:
      return FakeRequest::DequeueEvent;
    default:
      return FakeRequest::Other;
  }
}

}  // namespace

// The pointer leads into the node's own list, so writing through it changes the node. If an id
// occurs twice, the first entry is found.
FakeControl* FakeNode::Control(std::uint32_t id) {
  for (FakeControl& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

// The reference is to the stored node, so a caller can go on adjusting it after adding it.
FakeNode& FakeV4l2Driver::AddNode(FakeNode node) {
  m_nodes.push_back(std::move(node));
  return m_nodes.back();
}

// Nodes are looked up by name at each use instead of being remembered by pointer, so a node that
// was unplugged comes back as null.
FakeNode* FakeV4l2Driver::Node(const std::string& name) {
  for (FakeNode& node : m_nodes) {
    if (node.name == name) return &node;
  }
  return nullptr;
}

// Creates the attribute files of a USB device and of one interface below it, and returns the
// interface's folder, which can serve as a node's sysfsDevice. Bus "1", path "2" and interface 0
// give a folder ending in "usb1/1-2/1-2:1.0", so the device's own files are one level up from it.
std::string FakeV4l2Driver::AddUsbDevice(const FakeUsbDevice& device) {
  const std::string port = device.busNumber + "-" + device.devicePath;
  const std::string deviceDir =
      "/sys/devices/pci0000:00/0000:00:14.0/usb" + device.busNumber + "/" + port;
  const std::string interfaceDir = deviceDir + "/" + port + ":1." + std::to_string(device.interfaceNumber);
  // The paths are stored as built, without Normalized. Fields that brought in doubled slashes or
  // dot parts would make keys that the normalized lookup in ReadTextFile cannot match.
  m_sysfs[deviceDir + "/idVendor"] = device.vendorId + "\n";
  m_sysfs[deviceDir + "/idProduct"] = device.productId + "\n";
  m_sysfs[deviceDir + "/busnum"] = device.busNumber + "\n";
  m_sysfs[deviceDir + "/devpath"] = device.devicePath + "\n";
  // A device without a serial number has no such file, so reading it fails instead of giving a
  // blank line.
  if (!device.serial.empty()) m_sysfs[deviceDir + "/serial"] = device.serial + "\n";
  char number[8];
  // The mask keeps the number to two hex digits. Interface 10 reads "0a" here, while the folder's
  // name has it in decimal as "10".
  std::snprintf(number, sizeof number, "%02x\n", device.interfaceNumber & 0xFF);
  m_sysfs[interfaceDir + "/bInterfaceNumber"] = number;
  return interfaceDir;
}

void FakeV4l2Driver::SetSysfsFile(const std::string& path, const std::string& text) {
  // The key is normalized in the same way as the lookup, so both spellings of a path meet. Text
  // already stored under it is replaced.
  m_sysfs[Normalized(path)] = text;
}

void FakeV4l2Driver::Unplug(const std::string& name) {
  std::lock_guard lock(m_mutex);
  const auto found = std::find_if(m_nodes.begin(), m_nodes.end(),
                                  [&](const FakeNode& node) { return node.name == name; });
  if (found == m_nodes.end()) return;
  m_nodes.erase(found);
  m_unplugged.push_back(name);
  // The entries in m_open stay, so these descriptors are still known: a later Ioctl gets ENODEV
  // and not EBADF, and Close can still clean up after them.
  for (const auto& [fd, node] : m_open) {
    if (node == name) m_deadDescriptors.push_back(fd);
  }
  WakeStreams(name);
}

// Picks the successful writes out of Ioctl's log, in call order. The values are those the caller
// asked for, before any clamping: a write of 900 to a control with a maximum of 64 is listed as
// 900.
std::vector<std::pair<std::uint32_t, std::int32_t>> FakeV4l2Driver::WrittenControls(
    const std::string& node) const {
  std::vector<std::pair<std::uint32_t, std::int32_t>> writes;
  for (const FakeIoctl& call : m_calls) {
    if (call.node == node && call.request == FakeRequest::SetCtrl && call.result == 0) {
      writes.emplace_back(call.control, call.value);
    }
  }
  return writes;
}

int FakeV4l2Driver::Open(const std::string& path, int flags) {
  std::lock_guard lock(m_mutex);
  // Flags are noted before any check, so failed opens are recorded too.
  m_openFlags.push_back(flags);
  const std::string prefix = "/dev/";
  if (path.rfind(prefix, 0) != 0) return -ENOENT;
  FakeNode* node = Node(path.substr(prefix.size()));
  if (node == nullptr) return -ENOENT;
  // openError holds a positive errno value; as with the other results here, the caller gets it
  // negated.
  if (node->openError != 0) return -node->openError;
  // Numbers count up and Close does not give them back, so an entry in m_deadDescriptors does not
  // match a later open.
  const int fd = m_nextFd++;
  m_open[fd] = node->name;
  return fd;
}

void FakeV4l2Driver::Close(int fd) {
  std::lock_guard lock(m_mutex);
  // Subscriptions and waiting events belong to the descriptor, not to the node, and go with it.
  m_subscribers.erase(fd);
  const auto open = m_open.find(fd);
  if (open != m_open.end()) {
    Queue& queue = m_queues[open->second];
    // The kernel frees a descriptor's buffers when it is closed.
    if (queue.owner == fd) {
      ReleaseQueue(queue);
      TellClosing(queue);
    }
  }
  // This comes last because the queue is found through the node's name, which this entry holds.
  // For an unknown descriptor the erase does nothing.
  m_open.erase(fd);
}

std::vector<std::string> FakeV4l2Driver::ListVideoNodes() {
  std::vector<std::string> names;
  for (const FakeNode& node : m_nodes) names.push_back(node.name);
  // Directory order is no order at all.
  std::reverse(names.begin(), names.end());
  return names;
}

bool FakeV4l2Driver::ReadTextFile(const std::string& path, std::string& text) {
  std::string resolved = path;
  // Paths in the class folder need a node of that name, while others go straight to the stored
  // files. On failure `text` is left as it was.
  if (path.rfind(kClassPrefix, 0) == 0) {
    const std::size_t nameEnd = path.find('/', kClassPrefix.size());
    // Without a further slash nameEnd is npos; the count is then far larger than the text, and
    // substr takes all that is left.
    const std::string name = path.substr(kClassPrefix.size(), nameEnd - kClassPrefix.size());
    const std::string link = std::string(kClassPrefix) + name + "/device";
    FakeNode* node = Node(name);
    if (node == nullptr) return false;
    // The node's own attributes ("index") stand in the class folder itself.
    if (path.rfind(link, 0) == 0) {
      // A node with no sysfsDevice has no link to follow, so reads through it fail.
      if (node->sysfsDevice.empty()) return false;
      // The link has to be replaced before dots are resolved. With a sysfsDevice of
      // "/sys/devices/x/1-2:1.0", a path ending in "device/../idVendor" becomes
      // "/sys/devices/x/idVendor"; resolving first would have led back into the class folder.
      resolved = node->sysfsDevice + path.substr(link.size());
    }
  }
  const auto found = m_sysfs.find(Normalized(resolved));
  if (found == m_sysfs.end()) return false;
  text = found->second;
  return true;
}

// A control is inactive while its partner holds something other than the manual value. In the
// common webcam set, ExposureAbsolute is inactive while ExposureAuto is AperturePriority and
// active once it is Manual. A partner id of 0 means there is none, and a partner the node lacks
// leaves the control active.
bool FakeV4l2Driver::IsInactive(FakeNode& node, const FakeControl& control) {
  if (control.autoPartner == 0) return false;
  const FakeControl* partner = node.Control(control.autoPartner);
  return partner != nullptr && partner->value != control.partnerManualValue;
}

std::uint32_t FakeV4l2Driver::FlagsOf(FakeNode& node, const FakeControl& control) {
  std::uint32_t flags = 0;
  if (control.disabled) flags |= V4L2_CTRL_FLAG_DISABLED;
  if (control.readOnly) flags |= V4L2_CTRL_FLAG_READ_ONLY;
  if (control.grabbed) flags |= V4L2_CTRL_FLAG_GRABBED;
  // A button has no value to read, which matches the EACCES that GetCtrl gives for it.
  if (control.writeOnly || control.type == FakeControlType::Button) {
    flags |= V4L2_CTRL_FLAG_WRITE_ONLY;
  }
  // The fixed `inactive` field shows in the flags alone; a write is refused by what IsInactive
  // says.
  if (control.inactive || IsInactive(node, control)) flags |= V4L2_CTRL_FLAG_INACTIVE;
  if (IsCompound(control.type)) flags |= V4L2_CTRL_FLAG_HAS_PAYLOAD;
  return flags;
}

int FakeV4l2Driver::Ioctl(int fd, unsigned long request, void* argument) {
  std::lock_guard lock(m_mutex);
  FakeIoctl call;
  call.request = RequestOf(request);
  const auto open = m_open.find(fd);
  // Without an open descriptor there is no node to name, so this return leaves no entry in the
  // log.
  if (open == m_open.end()) return -EBADF;
  call.node = open->second;
  // Interruptions are served before the request is looked at, so an interrupted call has no effect
  // and can simply be repeated. Each one uses up a count and is logged under the request it cut
  // short.
  if (m_interruptsLeft > 0) {
    --m_interruptsLeft;
    call.result = -EINTR;
    m_calls.push_back(call);
    return call.result;
  }
  const bool dead = std::find(m_deadDescriptors.begin(), m_deadDescriptors.end(), fd) !=
                    m_deadDescriptors.end();
  // A descriptor from before an unplug stays dead even if a node of the same name has been added
  // since.
  FakeNode* node = dead ? nullptr : Node(open->second);
  if (node == nullptr) {
    call.result = -ENODEV;
  } else if (call.request == FakeRequest::QueryCap) {
    auto* caps = static_cast<v4l2_capability*>(argument);
    std::memset(caps, 0, sizeof *caps);
    CopyField(caps->driver, node->driver);
    CopyField(caps->card, node->card);
    CopyField(caps->bus_info, node->busInfo);
    caps->version = 0x00060100;
    const std::uint32_t own = (node->kind == NodeKind::VideoCapture
                                   ? V4L2_CAP_VIDEO_CAPTURE
                                   : V4L2_CAP_META_CAPTURE) |
                              V4L2_CAP_STREAMING;
    if (node->reportsDeviceCaps) {
      // As uvcvideo: the device-wide word names what all of its nodes can do.
      caps->capabilities =
          V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
      // With the device-wide word a metadata node also claims video capture, so this word is what
      // tells the two kinds of node apart.
      caps->device_caps = own;
    } else {
      caps->capabilities = own;
    }
  } else if (call.request == FakeRequest::SubscribeEvent ||
             call.request == FakeRequest::UnsubscribeEvent ||
             call.request == FakeRequest::DequeueEvent) {
    call.result = EventIoctl(*node, fd, call, argument);
  } else if (IsStreamRequest(request)) {
    call.result = StreamIoctl(fd, *node, request, argument);
  } else {
    call.result = ControlIoctl(*node, fd, call, argument);
  }
  // Logged after the handler has run, so that the entry holds the control, value and result it
  // filled in.
  m_calls.push_back(call);
  return call.result;
}

int FakeV4l2Driver::ControlIoctl(FakeNode& node, int fd, FakeIoctl& call, void* argument) {
  switch (call.request) {
    case FakeRequest::QueryCtrl: {
      auto* query = static_cast<v4l2_queryctrl*>(argument);
      // Noted before any check, so a refused query is logged too, with the id as asked, NEXT flags
      // included.
      call.control = query->id;
      // The plain query never reaches compound controls.
      FakeControl* control =
          FindQueried(node, query->id & ~static_cast<std::uint32_t>(V4L2_CTRL_FLAG_NEXT_COMPOUND));
      // Without a NEXT flag FindQueried matches the id alone and can return a compound control,
      // which is turned away here.
      if (control == nullptr || IsCompound(control->type)) return -EINVAL;
      // This returns before the id is written back, so a caller walking with NEXT flags is not
      // told which control failed.
      if (control->failWith != 0) return -control->failWith;
      // The id found replaces the one asked for, which lets the caller continue its walk from
      // there.
      query->id = control->id;
      query->type = TypeOf(control->type);
      std::snprintf(reinterpret_cast<char*>(query->name), sizeof query->name, "%s",
                    ControlName(*control).c_str());
      query->minimum = control->minimum;
      query->maximum = control->maximum;
      query->step = control->step;
      query->default_value = control->defaultValue;
      query->flags = FlagsOf(node, *control);
      return 0;
    }
    case FakeRequest::QueryExtCtrl: {
      auto* query = static_cast<v4l2_query_ext_ctrl*>(argument);
      call.control = query->id;
      // ENOTTY is what an unknown request gets, so a caller can tell a node without this query
      // from the EINVAL that ends a walk.
      if (!node.extendedQuery) return -ENOTTY;
      FakeControl* control = FindQueried(node, query->id);
      if (control == nullptr) return -EINVAL;
      if (control->failWith != 0) return -control->failWith;
      // Kept aside because the memset below wipes the caller's id along with the rest.
      const std::uint32_t asked = query->id;
      std::memset(query, 0, sizeof *query);
      query->id = (asked & kNextFlags) != 0 ? control->id : asked;
      query->type = TypeOf(control->type);
      std::snprintf(reinterpret_cast<char*>(query->name), sizeof query->name, "%s",
                    ControlName(*control).c_str());
      query->minimum = control->minimum;
      query->maximum = control->maximum;
      query->step = static_cast<decltype(query->step)>(control->step);
      query->default_value = control->defaultValue;
      query->flags = FlagsOf(node, *control);
      query->elems = 1;
      if (control->type == FakeControlType::U8Array) {
        query->nr_of_dims = 1;
        query->dims[0] = 4;
        query->elems = 4;
      }
      return 0;
    }
    case FakeRequest::QueryMenu: {
      auto* menu = static_cast<v4l2_querymenu*>(argument);
      call.control = menu->id;
      FakeControl* control = node.Control(menu->id);
      if (control == nullptr || !IsMenu(control->type)) return -EINVAL;
      if (control->failWith != 0) return -control->failWith;
      const auto index = static_cast<std::int32_t>(menu->index);
      const auto& entries = control->menuEntries;
      // Valid indices may have gaps, and names and values are matched to them by position. With
      // entries 1 and 3, index 3 stands at position 1 and takes the second name, while index 2
      // gives EINVAL.
      const auto found = std::find(entries.begin(), entries.end(), index);
      if (found == entries.end()) return -EINVAL;
      const auto at = static_cast<std::size_t>(found - entries.begin());
      if (control->type == FakeControlType::IntegerMenu) {
        // An entry without a stored value answers with its own index, much as an unnamed one in a
        // plain menu gets a made-up label.
        menu->value = at < control->menuValues.size() ? control->menuValues[at] : index;
      } else if (at < control->menuNames.size()) {
        std::snprintf(reinterpret_cast<char*>(menu->name), sizeof menu->name, "%s",
                      control->menuNames[at].c_str());
      } else {
        std::snprintf(reinterpret_cast<char*>(menu->name), sizeof menu->name, "entry %d", index);
      }
      return 0;
    }
    case FakeRequest::GetCtrl: {
      auto* value = static_cast<v4l2_control*>(argument);
      call.control = value->id;
      FakeControl* control = node.Control(value->id);
      // A disabled control is still listed by the queries, with its flag, but reads and writes
      // treat it as absent.
      if (control == nullptr || control->disabled) return -EINVAL;
      if (control->failWith != 0) return -control->failWith;
      if (control->writeOnly || control->type == FakeControlType::Button) return -EACCES;
      // v4l2_control carries one 32-bit number, which cannot hold these types, and a class heading
      // has no value at all. Grabbed and inactive controls can still be read.
      if (IsCompound(control->type) || control->type == FakeControlType::Integer64 ||
          control->type == FakeControlType::ControlClass) {
        return -EINVAL;
      }
      value->value = control->value;
      return 0;
    }
    case FakeRequest::SetCtrl: {
      auto* value = static_cast<v4l2_control*>(argument);
      call.control = value->id;
      call.value = value->value;
      FakeControl* control = node.Control(value->id);
      if (control == nullptr || control->disabled) return -EINVAL;
      if (control->failWith != 0) return -control->failWith;
      if (control->readOnly) return -EACCES;
      if (control->grabbed) return -EBUSY;
      // Which error comes back is set per control: in the common set WhiteBalanceTemperature gives
      // EBUSY and ExposureAbsolute EINVAL. With an errorWhileAuto of 0 the write reports success,
      // yet the control keeps its old value.
      if (IsInactive(node, *control)) return -control->errorWhileAuto;
      std::int32_t written = value->value;
      switch (control->type) {
        case FakeControlType::Menu:
        case FakeControlType::IntegerMenu: {
          const auto& entries = control->menuEntries;
          // Menu values are refused when not listed, not moved to a neighbour, since entries may
          // have gaps.
          if (std::find(entries.begin(), entries.end(), written) == entries.end()) return -EINVAL;
          break;
        }
        case FakeControlType::Boolean:
          written = written != 0 ? 1 : 0;
          break;
        case FakeControlType::Integer:
          // The control framework clamps to the range and rounds to the step.
          written = std::clamp(written, control->minimum, control->maximum);
          if (control->step > 1) {
            const std::int64_t offset = written - control->minimum;
            const std::int64_t step = control->step;
            // Adding half a step rounds to the nearest one. From a minimum of 0 with step 5, 42
            // becomes (42 + 2) / 5 * 5 = 40 and 43 becomes 45.
            written = static_cast<std::int32_t>(control->minimum + (offset + step / 2) / step * step);
            // Rounding up can pass a maximum that is off the step grid, hence the second limit.
            written = std::min(written, control->maximum);
          }
          break;
        // Handing the current value back makes Changed see no difference, so a press queues no
        // value event.
        case FakeControlType::Button:
          // A press; the control keeps no value.
          written = control->value;
          break;
        case FakeControlType::Bitmask:
          // For a bitmask the maximum is the set of allowed bits, not a limit on size. With a
          // maximum of 5, the value 4 passes, but 2 has a bit outside the mask and gives ERANGE.
          if ((static_cast<std::uint32_t>(written) & ~static_cast<std::uint32_t>(control->maximum)) != 0) {
            return -ERANGE;
          }
          break;
        case FakeControlType::Integer64:
        case FakeControlType::String:
        case FakeControlType::U8Array:
        case FakeControlType::ControlClass:
          return -EINVAL;
      }
      // The caller gets back the value after clamping and rounding, as the ioctl works in both
      // directions.
      value->value = written;
      Changed(node, *control, written, fd);
      return 0;
    }
    default:
      return -ENOTTY;
  }
}

// Tells the node's open descriptors that subscribed to this control about a change. `except` is
// the descriptor that made the write, and `only` limits delivery to a single one; -1 turns either
// off. The event copies the control as it stands, so callers must store the new state first.
void FakeV4l2Driver::QueueEvent(FakeNode& node, const FakeControl& control, std::uint32_t changes,
                                int except, int only) {
  for (const auto& [fd, name] : m_open) {
    if (name != node.name || (only != -1 && fd != only)) continue;
    const auto found = m_subscribers.find(fd);
    if (found == m_subscribers.end()) continue;
    Subscriber& subscriber = found->second;
    const auto& controls = subscriber.controls;
    if (std::find(controls.begin(), controls.end(), control.id) == controls.end()) continue;
    const auto& feedback = subscriber.feedback;
    // As the kernel: a handle hears of its own writes only when it asked to.
    if (fd == except &&
        std::find(feedback.begin(), feedback.end(), control.id) == feedback.end()) {
      continue;
    }
    FakeEvent event;
    event.control = control.id;
    event.changes = changes;
    event.value = control.value;
    event.flags = FlagsOf(node, control);
    event.minimum = control.minimum;
    event.maximum = control.maximum;
    event.step = control.step;
    event.defaultValue = control.defaultValue;
    // The count is kept per descriptor and also advances when an older event is merged away, so a
    // reader can see gaps in it.
    event.sequence = subscriber.sequence++;
    auto& queue = subscriber.queue;
    // At most one event per control waits in a queue. The newer one carries the present state,
    // takes over the older one's change bits and goes to the back: a value change followed by a
    // grab leaves one event with both bits.
    const auto older = std::find_if(queue.begin(), queue.end(),
                                    [&](const FakeEvent& e) { return e.control == control.id; });
    if (older != queue.end()) {
      event.changes |= older->changes;
      queue.erase(older);
    }
    queue.push_back(event);
  }
}

void FakeV4l2Driver::Changed(FakeNode& node, FakeControl& control, std::int32_t value,
                             int writer) {
  // Whether followers are inactive must be noted before the value is stored, because IsInactive
  // reads the partner's present value and the old answer would be lost.
  std::vector<std::pair<FakeControl*, bool>> followers;
  for (FakeControl& other : node.controls) {
    if (other.autoPartner == control.id) followers.emplace_back(&other, IsInactive(node, other));
  }
  // Storing the same value again queues nothing, neither for this control nor for its followers.
  const bool changed = control.value != value;
  control.value = value;
  if (changed) QueueEvent(node, control, V4L2_EVENT_CTRL_CH_VALUE, writer);
  // A flag the write changed on another control reaches every handle, the
  // writer's too.
  for (const auto& [follower, wasInactive] : followers) {
    // In the common set, turning AutoWhiteBalance from 1 to 0 makes WhiteBalanceTemperature
    // active, and its subscribers get a flags event.
    if (IsInactive(node, *follower) != wasInactive) {
      QueueEvent(node, *follower, V4L2_EVENT_CTRL_CH_FLAGS, -1);
    }
  }
}

// Makes a change from the device's side, with no descriptor involved. The read-only, grabbed and
// inactive checks of SetCtrl do not apply, values are not rounded to the step, and nothing is
// logged. With a writer of -1 no subscriber is left out.
bool FakeV4l2Driver::ChangeControl(const std::string& name, std::uint32_t id, std::int32_t value) {
  FakeNode* node = Node(name);
  FakeControl* control = node != nullptr ? node->Control(id) : nullptr;
  if (control == nullptr) return false;
  if (control->type == FakeControlType::Integer) {
    value = std::clamp(value, control->minimum, control->maximum);
  } else if (control->type == FakeControlType::Boolean) {
    value = value != 0 ? 1 : 0;
  }
  Changed(*node, *control, value, -1);
  return true;
}

bool FakeV4l2Driver::SetGrabbed(const std::string& name, std::uint32_t id, bool grabbed) {
  FakeNode* node = Node(name);
  FakeControl* control = node != nullptr ? node->Control(id) : nullptr;
  if (control == nullptr) return false;
  // Being in that state already counts as success but queues no event; false means that the node
  // or control was not found.
  if (control->grabbed == grabbed) return true;
  control->grabbed = grabbed;
  QueueEvent(*node, *control, V4L2_EVENT_CTRL_CH_FLAGS, -1);
  return true;
}

// The minimum must not be above the maximum, as std::clamp requires. Step and default are stored
// as given, and an event is queued even if the range is the same as before.
bool FakeV4l2Driver::ChangeRange(const std::string& name, std::uint32_t id, std::int32_t minimum,
                                 std::int32_t maximum, std::int32_t step,
                                 std::int32_t defaultValue) {
  FakeNode* node = Node(name);
  FakeControl* control = node != nullptr ? node->Control(id) : nullptr;
  if (control == nullptr) return false;
  control->minimum = minimum;
  control->maximum = maximum;
  control->step = step;
  control->defaultValue = defaultValue;
  std::uint32_t changes = V4L2_EVENT_CTRL_CH_RANGE;
  // The kernel clamps the value into a new range and says so too.
  const std::int32_t clamped = std::clamp(control->value, minimum, maximum);
  // A value of 60 under a new range of 0 to 50 becomes 50, and a single event then reports both
  // range and value.
  if (clamped != control->value) {
    control->value = clamped;
    changes |= V4L2_EVENT_CTRL_CH_VALUE;
  }
  QueueEvent(*node, *control, changes, -1);
  return true;
}

// Zero stands both for an empty queue and for a descriptor with no subscriptions. Merged changes
// to one control count once.
std::size_t FakeV4l2Driver::PendingEvents(int fd) const {
  const auto found = m_subscribers.find(fd);
  return found == m_subscribers.end() ? 0 : found->second.queue.size();
}

// Descriptors of an unplugged node are still listed until they are closed.
std::vector<int> FakeV4l2Driver::OpenDescriptorsOf(const std::string& node) const {
  std::vector<int> fds;
  for (const auto& [fd, name] : m_open) {
    if (name == node) fds.push_back(fd);
  }
  return fds;
}

int FakeV4l2Driver::EventIoctl(FakeNode& node, int fd, FakeIoctl& call, void* argument) {
  if (!node.hasEvents) return -ENOTTY;
  // The entry is created by the first event request of whatever sort, so dequeuing or
  // unsubscribing before a subscription finds empty lists. Close removes it.
  Subscriber& subscriber = m_subscribers[fd];
  switch (call.request) {
    case FakeRequest::SubscribeEvent: {
      const auto* subscription = static_cast<const v4l2_event_subscription*>(argument);
      call.control = subscription->id;
      if (subscription->type != V4L2_EVENT_CTRL) return -EINVAL;
      FakeControl* control = node.Control(subscription->id);
      if (control == nullptr) return -EINVAL;
      auto& controls = subscriber.controls;
      // Subscribing again succeeds but changes nothing: new flags are ignored and no second
      // initial event is sent.
      if (std::find(controls.begin(), controls.end(), control->id) != controls.end()) return 0;
      controls.push_back(control->id);
      if ((subscription->flags & V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK) != 0) {
        subscriber.feedback.push_back(control->id);
      }
      if ((subscription->flags & V4L2_EVENT_SUB_FL_SEND_INITIAL) != 0) {
        // The control has to be in the list by now, or QueueEvent would pass this descriptor over.
        // Naming the descriptor keeps the initial event from other subscribers.
        QueueEvent(node, *control, V4L2_EVENT_CTRL_CH_VALUE | V4L2_EVENT_CTRL_CH_FLAGS, -1, fd);
      }
      return 0;
    }
    case FakeRequest::UnsubscribeEvent: {
      const auto* subscription = static_cast<const v4l2_event_subscription*>(argument);
      call.control = subscription->id;
      const bool all = subscription->type == V4L2_EVENT_ALL;
      if (!all && subscription->type != V4L2_EVENT_CTRL) return -EINVAL;
      // V4L2_EVENT_ALL matches any id, otherwise just the one named. An id that was not subscribed
      // matches nothing and still succeeds.
      const auto gone = [&](std::uint32_t id) { return all || id == subscription->id; };
      std::erase_if(subscriber.controls, gone);
      std::erase_if(subscriber.feedback, gone);
      // Waiting events go as well, so none arrives for a control after its subscription has ended.
      std::erase_if(subscriber.queue, [&](const FakeEvent& e) { return gone(e.control); });
      return 0;
    }
    case FakeRequest::DequeueEvent: {
      auto* event = static_cast<v4l2_event*>(argument);
      // An empty queue answers at once; the call does not wait for an event.
      if (subscriber.queue.empty()) return -ENOENT;
      const FakeEvent next = subscriber.queue.front();
      subscriber.queue.erase(subscriber.queue.begin());
      std::memset(event, 0, sizeof *event);
      event->type = V4L2_EVENT_CTRL;
      event->id = next.control;
      call.control = next.control;
      event->u.ctrl.changes = next.changes;
      event->u.ctrl.type = V4L2_CTRL_TYPE_INTEGER;
      event->u.ctrl.value = next.value;
      event->u.ctrl.flags = next.flags;
      event->u.ctrl.minimum = next.minimum;
      event->u.ctrl.maximum = next.maximum;
      event->u.ctrl.step = next.step;
      event->u.ctrl.default_value = next.defaultValue;
      // Counted after the removal, so it is the number still waiting, and 0 tells the reader that
      // the queue is drained.
      event->pending = static_cast<std::uint32_t>(subscriber.queue.size());
      event->sequence = next.sequence;
      ::clock_gettime(CLOCK_MONOTONIC, &event->timestamp);
      return 0;
    }
    default:
      return -ENOTTY;
  }
}

// The base for the builders below; fields not set here, the type among them, keep the defaults of
// FakeControl. The value is not checked against the range.
FakeControl IntegerControl(std::uint32_t id, std::int32_t minimum, std::int32_t maximum,
                           std::int32_t defaultValue, std::int32_t value, std::int32_t step) {
  FakeControl control;
  control.id = id;
  control.minimum = minimum;
  control.maximum = maximum;
  control.step = step;
  control.defaultValue = defaultValue;
  control.value = value;
  return control;
}

// The starting value also becomes the default, and the step is left to IntegerControl's default
// argument.
FakeControl TypedControl(std::uint32_t id, FakeControlType type, std::int32_t minimum,
                         std::int32_t maximum, std::int32_t value, std::string name) {
  FakeControl control = IntegerControl(id, minimum, maximum, value, value);
  control.type = type;
  control.name = std::move(name);
  return control;
}

// The default is 1 whatever the starting value, so a control that starts at 0 differs from its
// default.
FakeControl BooleanControl(std::uint32_t id, std::int32_t value) {
  FakeControl control = IntegerControl(id, 0, 1, 1, value);
  control.type = FakeControlType::Boolean;
  return control;
}

// The range is reported as 0 to 3 whatever the entries are; a write is judged by the entries. No
// names are set here.
FakeControl MenuControl(std::uint32_t id, std::vector<std::int32_t> entries, std::int32_t value) {
  FakeControl control = IntegerControl(id, 0, 3, value, value);
  control.type = FakeControlType::Menu;
  control.menuEntries = std::move(entries);
  return control;
}

// Takes a finished control and returns it with its partner added, so it can wrap the other
// builders. errorWhileAuto is a positive errno value, which SetCtrl negates.
FakeControl PartneredControl(FakeControl control, std::uint32_t partner, std::int32_t manualValue,
                             int errorWhileAuto) {
  control.autoPartner = partner;
  control.partnerManualValue = manualValue;
  control.errorWhileAuto = errorWhileAuto;
  return control;
}

// The three automatic modes start switched on, so white balance temperature, exposure time and
// focus start inactive and refuse writes until their partners are set to 0, Manual and 0. Some
// values differ from their defaults, such as Brightness at 10 against 0, which makes a reset
// visible. The list is not in id order: HFlip follows ZoomAbsolute although its id is smaller, and
// FindQueried puts that right in a walk.
std::vector<FakeControl> CommonWebcamControls() {
  return {
      IntegerControl(cid::Brightness, -64, 64, 0, 10),
      IntegerControl(cid::Contrast, 0, 64, 32, 32),
      IntegerControl(cid::Hue, -40, 40, 0, 0),
      IntegerControl(cid::Saturation, 0, 128, 64, 60),
      IntegerControl(cid::Sharpness, 0, 6, 3, 3),
      IntegerControl(cid::Gamma, 72, 500, 100, 100),
      BooleanControl(cid::AutoWhiteBalance, 1),
      PartneredControl(IntegerControl(cid::WhiteBalanceTemperature, 2800, 6500, 4600, 4600),
                       cid::AutoWhiteBalance, 0, EBUSY),
      IntegerControl(cid::BacklightCompensation, 0, 2, 1, 1),
      IntegerControl(cid::Gain, 0, 100, 0, 0),
      MenuControl(cid::ExposureAuto, {exposure::Manual, exposure::AperturePriority},
                  exposure::AperturePriority),
      PartneredControl(IntegerControl(cid::ExposureAbsolute, 3, 2047, 250, 250), cid::ExposureAuto,
                       exposure::Manual, EINVAL),
      BooleanControl(cid::FocusAuto, 1),
      PartneredControl(IntegerControl(cid::FocusAbsolute, 0, 250, 0, 40, 5), cid::FocusAuto, 0, EBUSY),
      IntegerControl(cid::ZoomAbsolute, 100, 500, 100, 100),
      BooleanControl(cid::HFlip, 0),
      MenuControl(cid::PowerLineFrequency, {0, 1, 2}, 1),
  };
}

}  // namespace camera::v4l2::fake
