/*
 * Joins an event source to a DescriptorWatcher: Start puts the source and the handlers in one
 * Shared block, and the watcher's thread drains the source when its descriptor wakes. A failing
 * source or a broken descriptor ends in TellGone, which passes the loss on once. The watcher's
 * callbacks hold a bare pointer to the block, so it must outlive the thread.
 */
#include "camera/control_event_watcher.h"

#include <utility>

#include "camera/device_watcher.h"

namespace camera {

RefPtr<IControlEvents> IBaseFilter::QueryControlEvents() { return nullptr; }

struct ControlEventWatcher::Shared {
  RefPtr<IControlEvents> source;
  EventHandler events;
  GoneHandler gone;
  bool told = false;

  // False once the source has failed: its descriptor is left out.
  bool Drain() {
    // Takes events until StatusFalse, so one wake-up empties the queue; with three pending, Next
    // is called four times.
    for (;;) {
      ControlEvent event;
      const Status status = source->Next(event);
      if (status == StatusOk) {
        events(event);
        continue;
      }
      if (status == StatusFalse) return true;
      TellGone();
      return false;
    }
  }
  void TellGone() {
    // When Drain returns false the watcher calls broken as well, so one failure arrives here
    // twice; the flag lets only the first through.
    if (told) return;
    told = true;
    if (gone) gone();
  }
};

std::unique_ptr<ControlEventWatcher> ControlEventWatcher::Start(RefPtr<IControlEvents> source,
                                                                EventHandler events,
                                                                GoneHandler gone) {
  if (!source || !events || source->Descriptor() < 0) return nullptr;
  auto shared = std::make_shared<Shared>();
  shared->source = std::move(source);
  shared->events = std::move(events);
  shared->gone = std::move(gone);
  DescriptorWatcher::Watch watch;
  watch.fds = {shared->source->Descriptor()};
  watch.events = shared->source->PollEvents();
  // Only the watcher's thread touches the shared state once it runs.
  watch.readable = [shared = shared.get()](int) { return shared->Drain(); };
  watch.broken = [shared = shared.get()](int) { shared->TellGone(); };
  std::unique_ptr<DescriptorWatcher> thread = DescriptorWatcher::Start(std::move(watch));
  if (!thread) return nullptr;
  return std::unique_ptr<ControlEventWatcher>(
      new ControlEventWatcher(std::move(shared), std::move(thread)));
}

ControlEventWatcher::ControlEventWatcher(std::shared_ptr<Shared> shared,
                                         std::unique_ptr<DescriptorWatcher> thread)
    : m_shared(std::move(shared)), m_thread(std::move(thread)) {}

ControlEventWatcher::~ControlEventWatcher() {
  // The thread ends first; the source and the handlers go after it.
  m_thread.reset();
}

}  // namespace camera
