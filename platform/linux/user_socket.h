// The notice channel on Linux: a SOCK_SEQPACKET socket in the user's
// runtime folder ($XDG_RUNTIME_DIR, mode 0700), so that only the user's own
// processes reach it; the listening end checks each peer's user id too.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/environment.h"
#include "platform/notice_channel.h"

namespace platform {

// "$XDG_RUNTIME_DIR/viveduza-property/<name>"; empty without a runtime
// folder that is an absolute path.
std::string UserSocketPath(const EnvironmentLookup& environment, const std::string& name);

// True when a listener takes connections at `path` now; never waits.
bool SomeoneListens(const std::string& path);

class UserSocketChannel final : public NoticeChannel {
 public:
  explicit UserSocketChannel(std::string path);
  ~UserSocketChannel() override;
  UserSocketChannel(const UserSocketChannel&) = delete;
  UserSocketChannel& operator=(const UserSocketChannel&) = delete;

  // Connects when not connected (at most once a second while nobody
  // listens); a notice that cannot be sent at once is dropped.
  void Send(std::string_view packet) override;

 private:
  bool ConnectLocked();

  std::string m_path;
  std::mutex m_mutex;
  int m_fd = -1;
  std::uint64_t m_lastAttemptMs = 0;
  bool m_attempted = false;
};

// The listening end, for a single-threaded poll(2) loop.
class UserSocketListener {
 public:
  // Makes the folder (0700, refused when it is not the user's own), and
  // binds `path`. Null when another process listens there already (`busy`
  // is then true) or it cannot be made.
  static std::unique_ptr<UserSocketListener> Listen(const std::string& path, bool* busy = nullptr);
  ~UserSocketListener();
  UserSocketListener(const UserSocketListener&) = delete;
  UserSocketListener& operator=(const UserSocketListener&) = delete;

  // Every descriptor to wait on with POLLIN: the listening one first, then
  // each peer's.
  std::vector<int> Descriptors() const;
  struct Packet {
    std::uint64_t peer;  // a number of its own for each connection
    std::string bytes;
  };
  // Accepts waiting peers (closing those of another user), then reads every
  // packet waiting on any of them, in each peer's order; peers that hung up
  // are closed. Never blocks.
  std::vector<Packet> Receive();

 private:
  UserSocketListener(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
  int m_fd;
  std::string m_path;
  int m_lock = -1;  // held while listening: one listener per path
  struct Peer {
    int fd;
    std::uint64_t number;
  };
  std::vector<Peer> m_peers;
  std::uint64_t m_nextPeer = 1;
};

}  // namespace platform
