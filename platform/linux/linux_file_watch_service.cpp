/*
 * Calls a handler on a separate thread when one file changes, using inotify on a folder and not on
 * the file. WatchFile checks the path and creates the two descriptors, which InotifyFileWatch then
 * owns along with its thread. That thread sleeps in poll, TakeEvents sorts the queued events, and
 * Arm moves the single watch up or down the path as folders go and come. Destroying the watch
 * signals the stop descriptor and joins the thread.
 */
#include "platform/linux/linux_file_watch_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/text.h"

namespace platform {
namespace {

// IN_MODIFY is left out, so a writer counts when it closes the file and not at each write.
constexpr std::uint32_t kFileChanges =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// Enough above the file's folder: the next folder down appears by being created or by being
// renamed into place.
constexpr std::uint32_t kWayMade = IN_CREATE | IN_MOVED_TO;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The component of `path` just below `folder` ("a/b/c", "a" -> "b").
std::string_view NextBelow(std::string_view folder, std::string_view path) {
  // "/" already ends in its slash; otherwise the slash after `folder` is skipped, so "/home" and
  // "/home/u/x" start at 6 and give "u". Equal paths give an empty name.
  std::size_t start = folder == "/" ? 1 : folder.size() + 1;
  if (start > path.size()) return {};
  const std::size_t end = path.find('/', start);
  return path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

class InotifyFileWatch final : public FileWatch {
 public:
  InotifyFileWatch(std::string file, std::function<void()> changed, int inotify, int stop)
      : m_file(std::move(file)),
        m_folder(ParentOf(m_file)),
        m_name(m_file.substr(m_file.find_last_of('/') + 1)),
        m_changed(std::move(changed)),
        m_inotify(inotify),
        m_stop(stop) {
    // Armed before the thread starts, so changes made once the constructor returns are already
    // queued, and m_watch and m_watched need no lock.
    Arm();
    m_thread = std::thread([this] { Run(); });
  }
  // Must not run on the watch's own thread, that is from within the handler, because a thread
  // cannot join itself.
  ~InotifyFileWatch() override {
    SignalEventFd(m_stop);
    // The descriptors are closed after the join, as the thread may still be using them.
    m_thread.join();
    ::close(m_inotify);
    ::close(m_stop);
  }
  InotifyFileWatch(const InotifyFileWatch&) = delete;
  InotifyFileWatch& operator=(const InotifyFileWatch&) = delete;

 private:
  // Watches the file's folder, or the nearest folder above it that exists.
  // A folder made between the look and the watch is found by looking again.
  void Arm() {
    if (m_watch >= 0) ::inotify_rm_watch(m_inotify, m_watch);
    m_watch = -1;
    std::string folder = m_folder;
    while (!IsFolder(folder) && folder != "/" && folder != ".") folder = ParentOf(folder);
    for (;;) {
      const bool own = folder == m_folder;
      m_watch = ::inotify_add_watch(m_inotify, folder.c_str(),
                                    (own ? kFileChanges : kWayMade) | IN_ONLYDIR | IN_DELETE_SELF |
                                        IN_MOVE_SELF);
      m_watched = folder;
      if (m_watch < 0 || own) return;
      // For m_folder "/a/b/c" and a watch on "/a" this is "/a/b". If it appeared before the watch
      // was set, no event will tell of it, so the watch moves down a level and the look is
      // repeated.
      const std::string deeper =
          (folder == "/" ? std::string() : folder) + "/" + std::string(NextBelow(folder, m_folder));
      if (!IsFolder(deeper)) return;
      ::inotify_rm_watch(m_inotify, m_watch);
      folder = deeper;
    }
  }

  // True when something the owner should look at happened.
  bool TakeEvents() {
    bool changed = false;
    bool rearm = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      // The descriptor does not block: the loop drains the queue until read fails with EAGAIN, so
      // a burst leads to one call of the handler.
      const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // Arm's own inotify_rm_watch queues an IN_IGNORED for the old watch number. Taken as news,
        // it would cause another rearm and so another such event, without end.
        if (event->wd != m_watch) continue;
        // event->len includes zero padding after the name, and is 0 for events about the watched
        // folder itself.
        const std::string_view name(event->name, event->len > 0 ? ::strnlen(event->name, event->len) : 0);
        if ((event->mask & (kFolderGone | IN_Q_OVERFLOW)) != 0) {
          // The folder went (the file with it), or events were lost.
          rearm = true;
          changed = true;
        } else if (m_watched == m_folder) {
          if (name == m_name) changed = true;
        } else if ((event->mask & kWayMade) != 0 && name == NextBelow(m_watched, m_folder)) {
          rearm = true;
        }
      }
    }
    if (rearm) {
      // Done once after the queue is drained, because Arm changes the m_watch and m_watched that
      // the loop compares with.
      Arm();
      // The way down was made: the file may be there already.
      if (m_watched == m_folder && ::access(m_file.c_str(), F_OK) == 0) changed = true;
    }
    return changed;
  }

  // The handler runs on this thread, so while it is busy new events wait in the kernel's queue and
  // the destructor waits for it to return.
  void Run() {
    pollfd polled[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
      polled[0].revents = polled[1].revents = 0;
      // No timeout: asleep until the kernel has news or the watch ends.
      if (::poll(polled, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at first, so that the handler is not called when a stop and file events arrive
      // together.
      if (polled[1].revents != 0) return;
      if ((polled[0].revents & (POLLERR | POLLNVAL)) != 0) return;
      if ((polled[0].revents & POLLIN) != 0 && TakeEvents()) m_changed();
    }
  }

  // Must stay declared before m_folder and m_name, which are initialised from it.
  const std::string m_file;
  const std::string m_folder;
  const std::string m_name;
  const std::function<void()> m_changed;
  const int m_inotify;
  const int m_stop;
  int m_watch = -1;
  // The folder Arm last tried to watch; when it equals m_folder, events are matched against the
  // file's name.
  std::string m_watched;
  std::thread m_thread;
};

}  // namespace

std::unique_ptr<FileWatch> LinuxFileWatchService::WatchFile(const std::u16string& path,
                                                            std::function<void()> changed) {
  const std::string file = Utf16ToUtf8(path);
  // ParentOf can climb an absolute path to "/", and a final '/' would leave m_name empty.
  if (!changed || file.empty() || file.front() != '/' || file.back() == '/') return nullptr;
  // With a blocking descriptor, TakeEvents would hang on the emptied queue and the thread would
  // miss the stop signal.
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) return nullptr;
  const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop < 0) {
    ::close(inotify);
    return nullptr;
  }
  return std::make_unique<InotifyFileWatch>(file, std::move(changed), inotify, stop);
}

}  // namespace platform
