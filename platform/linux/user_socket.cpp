/*
 * Carries packets between processes of one user over a Unix sequenced-packet socket, which keeps
 * each message whole. The sending side connects on demand inside Send and drops what cannot go out
 * at once. The listening side takes a lock file, binds the path, and then accepts and reads in
 * Receive. Its caller waits on Descriptors between calls. A mutex guards the sender's connection
 * state; the listener has no lock of its own and needs a single thread.
 */
#include "platform/linux/user_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr char kFolder[] = "viveduza-property";
// Bounds on what peers can make the listener hold.
constexpr std::size_t kMaxPeers = 64;
constexpr std::size_t kMaxPacketBytes = 1024;
// Caps one Receive call; packets beyond it stay in their sockets for the next call.
constexpr std::size_t kMaxPacketsPerReceive = 4096;

std::uint64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminator must fit too: with Linux's 108-byte sun_path, 107 characters pass and 108 are
  // refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Returns a connected non-blocking descriptor that the caller must close, or -1.
int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result;
  do {
    result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The folder of the socket: made private when missing, refused when it is
// anyone else's or open to others.
bool PrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  // lstat does not follow a symbolic link, so a link put in the folder's place fails the directory
  // test below.
  if (::lstat(folder.c_str(), &info) != 0) return false;
  // Any group or other bit refuses the folder: 0700 & 077 is 0, but 0750 leaves 050.
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::string UserSocketPath(const EnvironmentLookup& environment, const std::string& name) {
  const std::optional<std::string> runtime = environment ? environment("XDG_RUNTIME_DIR") : std::nullopt;
  if (!runtime || runtime->empty() || runtime->front() != '/') return {};
  std::string path = *runtime;
  if (path.back() != '/') path.push_back('/');
  return path + kFolder + "/" + name;
}

bool SomeoneListens(const std::string& path) {
  const int fd = ConnectTo(path);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

UserSocketChannel::UserSocketChannel(std::string path) : m_path(std::move(path)) {}

UserSocketChannel::~UserSocketChannel() {
  if (m_fd >= 0) ::close(m_fd);
}

bool UserSocketChannel::ConnectLocked() {
  const std::uint64_t now = NowMs();
  // The caller holds m_mutex. After an attempt at 5000 ms, one at 5999 is refused and one at 6000
  // goes ahead.
  if (m_attempted && now - m_lastAttemptMs < 1000) return false;
  m_attempted = true;
  m_lastAttemptMs = now;
  m_fd = ConnectTo(m_path);
  return m_fd >= 0;
}

void UserSocketChannel::Send(std::string_view packet) {
  // Receive takes a zero-length read for a hang-up, so an empty packet must not be sent.
  if (m_path.empty() || packet.empty()) return;
  const std::lock_guard lock(m_mutex);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (m_fd < 0 && !ConnectLocked()) return;
    ssize_t sent;
    do {
      // Without MSG_NOSIGNAL a vanished listener would raise SIGPIPE, which ends the process by
      // default, instead of returning EPIPE.
      sent = ::send(m_fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK) return;
    // The service went away (and may be back): one new connection at once.
    ::close(m_fd);
    m_fd = -1;
    // Lifts ConnectLocked's one-second limit so that the second round can reconnect immediately.
    m_attempted = false;
  }
}

std::unique_ptr<UserSocketListener> UserSocketListener::Listen(const std::string& path, bool* busy) {
  if (busy != nullptr) *busy = false;
  sockaddr_un address{};
  const std::size_t slash = path.rfind('/');
  if (!FillAddress(path, address) || slash == std::string::npos || slash == 0) return nullptr;
  if (!PrivateFolder(path.substr(0, slash))) return nullptr;
  // One listener per user: the lock lives as long as the listener.
  const std::string lockPath = path + ".lock";
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (lock < 0) return nullptr;
  // The lock must be held before the unlink below, or a live listener's socket would be removed.
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close can change it; only a lock held elsewhere counts as busy.
    if (busy != nullptr) *busy = errno == EWOULDBLOCK;
    ::close(lock);
    return nullptr;
  }
  // A socket left by a listener that died is nobody's now.
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 16) != 0) {
    if (fd >= 0) ::close(fd);
    ::close(lock);
    return nullptr;
  }
  auto listener = std::unique_ptr<UserSocketListener>(new UserSocketListener(fd, path));
  // From here the destructor closes the lock, which also releases it.
  listener->m_lock = lock;
  return listener;
}

// The path is unlinked while the lock is still held, so a successor cannot have bound its own
// socket there yet.
UserSocketListener::~UserSocketListener() {
  for (const Peer& peer : m_peers) ::close(peer.fd);
  ::unlink(m_path.c_str());
  ::close(m_fd);
  if (m_lock >= 0) ::close(m_lock);
}

// A snapshot: Receive adds and removes peers, so ask again after each call.
std::vector<int> UserSocketListener::Descriptors() const {
  std::vector<int> fds{m_fd};
  for (const Peer& peer : m_peers) fds.push_back(peer.fd);
  return fds;
}

std::vector<UserSocketListener::Packet> UserSocketListener::Receive() {
  for (;;) {
    const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The folder is private already; a peer of another user is refused all the same.
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != ::getuid() ||
        m_peers.size() >= kMaxPeers) {
      ::close(peer);
      continue;
    }
    // The kernel reuses descriptor numbers after a close; this counter keeps a new peer distinct
    // from an earlier one.
    m_peers.push_back(Peer{peer, m_nextPeer++});
  }
  std::vector<Packet> packets;
  char buffer[kMaxPacketBytes + 1];
  for (auto peer = m_peers.begin(); peer != m_peers.end();) {
    bool closed = false;
    while (packets.size() < kMaxPacketsPerReceive) {
      // MSG_TRUNC returns the packet's real length even when the buffer is shorter, so 1024 bytes
      // are kept and 1025 dropped.
      const ssize_t got = ::recv(peer->fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
      if (got < 0) {
        if (errno == EINTR) continue;
        closed = errno != EAGAIN && errno != EWOULDBLOCK;
        break;
      }
      if (got == 0) {
        closed = true;
        break;
      }
      // A packet longer than any notice is dropped whole.
      if (static_cast<std::size_t>(got) <= kMaxPacketBytes) {
        packets.push_back(Packet{peer->number, std::string(buffer, static_cast<std::size_t>(got))});
      }
    }
    // Packets read before the hang-up are already in the result and are still returned.
    if (closed) {
      ::close(peer->fd);
      peer = m_peers.erase(peer);
    } else {
      ++peer;
    }
  }
  return packets;
}

}  // namespace platform
