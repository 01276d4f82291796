/*
 * Checks the search for the programs that hold a camera node open, first against real processes
 * and then against a made-up process table. The first test forks children that keep a file open
 * and waits on a pipe until they do. The second builds a folder shaped like /proc, so that names,
 * order and exclusions can be set exactly. In both, FindNodeHolders gets the node's path, the
 * process table, the process to leave out and the user whose processes count.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "camera/v4l2/node_holders.h"
#include "tests/support/scratch_folder.h"

namespace camera::v4l2 {
namespace {

// A child process that holds `path` open (and mapped when asked) until it
// is killed; returns its pid once it holds it.
pid_t HoldInChild(const std::string& path, bool map, bool execSleep) {
  // The child sends one byte through this pipe once it holds the file, so the caller need not
  // guess how long that takes.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    const int fd = ::open(path.c_str(), O_RDWR);
    // _exit, since the child is a copy of the test program and must not run its exit handlers or
    // flush its buffers.
    if (fd < 0) ::_exit(1);
    if (map && ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) == MAP_FAILED) ::_exit(1);
    if (execSleep) {
      // The descriptor goes with it into another program.
      ::dup2(ready[1], 9);
      ::execl("/bin/sh", "sh", "-c", "echo >&9; exec 9>&-; exec sleep 60", nullptr);
      ::_exit(1);
    }
    const char byte = 'r';
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // A child that fails early closes its end of the pipe, so read returns 0 and the caller gets -1
  // where it would otherwise wait forever.
  const bool held = pid > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return held ? pid : -1;
}

void Kill(pid_t pid) {
  // kill takes 0 for the whole process group and -1 for every process it may signal, so the -1 of
  // a failed HoldInChild must not reach it.
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(NodeHolders, NamesTheUsersProgramsHoldingTheFileThoseMappingItFirst) {
  test_support::ScratchFolder scratch;
  const std::string path = scratch.Write("node", std::string(4096, 'x'));
  // The mapping child never runs another program, so it is listed under the name of this test's
  // own executable.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();

  EXPECT_TRUE(FindNodeHolders(path, "/proc", ::getpid(), ::getuid()).empty());
  const pid_t sleeper = HoldInChild(path, /*map=*/false, /*execSleep=*/true);
  const pid_t mapper = HoldInChild(path, /*map=*/true, /*execSleep=*/false);
  ASSERT_GT(sleeper, 0);
  ASSERT_GT(mapper, 0);
  // The sleeper's shell may still be on its way to becoming sleep.
  std::vector<std::string> holders;
  // At most 500 tries, 10 ms apart, so about five seconds.
  for (int attempt = 0; attempt < 500; ++attempt) {
    holders = FindNodeHolders(path, "/proc", ::getpid(), ::getuid());
    if (holders.size() == 2 && holders[1] == "sleep") break;
    ::usleep(10000);
  }
  EXPECT_EQ(holders, (std::vector<std::string>{self, "sleep"})) << "the one mapping it first";
  EXPECT_TRUE(FindNodeHolders(path, "/proc", ::getpid(), ::getuid() + 1).empty())
      << "another user's processes are not looked at";
  EXPECT_EQ(FindNodeHolders(path, "/proc", mapper, ::getuid()), std::vector<std::string>{"sleep"})
      << "the program itself is left out";
  Kill(sleeper);
  Kill(mapper);
  EXPECT_TRUE(FindNodeHolders(path, "/proc", ::getpid(), ::getuid()).empty());
  EXPECT_TRUE(FindNodeHolders(scratch.File("missing"), "/proc", ::getpid(), ::getuid()).empty());
}

TEST(NodeHolders, ADeviceNodeIsMatchedByItsDeviceNumberInAProcessTable) {
  // A table of processes as /proc shows them, holding /dev/null (the
  // camera here) or another device.
  test_support::ScratchFolder proc;
  struct stat node;
  ASSERT_EQ(::stat("/dev/null", &node), 0);
  // Builds one process whose descriptor 3 points to target. Without exe the link is missing, and
  // the name then has to come from comm.
  const auto process = [&](const std::string& pid, const std::string& target, const char* exe,
                           const std::string& maps, const char* comm) {
    std::filesystem::create_directories(proc.Path() / pid / "fd");
    std::filesystem::create_symlink(target, proc.Path() / pid / "fd" / "3");
    if (exe != nullptr) std::filesystem::create_symlink(exe, proc.Path() / pid / "exe");
    proc.Write(pid + "/maps", maps);
    if (comm != nullptr) proc.Write(pid + "/comm", comm);
  };
  // One line in the form of /proc/PID/maps, with the inode of the real /dev/null on this machine.
  const std::string mapped = "7f0000000000-7f0000100000 rw-s 00000000 00:05 " +
                             std::to_string(node.st_ino) + "                    /dev/null\n";
  process("400", "/dev/null", nullptr, "", "firefox-esr\n");
  process("100", "/dev/null", "/usr/bin/guvcview", "55d0-55e0 r-xp 00000000 08:01 12 /bin/x\n" + mapped,
          nullptr);
  process("200", "/dev/null", "/usr/bin/v4l2-ctl (deleted)", "", nullptr);
  // Maps the node but has another device open, and is not expected below: a mapping only decides
  // the order among those that hold the node open.
  process("300", "/dev/zero", "/usr/bin/other", mapped, nullptr);
  process("500", "/dev/null", "/usr/bin/viveduza-property", "", nullptr);
  process("600", "/dev/null", "/usr/bin/guvcview", "", nullptr);
  // An entry that is not a process number must be passed over.
  std::filesystem::create_directories(proc.Path() / "self" / "fd");

  // 100 comes first for its mapping, then 200 without its " (deleted)" ending, then 400 under its
  // comm name although it was created first. 600 repeats guvcview and 500 is the process to leave
  // out.
  EXPECT_EQ(FindNodeHolders("/dev/null", proc.Path().string(), 500, ::getuid()),
            (std::vector<std::string>{"guvcview", "v4l2-ctl", "firefox-esr"}))
      << "the one mapping it first, then by process; each name once; itself and other devices left out";
}

}  // namespace
}  // namespace camera::v4l2
