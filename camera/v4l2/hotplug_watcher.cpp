/*
 * Reports that video nodes may have changed, without saying which or how. It listens to udev's
 * monitor when udev runs and can be watched, and otherwise to the kernel's uevents together with
 * inotify on /dev. Either way DescriptorWatcher gets the descriptors, a handler that drains a
 * ready one and calls back at most once per drain, and a cleanup that closes what was opened. The
 * callback should therefore list the devices anew.
 */
#include "camera/v4l2/hotplug_watcher.h"

#include <libudev.h>
#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "camera/v4l2/linux_v4l2_io.h"

namespace camera::v4l2 {
namespace {

constexpr const char* kUdevControl = "/run/udev/control";
constexpr std::uint32_t kKernelUeventGroup = 1;
// IN_ATTRIB matters because a node's permissions may be set after it is created, so it can become
// openable only then.
constexpr std::uint32_t kDevEvents = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM;

}  // namespace

// Each failure before the watcher starts releases what was made so far and returns null, which
// lets the caller fall back. From then on the cleanup handler holds the monitor and the context.
std::unique_ptr<DeviceWatcher> WatchUdevMonitor(const DeviceChangeCallback& changed) {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (monitor == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  const int fd = udev_monitor_get_fd(monitor);
  return DescriptorWatcher::Start(
      {fd},
      [monitor, changed](int /*fd*/) {
        // The monitor's socket does not block; every queued device is taken.
        bool any = false;
        while (udev_device* device = udev_monitor_receive_device(monitor)) {
          udev_device_unref(device);
          any = true;
        }
        // One call for the whole burst, however many devices were queued.
        if (any) changed();
      },
      [monitor, context] {
        udev_monitor_unref(monitor);
        udev_unref(context);
      });
}

namespace {

int OpenKernelUevents() {
  const int fd =
      ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = kKernelUeventGroup;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when a datagram from the kernel itself was about a video node.
bool DrainKernelUevents(int fd) {
  // Reads until the socket is empty and remembers whether one message mattered; returning at the
  // first match would leave the others to trigger further callbacks.
  bool video = false;
  char buffer[8192];
  for (;;) {
    sockaddr_nl sender{};
    iovec part{buffer, sizeof buffer};
    msghdr header{};
    header.msg_name = &sender;
    header.msg_namelen = sizeof sender;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    const ssize_t got = ::recvmsg(fd, &header, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // An overrun lost events: the devices may have changed in any way.
      if (errno == ENOBUFS) video = true;
      return video;
    }
    // Only the kernel speaks for the kernel; a process on the group is ignored.
    if (sender.nl_pid != 0 || (header.msg_flags & MSG_TRUNC) != 0) continue;
    if (IsVideoUevent(std::string_view(buffer, static_cast<std::size_t>(got)))) video = true;
  }
}

bool DrainDevEvents(int fd) {
  bool video = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return video;
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      // An overflow event carries no name, and what was lost is unknown, so it counts as a video
      // change.
      if ((event->mask & IN_Q_OVERFLOW) != 0) video = true;
      // `len` includes the null padding after the name, which must be cut off or the digit check
      // would fail.
      if (event->len > 0 && IsVideoNodeName(std::string_view(event->name, strnlen(event->name, event->len)))) {
        video = true;
      }
      // Records vary in length: "video0" is padded to 16 bytes, so with the 16-byte header the
      // next record starts 32 bytes on.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

std::unique_ptr<DeviceWatcher> WatchKernelEvents(const DeviceChangeCallback& changed) {
  std::vector<int> fds;
  const int uevents = OpenKernelUevents();
  if (uevents >= 0) fds.push_back(uevents);
  // In a container the kernel's uevents stay in the host's namespace; the
  // nodes that appear in /dev are all there is to go by.
  int dev = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (dev >= 0 && ::inotify_add_watch(dev, "/dev", kDevEvents) < 0) {
    ::close(dev);
    dev = -1;
  }
  if (dev >= 0) fds.push_back(dev);
  // Copied before `fds` is moved away, for the cleanup to close.
  const std::vector<int> owned = fds;
  return DescriptorWatcher::Start(
      std::move(fds),
      [uevents, changed](int fd) {
        // If the uevent socket could not be opened, `uevents` is -1 and matches no descriptor, so
        // /dev events still reach their own reader.
        const bool video = fd == uevents ? DrainKernelUevents(fd) : DrainDevEvents(fd);
        if (video) changed();
      },
      [owned] {
        for (const int fd : owned) ::close(fd);
      });
}

// Tests only that the control socket exists; nothing connects to it.
bool UdevIsRunning() { return ::access(kUdevControl, F_OK) == 0; }

std::unique_ptr<DeviceWatcher> WatchVideoNodeHotplug(DeviceChangeCallback changed,
                                                     HotplugSource* source) {
  // Set first, so the early return and a failed start both leave None.
  if (source != nullptr) *source = HotplugSource::None;
  if (!changed) return nullptr;
  if (UdevIsRunning()) {
    if (auto watcher = WatchUdevMonitor(changed)) {
      if (source != nullptr) *source = HotplugSource::Udev;
      return watcher;
    }
  }
  auto watcher = WatchKernelEvents(changed);
  if (watcher && source != nullptr) *source = HotplugSource::Kernel;
  return watcher;
}

// After the header come null-separated KEY=value fields. "add@/devices/x" followed by "ACTION=add"
// and "SUBSYSTEM=video4linux" matches; the same fields without an "@" in the header do not.
bool IsVideoUevent(std::string_view message) {
  // The header line is "ACTION@DEVPATH"; libudev's own datagrams start
  // with "libudev" and are not the kernel's.
  const std::size_t end = message.find('\0');
  if (end == std::string_view::npos || message.substr(0, end).find('@') == std::string_view::npos) {
    return false;
  }
  std::string_view rest = message.substr(end + 1);
  while (!rest.empty()) {
    const std::size_t next = rest.find('\0');
    const std::string_view field = rest.substr(0, next);
    if (field == "SUBSYSTEM=video4linux") return true;
    // A last field without a closing null has already been compared by now.
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return false;
}

// "video0" and "video12" pass; "video", "video1a" and "media0" do not.
bool IsVideoNodeName(std::string_view name) {
  if (!name.starts_with("video") || name.size() == 5) return false;
  for (const char c : name.substr(5)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::unique_ptr<DeviceWatcher> LinuxV4l2Io::WatchVideoNodes(DeviceChangeCallback changed) {
  return WatchVideoNodeHotplug(std::move(changed), nullptr);
}

}  // namespace camera::v4l2
