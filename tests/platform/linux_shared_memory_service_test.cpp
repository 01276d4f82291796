/*
 * Exercises two kinds of shared memory: the instance block, a private file by which copies of a
 * program find out which came first, and read-only looks at named POSIX objects. The block tests
 * go from opening and holding it to the choice of its folder and file name. The mapping tests
 * create real objects, open them through the service by their translated names and compare the
 * bytes seen.
 */
#include "platform/linux/linux_shared_memory_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "tests/platform/environment_table.h"
#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

// POSIX object names are shared by the whole system, so the process id keeps test runs at the same
// time from touching each other's objects.
std::string UniqueName(const char* what) {
  return "/viveduza-test-" + std::to_string(::getpid()) + "-" + what;
}

// Creates a POSIX object with the given bytes and mode, removed at the end.
class PosixObject {
 public:
  // Removes an object of the same name left by an earlier run, since O_EXCL would otherwise make
  // the creation fail. The mode is set by fchmod because the umask can take bits away from the one
  // given to shm_open.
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
  // Removes only the name; a mapping that is still open keeps its memory until it is unmapped.
  ~PosixObject() { ::shm_unlink(m_name.c_str()); }
  const std::string& Name() const { return m_name; }

 private:
  std::string m_name;
};

// A runtime folder of the test's own, as logind makes one (mode 0700).
class InstanceBlock : public ::testing::Test {
 protected:
  // The service accepts a runtime folder only if no other user can write to it, so the mode is set
  // explicitly and does not depend on how the scratch folder was made.
  InstanceBlock() { std::filesystem::permissions(m_runtime.Path(), std::filesystem::perms::owner_all); }

  // Each service made here sees the same runtime folder and user, so with the same program name
  // they stand for copies of one program competing for one block.
  LinuxSharedMemoryService Service(const char16_t* program = u"/usr/bin/viveduza-property") {
    return LinuxSharedMemoryService(program, ::getuid(),
                                    testing::Environment({{"XDG_RUNTIME_DIR", m_runtime.Path()}}));
  }
  // Uses the service's own naming function, so the tests that inspect or plant the file follow any
  // change to the name.
  std::string BlockFile() const {
    return m_runtime.File(LinuxSharedMemoryService::InstanceBlockName(u"viveduza-property", ::getuid()));
  }

  test_support::ScratchFolder m_runtime;
};

// Copies the bytes out, which needs no alignment of the block's data and breaks no aliasing rule.
std::uint32_t FirstWord(SharedBlock& block) {
  std::uint32_t word = 0;
  std::memcpy(&word, block.Data(), sizeof word);
  return word;
}

TEST_F(InstanceBlock, TheFirstCopyHoldsItWhileItIsOpenAndLaterCopiesReadIt) {
  LinuxSharedMemoryService first = Service();
  LinuxSharedMemoryService second = Service();
  auto a = first.OpenInstanceBlock(260);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Size(), 260u);
  EXPECT_FALSE(a->HeldByAnotherCopy());
  EXPECT_TRUE(std::all_of(a->Data(), a->Data() + 260, [](std::uint8_t b) { return b == 0; }));
  const std::uint32_t window = 0x04A00007;
  std::memcpy(a->Data(), &window, sizeof window);

  auto b = second.OpenInstanceBlock(260);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->HeldByAnotherCopy());
  EXPECT_EQ(FirstWord(*b), window);  // the later copy reads what the first wrote

  // Once the first copy has gone, the next one to open it is the first,
  // and what the last one left is not read back.
  a.reset();
  // The reader b is still open here, so only the holder's going frees the block; a copy that
  // merely reads it does not keep it taken.
  auto c = first.OpenInstanceBlock(260);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->HeldByAnotherCopy());
  EXPECT_EQ(FirstWord(*c), 0u);
}

TEST_F(InstanceBlock, OfCopiesOpeningItAtOnceExactlyOneHoldsIt) {
  constexpr std::size_t kCopies = 20;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<SharedInstanceBlock>> blocks(kCopies);
    std::vector<std::thread> copies;
    // Holds the threads back until all of them have been started, so their opens overlap as
    // closely as possible.
    std::atomic<bool> go{false};
    for (std::size_t i = 0; i < kCopies; ++i) {
      copies.emplace_back([&, i] {
        LinuxSharedMemoryService service = Service();
        while (!go.load()) std::this_thread::yield();
        // Each thread writes only its own element of a vector sized beforehand, so no lock is
        // needed.
        blocks[i] = service.OpenInstanceBlock(260);
      });
    }
    go.store(true);
    // The blocks live in the vector and not in the threads, so a holder does not let go before the
    // count. They are released at the end of the round, and the next round starts with the block
    // free.
    for (std::thread& copy : copies) copy.join();
    const auto holders = std::count_if(blocks.begin(), blocks.end(), [](const auto& block) {
      // A copy that got no block at all is not counted as a holder; the check is that one copy,
      // and no more, believes it is the first.
      return block != nullptr && !block->HeldByAnotherCopy();
    });
    ASSERT_EQ(holders, 1) << "round " << round;
  }
}

TEST_F(InstanceBlock, IsPrivateToTheUser) {
  auto block = Service().OpenInstanceBlock(260);
  ASSERT_TRUE(block);
  struct stat st {};
  // Looks at the entry itself and does not follow a link, so a symlink under this name would fail
  // the regular file check.
  ASSERT_EQ(::lstat(BlockFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(InstanceBlock, AFileUnderItsNameThatIsNotPrivatelyTheUsersIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> plant;
  };
  const Case cases[] = {
      {"open to others",
       [](const std::string& path) {
         std::ofstream(path) << std::string(260, '\xAB');
         // Sets the mode after creation, because the umask would normally take the write bits for
         // others away and leave the file less open than the case needs.
         std::filesystem::permissions(path, std::filesystem::perms(0666));
       }},
      {"a symlink to the user's own file",
       [this](const std::string& path) {
         // The target would pass on its own: a regular file of the user's, mode 0600 and 260 bytes
         // long. Only the link in front of it can be the reason for the refusal.
         const std::string target = m_runtime.File("elsewhere");
         std::ofstream(target) << std::string(260, '\0');
         std::filesystem::permissions(target, std::filesystem::perms(0600));
         std::filesystem::create_symlink(target, path);
       }},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
  };
  for (const Case& c : cases) {
    // The case before may have left a file, a link or a folder, and this removes each of them; for
    // a link only the link goes, not its target.
    std::filesystem::remove_all(BlockFile());
    c.plant(BlockFile());
    EXPECT_FALSE(Service().OpenInstanceBlock(260)) << c.what;
  }
}

TEST(InstanceBlockPath, OnlyInAFolderNoOtherUserCanWriteTo) {
  test_support::ScratchFolder root;
  const unsigned int uid = ::getuid();
  const std::string privateRuntime = root.File("runtime");
  const std::string openRuntime = root.File("open");
  const std::string cache = root.File("cache");
  const std::string openCache = root.File("open-cache");
  std::filesystem::create_directory(privateRuntime);
  std::filesystem::permissions(privateRuntime, std::filesystem::perms(0700));
  std::filesystem::create_directory(openRuntime);
  // The sticky bit stops others from deleting the user's files but not from creating one under the
  // expected name first, so such a folder still counts as open.
  std::filesystem::permissions(openRuntime, std::filesystem::perms(01777));  // as /tmp or /dev/shm
  std::filesystem::create_directory(openCache);
  std::filesystem::permissions(openCache, std::filesystem::perms(0777));
  // A private folder at this path would be chosen ahead of the cache folder and make the expected
  // paths below wrong, so the test cannot run there.
  if (LinuxSharedMemoryService::IsPrivateFolder("/run/user/" + std::to_string(uid), uid)) {
    GTEST_SKIP() << "/run/user/" << uid << " comes before the cache folder on this machine";
  }
  const std::string name = LinuxSharedMemoryService::InstanceBlockName(u"viveduza-property", uid);
  const std::string onHost = name.substr(0, name.size() - 9) + "@desk.instance";

  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::string expected;
  };
  // An unusable runtime folder leads on to the cache folder, but an unusable cache folder ends the
  // search with an empty path. The last case fails because the parents of the folder are missing.
  const Case cases[] = {
      {"the runtime folder", {{"XDG_RUNTIME_DIR", privateRuntime}, {"XDG_CACHE_HOME", cache}},
       privateRuntime + "/" + name},
      {"a runtime folder others may write to",
       {{"XDG_RUNTIME_DIR", openRuntime}, {"XDG_CACHE_HOME", cache}}, cache + "/" + onHost},
      {"a relative runtime folder", {{"XDG_RUNTIME_DIR", "runtime"}, {"XDG_CACHE_HOME", cache}},
       cache + "/" + onHost},
      {"no runtime folder: the cache folder, made", {{"XDG_CACHE_HOME", cache}},
       cache + "/" + onHost},
      {"the cache folder below the home", {{"HOME", root.Path().string()}},
       root.File(".cache") + "/" + onHost},
      {"a cache folder others may write to", {{"XDG_CACHE_HOME", openCache}}, ""},
      {"a cache folder that cannot be made", {{"XDG_CACHE_HOME", root.File("no/such/cache")}}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinuxSharedMemoryService::InstanceBlockPath(u"/usr/bin/viveduza-property", uid,
                                                          testing::Environment(c.environment),
                                                          "desk"),
              c.expected)
        << c.what;
  }
  struct stat st {};
  // The test itself never creates this folder, so both its existence and its mode come from the
  // path lookup.
  ASSERT_EQ(::stat(cache.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a cache folder made is the user's alone";
}

TEST(InstanceBlockPath, AnotherUsersRuntimeFolderIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  test_support::ScratchFolder root;
  const std::string runtime = root.File("runtime");
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms(0700));
  ASSERT_EQ(::chown(runtime.c_str(), 61234, 61234), 0);
  EXPECT_FALSE(LinuxSharedMemoryService::IsPrivateFolder(runtime, 0));
  // The same folder passes for its owner, although the process runs as root: ownership is compared
  // with the user id passed in, not with the caller's.
  EXPECT_TRUE(LinuxSharedMemoryService::IsPrivateFolder(runtime, 61234));
}

TEST(InstanceBlockName, NamedAfterTheProgramFileWithoutLetterCaseAndTheUser) {
  const auto name = [](const char16_t* path, unsigned int uid = 1000) {
    return LinuxSharedMemoryService::InstanceBlockName(path, uid);
  };
  EXPECT_EQ(name(u"/usr/bin/viveduza-property"), "viveduza-property-1000.instance");
  EXPECT_EQ(name(u"/opt/x/VIVEDUZA-Property"), name(u"/usr/bin/viveduza-property"));
  // Case folding reaches beyond ASCII: U+00C4 becomes U+00E4, written as the UTF-8 bytes C3 A4 in
  // the next check.
  EXPECT_EQ(name(u"/opt/x/My Cam\u00C4"), name(u"/opt/y/my cam\u00E4"));
  EXPECT_EQ(name(u"/opt/x/My Cam\u00C4", 5), "my cam\xC3\xA4-5.instance");
  EXPECT_NE(name(u"/usr/bin/viveduza-property2"), name(u"/usr/bin/viveduza-property"));
  EXPECT_NE(name(u"/usr/bin/viveduza-property", 1001), name(u"/usr/bin/viveduza-property"));
  // Long names are cut but still told apart, within a file name's bytes.
  const std::u16string longName = u"/bin/" + std::u16string(240, u'a');
  // The two names differ only in their last character, after 240 equal ones, so simply cutting
  // them would make two programs share one block.
  EXPECT_NE(name((longName + u"1").c_str()), name((longName + u"2").c_str()));
  // Leaves 65 of the 255 bytes free for a longer form of the name, so at most 190 may be used,
  // even with a user id of ten digits.
  EXPECT_LE(name((longName + u"1").c_str(), 4294967295u).size() + 65, 255u);
}

TEST(MappingObjectName, TranslatesRecordNames) {
  struct Case {
    std::u16string name;
    std::string object;
  };
  // The "Global\" or "Local\" prefix is dropped, a slash is put in front and remaining backslashes
  // become underscores, so "Global\a\b" gives "/a_b". A name that is empty after the prefix, is
  // "..", or contains a slash gives an empty result, meaning no object.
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
  // Each byte holds its own index, so a view that starts at the wrong offset would not compare
  // equal.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
  PosixObject object(UniqueName("record"), record);
  LinuxSharedMemoryService service(u"/usr/bin/viveduza-property", ::getuid(), testing::Environment({}));
  // Drops the leading slash, which the name translation adds again and would refuse inside a
  // record name.
  auto mapping = service.OpenMapping(u"Global\\" + Utf8ToUtf16(object.Name().substr(1)));
  ASSERT_TRUE(mapping);
  std::size_t mapped = 0;
  // Asks for more than the object has: 2048 bytes wanted, 100 held, 100 reported. Touching whole
  // pages beyond an object's end raises SIGBUS, so callers must stay within the reported size.
  const std::uint8_t* view = mapping->Map(2048, &mapped);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(mapped, 100u);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), view));

  view = mapping->Map(16, &mapped);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(mapped, 16u);
}

TEST(OpenMapping, MissingOrEmptyObjects) {
  LinuxSharedMemoryService service(u"/usr/bin/viveduza-property", ::getuid(), testing::Environment({}));
  EXPECT_FALSE(service.OpenMapping(Utf8ToUtf16(UniqueName("missing"))));
  PosixObject empty(UniqueName("empty"), {});
  auto mapping = service.OpenMapping(Utf8ToUtf16(empty.Name().substr(1)));
  ASSERT_TRUE(mapping);
  // Starts at a value other than 0, so the last check shows that a failed Map sets the size
  // itself.
  std::size_t mapped = 7;
  EXPECT_EQ(mapping->Map(2048, &mapped), nullptr);
  EXPECT_EQ(mapped, 0u);
}

}  // namespace
}  // namespace platform
