/*
 * Checks the per-user socket through which senders pass short notices to a single listener.
 * UserSocketPath derives the path from the environment, Listen opens it, a channel sends to it,
 * and Receive returns the packets that are waiting. The tests that open a socket use a scratch
 * folder as the runtime folder. Order matters: a notice sent before Listen is lost, not queued.
 */
#include "platform/linux/user_socket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

// The lambda holds its own copy of the folder, so the lookup may outlive the argument. Other
// variables read as unset.
EnvironmentLookup RuntimeDir(const std::string& folder) {
  return [folder](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "XDG_RUNTIME_DIR") return folder;
    return std::nullopt;
  };
}

std::vector<std::string> Bytes(const std::vector<UserSocketListener::Packet>& packets) {
  std::vector<std::string> bytes;
  for (const auto& packet : packets) bytes.push_back(packet.bytes);
  return bytes;
}

TEST(UserSocketTest, ThePathIsInTheUsersRuntimeFolder) {
  EXPECT_EQ(UserSocketPath(RuntimeDir("/run/user/1000"), "keeper"), "/run/user/1000/viveduza-property/keeper");
  EXPECT_EQ(UserSocketPath(RuntimeDir("/run/user/1000/"), "keeper"), "/run/user/1000/viveduza-property/keeper");
  // A relative, empty or unset runtime folder gives an empty path, never one below the working
  // directory.
  EXPECT_EQ(UserSocketPath(RuntimeDir("relative"), "keeper"), "");
  EXPECT_EQ(UserSocketPath(RuntimeDir(""), "keeper"), "");
  EXPECT_EQ(UserSocketPath([](const char*) { return std::nullopt; }, "keeper"), "");
}

TEST(UserSocketTest, NoticesReachTheListenerInOrderFromEachSender) {
  test_support::ScratchFolder folder;
  const std::string path = UserSocketPath(RuntimeDir(folder.Path().string()), "keeper");
  // Nobody listens yet: the notice is dropped, nothing waits.
  UserSocketChannel early(path);
  early.Send("lost");

  std::unique_ptr<UserSocketListener> listener = UserSocketListener::Listen(path);
  ASSERT_NE(listener, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(folder.File("viveduza-property").c_str(), &info), 0);
  // Listen has created this folder itself, and only its owner may enter. The mask leaves out the
  // file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  UserSocketChannel first(path);
  UserSocketChannel second(path);
  for (int i = 0; i < 50; ++i) {
    first.Send("first " + std::to_string(i));
    second.Send("second " + std::to_string(i));
  }
  // Both senders have finished before this single call, so it must take in both connections and
  // everything queued on them. Exactly 100 packets also shows that "lost" was not kept for later.
  const std::vector<UserSocketListener::Packet> got = listener->Receive();
  ASSERT_EQ(got.size(), 100u);
  std::vector<std::string> fromFirst;
  std::set<std::uint64_t> firstPeers, secondPeers;
  // Order is checked within one sender only, as nothing is expected about how the two interleave.
  for (const UserSocketListener::Packet& packet : got) {
    const bool isFirst = packet.bytes.rfind("first ", 0) == 0;
    if (isFirst) fromFirst.push_back(packet.bytes);
    (isFirst ? firstPeers : secondPeers).insert(packet.peer);
  }
  EXPECT_EQ(firstPeers.size(), 1u);
  EXPECT_EQ(secondPeers.size(), 1u);
  EXPECT_NE(*firstPeers.begin(), *secondPeers.begin());
  ASSERT_EQ(fromFirst.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(fromFirst[static_cast<std::size_t>(i)], "first " + std::to_string(i));
  EXPECT_EQ(listener->Descriptors().size(), 3u);
  EXPECT_TRUE(listener->Receive().empty());
}

TEST(UserSocketTest, OneListenerAtATimeAndASenderFindsTheNextOne) {
  test_support::ScratchFolder folder;
  const std::string path = UserSocketPath(RuntimeDir(folder.Path().string()), "keeper");
  auto listener = UserSocketListener::Listen(path);
  ASSERT_NE(listener, nullptr);
  bool busy = false;
  EXPECT_EQ(UserSocketListener::Listen(path, &busy), nullptr);
  EXPECT_TRUE(busy);

  UserSocketChannel channel(path);
  channel.Send("one");
  EXPECT_EQ(Bytes(listener->Receive()), std::vector<std::string>{"one"});
  // The service stops and starts again: the sender connects anew.
  listener.reset();
  // The old listener had to be reset first: in a plain assignment Listen would run while the old
  // one still held the path, and fail as busy.
  listener = UserSocketListener::Listen(path, &busy);
  ASSERT_NE(listener, nullptr);
  // The flag was still true from the refused attempt, so Listen must clear it as well as set it.
  EXPECT_FALSE(busy);
  channel.Send("two");
  EXPECT_EQ(Bytes(listener->Receive()), std::vector<std::string>{"two"});
}

TEST(UserSocketTest, AFolderOpenToOthersIsRefused) {
  test_support::ScratchFolder folder;
  const std::string path = UserSocketPath(RuntimeDir(folder.Path().string()), "keeper");
  ASSERT_EQ(::mkdir(folder.File("viveduza-property").c_str(), 0755), 0);
  // The umask can take bits away from mkdir's mode; with 077 the folder would end up 0700 and
  // would not be refused.
  ASSERT_EQ(::chmod(folder.File("viveduza-property").c_str(), 0755), 0);
  EXPECT_EQ(UserSocketListener::Listen(path), nullptr);
}

TEST(UserSocketTest, APacketLongerThanAnyNoticeIsDropped) {
  test_support::ScratchFolder folder;
  const std::string path = UserSocketPath(RuntimeDir(folder.Path().string()), "keeper");
  auto listener = UserSocketListener::Listen(path);
  ASSERT_NE(listener, nullptr);
  UserSocketChannel channel(path);
  channel.Send(std::string(5000, 'x'));
  channel.Send("after");
  // Only the long packet is dropped; the channel goes on delivering.
  EXPECT_EQ(Bytes(listener->Receive()), std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace platform
