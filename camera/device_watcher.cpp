#include "camera/device_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

namespace camera {

struct DescriptorWatcher::State {
  std::vector<int> fds;
  ReadableHandler readable;
  std::function<void()> release;
  int stopFd = -1;
  std::thread thread;

  void Run() {
    std::vector<pollfd> polled;
    for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
    polled.push_back({stopFd, POLLIN, 0});
    for (;;) {
      for (pollfd& entry : polled) entry.revents = 0;
      // No timeout: the thread sleeps until the kernel has news or it is stopped.
      if (::poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (polled.back().revents != 0) return;
      for (std::size_t i = 0; i + 1 < polled.size(); ++i) {
        if ((polled[i].revents & (POLLERR | POLLNVAL)) != 0) {
          polled[i].fd = -1;  // a broken source is left out, the others go on
          continue;
        }
        if ((polled[i].revents & POLLIN) != 0) readable(polled[i].fd);
      }
    }
  }
};

std::unique_ptr<DescriptorWatcher> DescriptorWatcher::Start(std::vector<int> fds,
                                                            ReadableHandler readable,
                                                            std::function<void()> release) {
  auto state = std::make_unique<State>();
  state->fds = std::move(fds);
  state->readable = std::move(readable);
  state->release = std::move(release);
  if (state->fds.empty() || !state->readable) {
    if (state->release) state->release();
    return nullptr;
  }
  state->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->stopFd < 0) {
    if (state->release) state->release();
    return nullptr;
  }
  State* running = state.get();
  state->thread = std::thread([running] { running->Run(); });
  return std::unique_ptr<DescriptorWatcher>(new DescriptorWatcher(std::move(state)));
}

DescriptorWatcher::DescriptorWatcher(std::unique_ptr<State> state) : m_state(std::move(state)) {}

DescriptorWatcher::~DescriptorWatcher() {
  const std::uint64_t one = 1;
  while (::write(m_state->stopFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  if (m_state->thread.joinable()) m_state->thread.join();
  ::close(m_state->stopFd);
  if (m_state->release) m_state->release();
}

}  // namespace camera
