/*
 * Runs one thread that blocks in poll on the caller's descriptors and on an eventfd of its own.
 * Handlers run on that thread, one after another, and can have their descriptor dropped from the
 * set. The destructor signals the eventfd and joins the thread, so a handler must not destroy its
 * own watcher.
 */
#include "camera/device_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/file_descriptor.h"

namespace camera {

struct DescriptorWatcher::State {
  Watch watch;
  int stopFd = -1;
  std::thread thread;

  void Run() {
    std::vector<pollfd> polled;
    for (const int fd : watch.fds) polled.push_back({fd, watch.events, 0});
    // The stop descriptor stays last: the loop looks for a stop in back(), and the handler pass
    // ends one short of it.
    polled.push_back({stopFd, POLLIN, 0});
    const auto leaveOut = [&](pollfd& entry) {
      // Copied first because broken needs the number; poll passes over negative entries, so the
      // others keep their places.
      const int fd = entry.fd;
      entry.fd = -1;  // a broken source is left out, the others go on
      if (watch.broken) watch.broken(fd);
    };
    for (;;) {
      for (pollfd& entry : polled) entry.revents = 0;
      // No timeout: the thread sleeps until the kernel has news or it is stopped.
      if (::poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (polled.back().revents != 0) return;
      for (std::size_t i = 0; i + 1 < polled.size(); ++i) {
        if (polled[i].fd < 0) continue;
        if ((polled[i].revents & (POLLERR | POLLNVAL)) != 0) {
          leaveOut(polled[i]);
          continue;
        }
        if ((polled[i].revents & watch.events) != 0 && !watch.readable(polled[i].fd)) {
          leaveOut(polled[i]);
        }
      }
    }
  }
};

std::unique_ptr<DescriptorWatcher> DescriptorWatcher::Start(std::vector<int> fds,
                                                            ReadableHandler readable,
                                                            std::function<void()> release) {
  Watch watch;
  watch.fds = std::move(fds);
  watch.events = POLLIN;
  // An empty handler must not be wrapped, or the other Start would find a callable one and not
  // refuse it.
  if (readable) {
    watch.readable = [readable = std::move(readable)](int fd) {
      readable(fd);
      return true;
    };
  }
  watch.release = std::move(release);
  return Start(std::move(watch));
}

std::unique_ptr<DescriptorWatcher> DescriptorWatcher::Start(Watch watch) {
  auto state = std::make_unique<State>();
  state->watch = std::move(watch);
  const auto fail = [&] {
    if (state->watch.release) state->watch.release();
    return nullptr;
  };
  if (state->watch.fds.empty() || !state->watch.readable || state->watch.events == 0) {
    return fail();
  }
  state->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->stopFd < 0) return fail();
  // The State lives on the heap, so this pointer stays good when the unique_ptr moves into the
  // watcher.
  State* running = state.get();
  state->thread = std::thread([running] { running->Run(); });
  return std::unique_ptr<DescriptorWatcher>(new DescriptorWatcher(std::move(state)));
}

DescriptorWatcher::DescriptorWatcher(std::unique_ptr<State> state) : m_state(std::move(state)) {}

DescriptorWatcher::~DescriptorWatcher() {
  // Closing the eventfd or running release before the join would take descriptors from a thread
  // that may still be polling them.
  platform::SignalEventFd(m_state->stopFd);
  if (m_state->thread.joinable()) m_state->thread.join();
  ::close(m_state->stopFd);
  if (m_state->watch.release) m_state->watch.release();
}

}  // namespace camera
