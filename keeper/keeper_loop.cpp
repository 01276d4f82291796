/*
 * Runs one Keeper by turning descriptors and deadlines into calls on it, all from the calling
 * thread. The signal handler and the device watcher's callback only write to an eventfd, so the
 * keeper needs no lock. Each round rebuilds the access watches, the timer and the poll set from
 * the keeper's present state, then sleeps. On waking it handles a stop first, then notices, camera
 * changes, a new look at the cameras, and last what is due.
 */
#include "keeper/keeper_loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"
#include "profiles/own_writes.h"

namespace keeper {
namespace {

// Where a stop signal is told, from whichever thread the kernel picks for
// it: a write to an eventfd is all a handler may safely do.
volatile sig_atomic_t g_stopFd = -1;

void OnStopSignal(int) {
  const int fd = g_stopFd;
  if (fd < 0) return;
  const std::uint64_t one = 1;
  // The handler may interrupt code that is about to test errno, such as the loop's EINTR check, so
  // the value is put back.
  const int saved = errno;
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
  errno = saved;
}

// Needs a non-blocking descriptor: the loop ends when read fails with nothing left, and would hang
// on a blocking one. The bytes are dropped, for only the wake-up matters.
void Drain(int fd) {
  char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
}

// The time is absolute on CLOCK_MONOTONIC, so deadlines must be counted on that clock. Without a
// deadline `when` stays zero, which disarms the timer.
void Arm(int timer, std::optional<Millis> deadline) {
  itimerspec when{};
  if (deadline) {
    // Zero would disarm it: a deadline already passed fires at once.
    const Millis at = std::max<Millis>(*deadline, 1);
    // A deadline of 12345 ms becomes 12 s and 345000000 ns.
    when.it_value.tv_sec = static_cast<time_t>(at / 1000);
    when.it_value.tv_nsec = static_cast<long>(at % 1000) * 1000000L;
  }
  ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
}

}  // namespace

int RunKeeperLoop(const LoopParts& parts) {
  Keeper& keeper = *parts.keeper;
  const auto now = [&] { return static_cast<Millis>(parts.clock->NowMilliseconds()); };

  const platform::FileDescriptor signals(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (signals.Get() < 0) return 1;
  g_stopFd = signals.Get();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) return 1;
  const platform::FileDescriptor timer(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
  const platform::FileDescriptor hotplug(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  const platform::FileDescriptor access(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (timer.Get() < 0 || hotplug.Get() < 0 || access.Get() < 0) return 1;

  // The watcher's thread only wakes this one.
  const int hotplugFd = hotplug.Get();
  // Declared after `hotplug`, so it is destroyed before the descriptor its callback writes to.
  std::unique_ptr<camera::DeviceWatcher> watcher =
      parts.backend->WatchDevices([hotplugFd] { platform::SignalEventFd(hotplugFd); });

  std::map<std::string, int> accessWatches;  // node -> inotify watch
  // Makes the watches match the nodes waited for now: stale ones go, new ones are added. A watch
  // that cannot be added is not recorded, so the next round tries again.
  const auto watchAccess = [&] {
    const std::vector<std::string> waiting = keeper.NodesWaitingForAccess();
    for (auto entry = accessWatches.begin(); entry != accessWatches.end();) {
      if (std::find(waiting.begin(), waiting.end(), entry->first) == waiting.end()) {
        ::inotify_rm_watch(access.Get(), entry->second);
        entry = accessWatches.erase(entry);
      } else {
        ++entry;
      }
    }
    // An access list is an extended attribute of the node: its change is IN_ATTRIB.
    for (const std::string& node : waiting) {
      if (accessWatches.count(node) != 0) continue;
      const int watch = ::inotify_add_watch(access.Get(), node.c_str(), IN_ATTRIB);
      if (watch >= 0) accessWatches[node] = watch;
    }
  };
  const auto readNotices = [&] {
    if (parts.notices == nullptr) return;
    for (const platform::UserSocketListener::Packet& packet : parts.notices->Receive()) {
      // A packet that does not decode is dropped.
      if (const std::optional<profiles::OwnWriteNotice> notice = profiles::DecodeNotice(packet.bytes)) {
        keeper.OnNotice(packet.peer, *notice, now());
      }
    }
  };

  keeper.Reconcile(now());
  if (parts.ready != nullptr) parts.ready();

  const int seatFd = parts.seats != nullptr ? parts.seats->ChangeDescriptor() : -1;
  for (;;) {
    watchAccess();
    Arm(timer.Get(), keeper.NextDeadline());

    // The first four places are fixed and used by number below; the seat descriptor, if any, is
    // the fifth. With it and two notice descriptors, noticesAt is 5, camerasAt is 7 and camera i
    // is at 7 + i.
    std::vector<pollfd> polled = {{signals.Get(), POLLIN, 0}, {timer.Get(), POLLIN, 0},
                                  {hotplug.Get(), POLLIN, 0}, {access.Get(), POLLIN, 0}};
    if (seatFd >= 0) polled.push_back({seatFd, POLLIN, 0});
    const std::size_t noticesAt = polled.size();
    if (parts.notices != nullptr) {
      for (const int fd : parts.notices->Descriptors()) polled.push_back({fd, POLLIN, 0});
    }
    const std::size_t camerasAt = polled.size();
    const std::vector<Keeper::Wait> cameras = keeper.CameraDescriptors();
    for (const Keeper::Wait& camera : cameras) polled.push_back({camera.fd, camera.events, 0});

    // No timeout: nothing wakes this thread while nothing happens.
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      // A stop signal can end poll this way; its handler has already written to the eventfd, so
      // the next poll returns at once.
      if (errno == EINTR) continue;
      return 1;
    }
    if (polled[0].revents != 0) {
      // Cleared before `signals` goes out of scope, so a later signal does not write to a closed
      // or reused descriptor.
      g_stopFd = -1;
      return 0;
    }

    bool look = false;
    if (polled[2].revents != 0) {
      Drain(hotplug.Get());
      look = true;
    }
    if (polled[3].revents != 0) {
      Drain(access.Get());
      look = true;
    }
    if (seatFd >= 0 && polled[4].revents != 0) {
      parts.seats->Acknowledge();
      look = true;
    }
    // Notices before the changes they announce, and again just before
    // deciding: a write announced before it was made is always known by then.
    bool noticed = false;
    for (std::size_t i = noticesAt; i < camerasAt; ++i) noticed = noticed || polled[i].revents != 0;
    if (noticed) readNotices();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
      if (polled[camerasAt + i].revents != 0) keeper.OnCameraReadable(cameras[i].node, now());
    }
    // One look serves however many sources asked for it.
    if (look) keeper.Reconcile(now());
    if (polled[1].revents != 0) Drain(timer.Get());
    // Asks the keeper and the clock, not the timer's event: the calls above may have set, moved or
    // cleared a deadline.
    if (const std::optional<Millis> due = keeper.NextDeadline(); due && *due <= now()) {
      readNotices();
      keeper.OnTime(now());
    }
  }
}

}  // namespace keeper
