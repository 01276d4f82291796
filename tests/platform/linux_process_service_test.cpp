#include "platform/linux/linux_process_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/text.h"
#include "tests/platform/temp_folder.h"

namespace platform {
namespace {

using testing::TempFolder;

bool Lists(const std::vector<ProcessEntry>& entries, std::uint32_t pid, const std::u16string& exe) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const ProcessEntry& e) { return e.pid == pid && e.exeFile == exe; });
}

TEST(LinuxProcessService, ListsThisProcessUnderItsProgramFileName) {
  LinuxProcessService service;
  const std::u16string path = service.ModuleFileName();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(Utf8ToUtf16(std::filesystem::canonical("/proc/self/exe").string()), path);
  EXPECT_EQ(service.CurrentProcessId(), static_cast<std::uint32_t>(::getpid()));
  const std::u16string bare = path.substr(path.rfind(u'/') + 1);
  EXPECT_TRUE(Lists(service.SnapshotProcesses(), service.CurrentProcessId(), bare));
}

// A procfs tree of our own making: the program links and the owner are
// what the service reads.
class FakeProcTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Link("self/exe", "/usr/bin/viveduza-property");
    Link("100/exe", "/usr/bin/viveduza-property");
    Link("200/exe", "/opt/tools/viveduza-property (deleted)");  // replaced while running
    Link("300/exe", "/usr/bin/other");
    std::filesystem::create_directories(m_root.Path() / "400");  // no program: a kernel thread
    Link("net/exe", "/usr/bin/not-a-process");
  }
  void Link(const std::string& name, const std::string& target) {
    const auto link = m_root.Path() / name;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink(target, link);
  }

  TempFolder m_root;
};

TEST_F(FakeProcTree, ListsTheUsersProcessesByBareProgramName) {
  const LinuxProcessService service(m_root.Path().string(), ::getuid());
  EXPECT_EQ(service.ModuleFileName(), u"/usr/bin/viveduza-property");
  auto entries = service.SnapshotProcesses();
  std::sort(entries.begin(), entries.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(Lists(entries, 100, u"viveduza-property"));
  EXPECT_TRUE(Lists(entries, 200, u"viveduza-property"));
  EXPECT_TRUE(Lists(entries, 300, u"other"));
}

TEST_F(FakeProcTree, AnotherUsersProcessesAreNotListed) {
  const LinuxProcessService service(m_root.Path().string(), ::getuid() + 1);
  EXPECT_TRUE(service.SnapshotProcesses().empty());
}

TEST(LinuxProcessService, NoProcfsGivesNothing) {
  const LinuxProcessService service("/nonexistent-proc", ::getuid());
  EXPECT_TRUE(service.ModuleFileName().empty());
  EXPECT_TRUE(service.SnapshotProcesses().empty());
}

}  // namespace
}  // namespace platform
