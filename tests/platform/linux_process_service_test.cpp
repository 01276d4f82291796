/*
 * Checks that the process service reports the running program's path and process id, taking the
 * path from the "self/exe" link below a procfs root. The root can be passed in, which lets the
 * tests use a folder of their own.
 */
#include "platform/linux/linux_process_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/text.h"
#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

TEST(LinuxProcessService, KnowsThisProcessAndItsProgramFile) {
  LinuxProcessService service;
  const std::u16string path = service.ModuleFileName();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(Utf8ToUtf16(std::filesystem::canonical("/proc/self/exe").string()), path);
  EXPECT_EQ(service.CurrentProcessId(), static_cast<std::uint32_t>(::getpid()));
}

TEST(LinuxProcessService, ReadsTheProgramLinkOfItsProcfs) {
  test_support::ScratchFolder root;
  std::filesystem::create_directories(root.Path() / "self");
  // The expected result is the link's own text, so the test holds whether or not a program is
  // installed at that path.
  std::filesystem::create_symlink("/usr/bin/viveduza-property", root.Path() / "self" / "exe");
  EXPECT_EQ(LinuxProcessService(root.Path().string()).ModuleFileName(), u"/usr/bin/viveduza-property");
}

TEST(LinuxProcessService, NoProcfsGivesNothing) {
  const LinuxProcessService service("/nonexistent-proc");
  EXPECT_TRUE(service.ModuleFileName().empty());
}

}  // namespace
}  // namespace platform
