#include "platform/linux/linux_shared_memory_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text.h"

namespace platform {
namespace {

std::string UniqueName(const char* what) {
  return "/viveduza-test-" + std::to_string(::getpid()) + "-" + what;
}

// Creates a POSIX object with the given bytes and mode, removed at the end.
class PosixObject {
 public:
  PosixObject(std::string name, const std::vector<std::uint8_t>& bytes, mode_t mode = 0600)
      : m_name(std::move(name)) {
    ::shm_unlink(m_name.c_str());
    const int fd = ::shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::fchmod(fd, mode), 0);
    if (!bytes.empty()) {
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    ::close(fd);
  }
  ~PosixObject() { ::shm_unlink(m_name.c_str()); }
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
};

class InstanceBlock : public ::testing::Test {
 protected:
  void SetUp() override { ::shm_unlink(m_name.c_str()); }
  void TearDown() override { ::shm_unlink(m_name.c_str()); }

  std::string m_name = UniqueName("instance");
};

TEST_F(InstanceBlock, SharedBetweenCopiesAndFreshWhenNoCopyHoldsIt) {
  LinuxSharedMemoryService first(m_name);
  LinuxSharedMemoryService second(m_name);
  auto a = first.OpenInstanceBlock(260);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Size(), 260u);
  EXPECT_TRUE(std::all_of(a->Data(), a->Data() + 260, [](std::uint8_t b) { return b == 0; }));
  const std::uint32_t window = 0x04A00007;
  std::memcpy(a->Data(), &window, sizeof window);

  auto b = second.OpenInstanceBlock(260);
  ASSERT_TRUE(b);
  std::uint32_t seen = 0;
  std::memcpy(&seen, b->Data(), sizeof seen);
  EXPECT_EQ(seen, window);  // the later copy reads what the first wrote

  // Once every copy has gone, what the last one left is not read back.
  a.reset();
  b.reset();
  auto c = first.OpenInstanceBlock(260);
  ASSERT_TRUE(c);
  std::memcpy(&seen, c->Data(), sizeof seen);
  EXPECT_EQ(seen, 0u);
}

TEST_F(InstanceBlock, IsPrivateToTheUser) {
  LinuxSharedMemoryService service(m_name);
  auto block = service.OpenInstanceBlock(260);
  ASSERT_TRUE(block);
  struct stat st {};
  const int fd = ::shm_open(m_name.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fstat(fd, &st), 0);
  ::close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(InstanceBlock, AnObjectOthersCanOpenIsRefused) {
  // Someone else could have left it to feed this program a window to raise.
  PosixObject planted(m_name, std::vector<std::uint8_t>(260, 0xAB), 0666);
  LinuxSharedMemoryService service(m_name);
  EXPECT_FALSE(service.OpenInstanceBlock(260));
}

TEST(InstanceBlockName, NamedAfterTheProgramFileAndTheUser) {
  EXPECT_EQ(LinuxSharedMemoryService::InstanceBlockName(u"/usr/bin/viveduza-property", 1000),
            "/viveduza-property-1000.instance");
  EXPECT_EQ(LinuxSharedMemoryService::InstanceBlockName(u"/opt/x/My Cam\u00E4", 5),
            "/My_Cam__-5.instance");
}

TEST(MappingObjectName, TranslatesRecordNames) {
  struct Case {
    std::u16string name;
    std::string object;
  };
  const Case cases[] = {
      {u"Global\\CovVIveduza_VDRendGraphFileMapping", "/CovVIveduza_VDRendGraphFileMapping"},
      {u"Local\\Record", "/Record"},
      {u"Plain", "/Plain"},
      {u"Global\\a\\b", "/a_b"},
      {u"Global\\..", ""},
      {u"a/b", ""},
      {u"", ""},
      {u"Global\\", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinuxSharedMemoryService::MappingObjectName(c.name), c.object) << c.object;
  }
}

TEST(OpenMapping, ViewsNoMoreThanTheObjectHolds) {
  std::vector<std::uint8_t> record(100);
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
  PosixObject object(UniqueName("record"), record);
  LinuxSharedMemoryService service(UniqueName("unused"));
  auto mapping = service.OpenMapping(u"Global\\" + Utf8ToUtf16(object.Name().substr(1)));
  ASSERT_TRUE(mapping);
  std::size_t mapped = 0;
  const std::uint8_t* view = mapping->Map(2048, &mapped);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(mapped, 100u);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), view));

  view = mapping->Map(16, &mapped);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(mapped, 16u);
}

TEST(OpenMapping, MissingOrEmptyObjects) {
  LinuxSharedMemoryService service(UniqueName("unused"));
  EXPECT_FALSE(service.OpenMapping(Utf8ToUtf16(UniqueName("missing"))));
  PosixObject empty(UniqueName("empty"), {});
  auto mapping = service.OpenMapping(Utf8ToUtf16(empty.Name().substr(1)));
  ASSERT_TRUE(mapping);
  std::size_t mapped = 7;
  EXPECT_EQ(mapping->Map(2048, &mapped), nullptr);
  EXPECT_EQ(mapped, 0u);
}

}  // namespace
}  // namespace platform
