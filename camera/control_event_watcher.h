// Delivers a camera's control events as they come, from a thread of its own
// that sleeps in poll(2) with no timeout.
#pragma once

#include <functional>
#include <memory>

#include "camera/control_events.h"

namespace camera {

class DescriptorWatcher;

class ControlEventWatcher final {
 public:
  // Called on the watcher's thread, one event at a time, in order; it must
  // not stop this watcher.
  using EventHandler = std::function<void(const ControlEvent&)>;
  // Called once, on the watcher's thread, when the source fails for good
  // (the camera was unplugged); no event follows it.
  using GoneHandler = std::function<void()>;

  // Null when `source` is null or has no descriptor to sleep on. Events
  // already pending (a subscription's first events) are delivered at once.
  static std::unique_ptr<ControlEventWatcher> Start(RefPtr<IControlEvents> source,
                                                    EventHandler events, GoneHandler gone);
  // No handler runs once it has returned.
  ~ControlEventWatcher();

  ControlEventWatcher(const ControlEventWatcher&) = delete;
  ControlEventWatcher& operator=(const ControlEventWatcher&) = delete;

 private:
  struct Shared;
  ControlEventWatcher(std::shared_ptr<Shared> shared, std::unique_ptr<DescriptorWatcher> thread);
  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<DescriptorWatcher> m_thread;
};

}  // namespace camera
