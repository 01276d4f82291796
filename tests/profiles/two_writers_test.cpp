// Two processes changing the profile file and the memory file at the same
// moment, as the window and the command line may: no change is lost, and
// no writer's temporary file is removed under it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/text.h"
#include "profiles/camera_memory.h"
#include "profiles/profile_store.h"
#include "platform/atomic_file.h"
#include "tests/profiles/profile_test_support.h"

namespace profiles::test {
namespace {

constexpr int kSavesPerProcess = 150;

std::u16string Camera(char writer) {
  return u"\\\\?\\usb#vid_046d&pid_0825&mi_00#" + std::u16string(1, static_cast<char16_t>(writer));
}
std::u16string Name(char writer, int i) {
  return std::u16string(1, static_cast<char16_t>(writer)) + platform::Utf8ToUtf16(std::to_string(i));
}

// Runs `work(writer)` in two child processes started together; true when
// both ended with status 0.
template <typename Work>
bool RunTwoWriters(Work&& work) {
  int start[2];
  if (::pipe(start) != 0) return false;
  pid_t children[2];
  const char writers[2] = {'A', 'B'};
  for (int i = 0; i < 2; ++i) {
    children[i] = ::fork();
    if (children[i] == 0) {
      ::close(start[1]);
      char go;
      // Both wait for the same byte-less close, so they start at once.
      while (::read(start[0], &go, 1) < 0) {
      }
      ::_exit(work(writers[i]) ? 0 : 1);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  bool ok = true;
  for (const pid_t child : children) {
    int status = 0;
    ok = ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok;
}

TEST(TwoWritersTest, ProfilesSavedByTwoProcessesAtOnceAreAllKept) {
  DiskEnvironment env;
  ASSERT_TRUE(RunTwoWriters([&](char writer) {
    for (int i = 0; i < kSavesPerProcess; ++i) {
      if (!ProfileStore(env.Services()).SaveProfile(MakeProfile(Camera(writer), Name(writer, i), i))) return false;
    }
    return true;
  }));

  ProfileList list;
  ASSERT_TRUE(ProfileStore(env.Services()).LoadAllProfiles(list));
  std::set<std::u16string> names;
  for (const CameraProfile& profile : list) names.insert(std::u16string(ProfileNameText(profile)));
  EXPECT_EQ(list.size(), 2u * kSavesPerProcess);
  for (const char writer : {'A', 'B'}) {
    for (int i = 0; i < kSavesPerProcess; ++i) {
      EXPECT_TRUE(names.contains(Name(writer, i))) << platform::Utf16ToUtf8(Name(writer, i));
    }
  }
  // No temporary file was left behind.
  EXPECT_EQ(env.OtherFiles(), std::vector<std::string>{});
}

TEST(TwoWritersTest, CamerasRememberedByTwoProcessesAtOnceAreAllKept) {
  DiskEnvironment env;
  ASSERT_TRUE(RunTwoWriters([&](char writer) {
    for (int i = 0; i < kSavesPerProcess; ++i) {
      const std::u16string camera = Camera(writer) + Name(writer, i);
      if (!UpdateCameraMemory(env.Services(), [&](CameraMemory& m) { m.SetLastProfile(camera, Name(writer, i)); })) {
        return false;
      }
    }
    return true;
  }));

  const CameraMemory memory = ReadCameraMemory(env.Services());
  for (const char writer : {'A', 'B'}) {
    for (int i = 0; i < kSavesPerProcess; ++i) {
      EXPECT_EQ(memory.LastProfile(Camera(writer) + Name(writer, i)), Name(writer, i));
    }
  }
}

TEST(TwoWritersTest, AnotherWritersTemporaryFileSurvivesAndAnAbandonedOneIsRemoved) {
  test_support::ScratchFolder folder;
  const std::string target = folder.Path().string() + "/WebCamSetting.xml";
  const std::string live = folder.Path().string() + "/.WebCamSetting.xml.tmp-live01";
  const std::string abandoned = folder.Path().string() + "/.WebCamSetting.xml.tmp-dead01";
  WriteFile(live, "being written");
  WriteFile(abandoned, "left by a killed writer");
  // The lock a writer holds on its temporary file while it exists.
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_EQ(platform::ReplaceFileAtomically(target, "new bytes"), platform::FileError::None);
  EXPECT_EQ(ReadFile(target), "new bytes");
  EXPECT_EQ(ReadFile(live), "being written");
  EXPECT_FALSE(Exists(abandoned));
  ::close(held);
}

}  // namespace
}  // namespace profiles::test
