// The lock between writers of a per-user file: held, waited for within a
// bound with a notice, and refused when its file cannot be used, on the
// real file system.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using test_support::ScratchFolder;

constexpr uid_t kNobody = 65534;

// Holds the lock of `file` the way another process does: flock on an open
// file description of its own.
class OtherHolder {
 public:
  explicit OtherHolder(const std::string& file) : m_fd(::open((file + LockFileSuffix).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(m_fd, 0);
    EXPECT_EQ(::flock(m_fd, LOCK_EX), 0);
  }
  ~OtherHolder() { Release(); }
  void Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

LockWait NoWait() { return LockWait{.bound = 0ms, .noticeAfter = 0ms, .onWaiting = {}}; }

TEST(FileLockTest, AFreeLockIsHeldAndKeepsOthersOutUntilReleased) {
  ScratchFolder folder;
  const std::string file = folder.File("settings.xml");
  int notices = 0;
  {
    const FileLock first(file, LockWait{.bound = 30s, .noticeAfter = 0ms, .onWaiting = [&] { ++notices; }});
    ASSERT_TRUE(first.IsHeld());
    EXPECT_EQ(first.Problem(), LockProblem::None);
    EXPECT_EQ(first.LockPath(), file + ".lock");
    // Another lock of the same file in the same process is another holder.
    const FileLock second(file, NoWait());
    EXPECT_EQ(second.Outcome(), LockOutcome::TimedOut);
  }
  EXPECT_EQ(notices, 0) << "a lock that was free was not waited for";
  EXPECT_TRUE(FileLock(file, NoWait()).IsHeld());
  struct stat info {};
  ASSERT_EQ(::stat((file + ".lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(FileLockTest, AWaitThatGoesOnIsToldOnceAndEndsAtTheBound) {
  ScratchFolder folder;
  const std::string file = folder.File("settings.xml");
  OtherHolder other(file);
  int notices = 0;
  const FileLock lock(file, LockWait{.bound = 300ms, .noticeAfter = 10ms, .onWaiting = [&] { ++notices; }});
  EXPECT_EQ(lock.Outcome(), LockOutcome::TimedOut);
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_EQ(notices, 1);
}

TEST(FileLockTest, ALockReleasedDuringTheWaitIsTaken) {
  ScratchFolder folder;
  const std::string file = folder.File("settings.xml");
  OtherHolder other(file);
  bool released = false;
  // The notice is the moment the other holder lets go.
  const FileLock lock(file, LockWait{.bound = 30s, .noticeAfter = 10ms, .onWaiting = [&] {
                                       other.Release();
                                       released = true;
                                     }});
  EXPECT_TRUE(released);
  EXPECT_TRUE(lock.IsHeld());
}

// A writer that lets the lock go and takes it again at once, change after
// change (the command line saving in a loop, say), leaves only a moment
// between its holds. A waiter must get in at such a moment instead of
// waiting out the whole run.
TEST(FileLockTest, AWriterTakingTheLockAgainAndAgainDoesNotKeepAWaiterOut) {
  ScratchFolder folder;
  const std::string file = folder.File("settings.xml");
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t busy = ::fork();
  if (busy == 0) {
    ::close(started[0]);
    // 300 holds of 10 ms: three seconds, ten times the waiter's bound.
    for (int i = 0; i < 300; ++i) {
      const FileLock lock(file, LockWait{.bound = 30s, .noticeAfter = 30s, .onWaiting = {}});
      if (i == 0) ::close(started[1]);
      std::this_thread::sleep_for(10ms);
    }
    ::_exit(0);
  }
  ::close(started[1]);
  char none;
  while (::read(started[0], &none, 1) < 0) {
  }
  ::close(started[0]);
  const FileLock lock(file, LockWait{.bound = 300ms, .noticeAfter = 300ms, .onWaiting = {}});
  EXPECT_TRUE(lock.IsHeld()) << "the waiter was kept out for the whole bound";
  ::kill(busy, SIGKILL);
  ::waitpid(busy, nullptr, 0);
}

// Runs `check` in a child process as an ordinary user (nobody when the test
// runs as root), so that file modes count; true when it returned true.
bool AsOrdinaryUser(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                             ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(2);
    }
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A lock file that cannot be used is never followed, replaced or removed,
// and the lock says why it was not taken.
TEST(FileLockTest, ALockFileThatCannotBeUsedIsRefusedWithItsReason) {
  ScratchFolder folder;
  // The ordinary user of the child may go through and write the folder.
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0777), 0);
  const auto path = [&](const std::string& name) { return folder.File(name); };
  const std::string target = folder.Write("target.txt", "kept");

  ASSERT_EQ(::mkdir((path("folder.xml") + ".lock").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(target.c_str(), (path("link.xml") + ".lock").c_str()), 0);
  ASSERT_EQ(::symlink(path("nowhere").c_str(), (path("dangling.xml") + ".lock").c_str()), 0);
  ASSERT_EQ(::mkfifo((path("fifo.xml") + ".lock").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(path("closed").c_str(), 0555), 0);
  const bool root = ::geteuid() == 0;
  const std::string unreadable = folder.Write("unreadable.xml.lock", "");
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  const std::string others = folder.Write("others.xml.lock", "");
  ASSERT_EQ(::chmod(others.c_str(), 0644), 0);
  if (root) {
    // The child runs as nobody: the unreadable file is its own, the other
    // one stays root's.
    ASSERT_EQ(::chown(unreadable.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path("closed").c_str(), kNobody, kNobody), 0);
  }

  struct Case {
    std::string file;
    LockProblem problem;
  };
  std::vector<Case> cases = {
      {path("folder.xml"), LockProblem::NotAFile},
      {path("link.xml"), LockProblem::SymbolicLink},
      {path("dangling.xml"), LockProblem::SymbolicLink},
      {path("fifo.xml"), LockProblem::NotAFile},
      {path("closed/settings.xml"), LockProblem::FolderNotWritable},
      {path("missing/settings.xml"), LockProblem::FolderMissing},
      {path("unreadable.xml"), LockProblem::NotAccessible},
      {"", LockProblem::InvalidPath},
  };
  // Only a test run as root has another user to own a file.
  if (root) cases.push_back({path("others.xml"), LockProblem::NotOwned});
  for (const Case& c : cases) {
    EXPECT_TRUE(AsOrdinaryUser([&] {
      const FileLock lock(c.file, LockWait{.bound = 30s, .noticeAfter = 0ms, .onWaiting = {}});
      return lock.Outcome() == LockOutcome::CannotLock && lock.Problem() == c.problem;
    })) << c.file;
  }
  std::string text;
  EXPECT_EQ((std::ifstream(target) >> text, text), "kept");
  EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.xml") + ".lock"));
  EXPECT_TRUE(std::filesystem::is_directory(path("folder.xml") + ".lock"));
}

}  // namespace
}  // namespace platform
