// Hotplug of video nodes on Linux. Where udev runs, its monitor tells of a
// node once udev has set its permissions (the kernel's own event comes
// before that, when the node cannot be opened yet). Where it does not
// (containers, small virtual machines), the kernel's uevents and /dev
// itself (inotify) tell of nodes that devtmpfs or someone else creates.
#pragma once

#include <memory>
#include <string_view>

#include "camera/device_watcher.h"

namespace camera::v4l2 {

enum class HotplugSource {
  None,    // nothing could be watched: the device list changes only at start
  Udev,    // udev's monitor
  Kernel,  // the kernel's uevents and /dev
};

// True when a udev daemon serves this system (its control socket exists).
bool UdevIsRunning();

// Watches with udev when it runs, else with the kernel's uevents and /dev.
// `source` (may be null) tells which one was set up.
std::unique_ptr<DeviceWatcher> WatchVideoNodeHotplug(DeviceChangeCallback changed,
                                                     HotplugSource* source);

// Each way on its own (WatchVideoNodeHotplug chooses between them); null
// when it cannot be set up.
std::unique_ptr<DeviceWatcher> WatchUdevMonitor(const DeviceChangeCallback& changed);
std::unique_ptr<DeviceWatcher> WatchKernelEvents(const DeviceChangeCallback& changed);

// One kernel uevent datagram ("ACTION@DEVPATH\0KEY=VALUE\0..."): true when
// it is about a video4linux device.
bool IsVideoUevent(std::string_view message);

// A /dev entry that a video node's change shows in: "video" and digits.
bool IsVideoNodeName(std::string_view name);

}  // namespace camera::v4l2
