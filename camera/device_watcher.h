// Notice of capture devices coming and going, without polling the devices:
// a backend tells its watcher's callback that the set of devices may have
// changed, and the caller enumerates again.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace camera {

// Called on any thread, possibly several times for one change (a camera
// brings several nodes); it must only note the change and return.
using DeviceChangeCallback = std::function<void()>;

// Notifications run while the watcher lives; none runs once its destructor
// has returned.
class DeviceWatcher {
 public:
  virtual ~DeviceWatcher() = default;
};

// A thread that sleeps in poll(2) on file descriptors and calls `readable`
// with each one that has something to read. `release` runs once the thread
// has ended, to close what the descriptors belong to.
class DescriptorWatcher final : public DeviceWatcher {
 public:
  using ReadableHandler = std::function<void(int fd)>;

  // Null when no descriptor is given or the thread's wake-up cannot be
  // made; `release` has run then.
  static std::unique_ptr<DescriptorWatcher> Start(std::vector<int> fds, ReadableHandler readable,
                                                  std::function<void()> release);

  // The same with the poll(2) events to wait for (POLLIN above), and a
  // handler that returns false to have its descriptor left out from then
  // on. `broken` (may be empty) runs once for a descriptor left out because
  // poll reported it broken (POLLERR, POLLNVAL) or its handler said so.
  struct Watch {
    std::vector<int> fds;
    short events = 0;
    std::function<bool(int fd)> readable;
    std::function<void(int fd)> broken;
    std::function<void()> release;
  };
  static std::unique_ptr<DescriptorWatcher> Start(Watch watch);
  ~DescriptorWatcher() override;

  DescriptorWatcher(const DescriptorWatcher&) = delete;
  DescriptorWatcher& operator=(const DescriptorWatcher&) = delete;

 private:
  struct State;
  explicit DescriptorWatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// Several watchers as one.
class WatcherGroup final : public DeviceWatcher {
 public:
  void Add(std::unique_ptr<DeviceWatcher> watcher) {
    if (watcher) m_watchers.push_back(std::move(watcher));
  }
  bool Empty() const { return m_watchers.empty(); }

 private:
  std::vector<std::unique_ptr<DeviceWatcher>> m_watchers;
};

}  // namespace camera
