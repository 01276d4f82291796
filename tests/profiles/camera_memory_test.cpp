/*
 * Checks the camera memory, an INI file that holds the last profile of a camera and whether to
 * restore it on connecting. CameraMemory works on text alone, through Parse and Serialize;
 * ReadCameraMemory and UpdateCameraMemory connect it to Cameras.ini in the profile folder. An
 * update reads the file, applies the caller's change and writes only if something changed. Content
 * it cannot fully accept is first kept under a name starting with "Cameras.ini.damaged-".
 */
#include "profiles/camera_memory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/profiles/profile_test_support.h"

namespace profiles::test {
namespace {

constexpr char16_t kCam[] = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A1";

std::string MemoryPath(const DiskEnvironment& env) { return env.ProfileFolder() + "/Cameras.ini"; }

// `what` also becomes part of the test's name, so it must stay unique among the rows after its
// punctuation has been replaced.
struct TextCase {
  const char* what;
  std::u16string key;
  std::u16string value;
};

class MemoryTextTest : public ::testing::TestWithParam<TextCase> {};

// Whatever a device id or a profile name holds comes back the same, and
// stays on its line.
TEST_P(MemoryTextTest, KeysAndValuesSurviveTheFile) {
  CameraMemory memory;
  memory.Set(u"Section", GetParam().key, GetParam().value);
  // This second entry shows that the first one stayed on its line: a raw line break in it could
  // spoil what follows.
  memory.Set(u"Section", u"after", u"kept");
  const std::string bytes = memory.Serialize();
  const CameraMemory read = CameraMemory::Parse(bytes);
  ASSERT_NE(read.Find(u"Section", GetParam().key), nullptr) << bytes;
  EXPECT_EQ(*read.Find(u"Section", GetParam().key), GetParam().value) << bytes;
  ASSERT_NE(read.Find(u"Section", u"after"), nullptr) << bytes;
  EXPECT_EQ(*read.Find(u"Section", u"after"), u"kept");
}

// The rows hold characters that mean something in an INI file. "%41 stays" must not come back as
// "A stays", so a percent sign in the text itself needs care too.
INSTANTIATE_TEST_SUITE_P(
    Texts, MemoryTextTest,
    ::testing::Values(TextCase{"device id", kCam, u"Evening"},
                      TextCase{"equals and brackets", u"a=b[c]", u"x=y]"},
                      TextCase{"percent", u"100%", u"%41 stays"},
                      TextCase{"blanks at the ends", u" cam ", u"  two spaces  "},
                      TextCase{"comment marks first", u";cam", u"#name"},
                      TextCase{"line breaks", u"cam\nx", u"one\r\ntwo"},
                      TextCase{"non-ASCII", u"Kamera \u00e9\u05d0", u"\u6669\u4e0a \U0001F600"},
                      TextCase{"empty value", u"cam", u""}),
    [](const ::testing::TestParamInfo<TextCase>& param) {
      // GoogleTest accepts only letters, digits and underscores here, so "empty value" becomes
      // "empty_value". The cast is needed because isalnum is undefined for negative char values.
      std::string name = param.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(CameraMemoryTest, RestoreOnConnectIsOnUnlessTheFileSaysOff) {
  // Only 0, off, no and false switch it off among these rows, in the right section and whatever
  // the case; a missing entry leaves it on.
  const struct {
    const char* file;
    bool on;
  } cases[] = {
      {"", true},
      {"[Restore]\nOnConnect=1\n", true},
      {"[Restore]\nOnConnect=0\n", false},
      {"[restore]\n  onconnect = Off \n", false},
      {"[Restore]\nOnConnect=no\n", false},
      {"[Restore]\nOnConnect=false\n", false},
      {"[Restore]\nOnConnect=yes\n", true},
      {"OnConnect=0\n", true},                       // outside any section
      {"[Restore]\n; OnConnect=0\n", true},          // a comment
      {"[Other]\nOnConnect=0\n", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CameraMemory::Parse(c.file).RestoreOnConnect(), c.on) << c.file;
  }
  CameraMemory memory;
  // Off is the setting that differs from the default, so the round trip proves that it was really
  // written.
  memory.SetRestoreOnConnect(false);
  EXPECT_FALSE(CameraMemory::Parse(memory.Serialize()).RestoreOnConnect());
}

TEST(CameraMemoryTest, ACameraForgetsOnlyTheProfileItRemembers) {
  CameraMemory memory;
  memory.SetLastProfile(kCam, u"Evening");
  EXPECT_EQ(memory.LastProfile(kCam), u"Evening");
  // Camera identifiers and names are compared ignoring letter case.
  EXPECT_EQ(memory.LastProfile(u"\\\\?\\USB#VID_046D&PID_0825&MI_00#a1"), u"Evening");
  // The caller names the profile it expects to find. With another name the entry stays and the
  // answer is false, so a newer choice is not wiped out by mistake.
  EXPECT_FALSE(memory.ForgetLastProfile(kCam, u"Morning"));
  EXPECT_EQ(memory.LastProfile(kCam), u"Evening");
  EXPECT_TRUE(memory.ForgetLastProfile(kCam, u"EVENING"));
  EXPECT_EQ(memory.LastProfile(kCam), u"");
}

TEST(CameraMemoryTest, ALongDeviceIdIsKeyedAsItsProfilesAre) {
  const std::u16string longId = std::u16string(kCam) + u"-and-a-serial-far-longer-than-a-record-holds";
  CameraMemory memory;
  memory.SetLastProfile(longId, u"Evening");
  EXPECT_EQ(memory.LastProfile(longId), u"Evening");
  // Storing under the full id and finding it under the shortened one shows that both lead to the
  // same key.
  EXPECT_EQ(memory.LastProfile(ToDevVidPid(longId)), u"Evening");
}

TEST(CameraMemoryTest, UpdatesKeepWhatOtherPartsStoreAndWriteOnlyChanges) {
  DiskEnvironment env;
  // Nothing to remember: no file appears.
  ASSERT_TRUE(UpdateCameraMemory(env.Services(), [](CameraMemory& m) { m.ForgetLastProfile(kCam, u"x"); }));
  // The update succeeded although it wrote nothing: with no entry to forget, the memory was
  // unchanged.
  EXPECT_FALSE(Exists(MemoryPath(env)));

  std::filesystem::create_directories(env.ProfileFolder());
  // Both sections were there before the update, which must carry them over along with its own new
  // entry.
  WriteFile(MemoryPath(env), "[Camera]\nChosen=cam-1\n\n[Restore]\nOnConnect=0\n");
  ASSERT_TRUE(UpdateCameraMemory(env.Services(), [](CameraMemory& m) { m.SetLastProfile(kCam, u"Evening"); }));
  const CameraMemory read = ReadCameraMemory(env.Services());
  ASSERT_NE(read.Find(u"Camera", u"Chosen"), nullptr);
  EXPECT_EQ(*read.Find(u"Camera", u"Chosen"), u"cam-1");
  EXPECT_FALSE(read.RestoreOnConnect());
  EXPECT_EQ(read.LastProfile(kCam), u"Evening");

  struct stat before {};
  ASSERT_EQ(::stat(MemoryPath(env).c_str(), &before), 0);
  ASSERT_TRUE(UpdateCameraMemory(env.Services(), [](CameraMemory& m) { m.SetLastProfile(kCam, u"Evening"); }));
  struct stat after {};
  ASSERT_EQ(::stat(MemoryPath(env).c_str(), &after), 0);
  // This relies on a write putting a new file in place of the old one, which gives it another
  // inode. A write into the existing file would keep the inode and go unnoticed here.
  EXPECT_EQ(before.st_ino, after.st_ino) << "an unchanged memory was written again";
}

TEST(CameraMemoryTest, AnOversizedFileIsKeptAsideNotLost) {
  DiskEnvironment env;
  std::filesystem::create_directories(env.ProfileFolder());
  // The content would pass as a comment, so its size alone, one byte over the limit, makes the
  // file unacceptable.
  WriteFile(MemoryPath(env), std::string(MaxCameraMemoryBytes + 1, '#'));
  // Reading an oversized file gives an empty memory, not an error.
  EXPECT_EQ(ReadCameraMemory(env.Services()).LastProfile(kCam), u"");
  ASSERT_TRUE(UpdateCameraMemory(env.Services(), [](CameraMemory& m) { m.SetLastProfile(kCam, u"Evening"); }));
  EXPECT_EQ(ReadCameraMemory(env.Services()).LastProfile(kCam), u"Evening");
  const std::vector<std::string> others = env.OtherFiles();
  EXPECT_EQ(std::count_if(others.begin(), others.end(),
                          [](const std::string& n) { return n.starts_with("Cameras.ini.damaged-"); }),
            1);
}

// What the program cannot read as its own file is kept aside, byte for
// byte, before the next update replaces it; its own file, even edited by
// hand, is not.
TEST(CameraMemoryTest, AFileThatIsNotTheProgramsOwnIsKeptAsideBeforeItIsReplaced) {
  std::string random(16 * 1024, '\0');
  // The fixed seed gives the same bytes on every run, so a failure can be repeated. The top byte
  // is used because the low bits of such a generator repeat after a short period.
  std::uint32_t seed = 7;
  for (char& c : random) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  // Reading is more lenient than keeping: a stray line is skipped and "cam-1" is still found, yet
  // the file is set aside. In "[Camera" the header is not recognised, so the entry below it
  // belongs to no section. The NUL row gives its length, 23, because the text would otherwise end
  // at the NUL.
  const struct {
    const char* title;
    std::string bytes;
    bool keptAside;
    const char16_t* chosen;  // what the update finds of "[Camera] Chosen"
  } cases[] = {
      {"3 KiB of random bytes", random.substr(0, 3 * 1024), true, nullptr},
      {"16 KiB of random bytes", random, true, nullptr},
      {"a NUL in a value", std::string("[Camera]\nChosen=cam\0-1\n", 23), true, nullptr},
      {"a line of another program", "[Camera]\nChosen=cam-1\nthis is no entry\n", true, u"cam-1"},
      {"an entry before any section", "Chosen=cam-0\n[Camera]\nChosen=cam-1\n", true, u"cam-1"},
      {"a section left open", "[Camera\nChosen=cam-1\n", true, nullptr},
      {"edited by hand with a byte-order mark, comments and blanks",
       "\xEF\xBB\xBF; mine\r\n\r\n  [Camera]  \r\n\tChosen = cam-1\r\n# end\r\n", false, u"cam-1"},
  };
  for (const auto& c : cases) {
    DiskEnvironment env;
    std::filesystem::create_directories(env.ProfileFolder());
    WriteFile(MemoryPath(env), c.bytes);
    // This has to be read before the update, which replaces the file.
    const CameraMemory found = ReadCameraMemory(env.Services());
    const std::u16string* chosen = found.Find(u"Camera", u"Chosen");
    // Turning both pointers into optionals compares presence and text in one step without
    // following a null pointer.
    EXPECT_EQ(chosen != nullptr ? std::optional<std::u16string>(*chosen) : std::nullopt,
              c.chosen != nullptr ? std::optional<std::u16string>(c.chosen) : std::nullopt)
        << c.title;

    ASSERT_TRUE(UpdateCameraMemory(env.Services(), [](CameraMemory& m) { m.SetLastProfile(kCam, u"Evening"); }))
        << c.title;
    EXPECT_EQ(ReadCameraMemory(env.Services()).LastProfile(kCam), u"Evening") << c.title;
    std::vector<std::string> kept;
    for (const std::string& name : env.OtherFiles()) {
      if (name.starts_with("Cameras.ini.damaged-")) kept.push_back(name);
    }
    // This must stop the test on a mismatch, since kept[0] is used below.
    ASSERT_EQ(kept.size(), c.keptAside ? 1u : 0u) << c.title;
    if (c.keptAside) {
      EXPECT_EQ(ReadFile(env.ProfileFolder() + "/" + kept[0]), c.bytes) << c.title;
    }
  }
}

TEST(CameraMemoryTest, AFolderThatCannotBeWrittenFailsTheUpdate) {
  // Permission bits do not hold root back, so the update would succeed and the test would fail for
  // no reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  DiskEnvironment env;
  std::filesystem::create_directories(env.ProfileFolder());
  ::chmod(env.ProfileFolder().c_str(), 0500);
  // Mode 0500 lets the folder be read and entered, but no file can be created in it. The update
  // must report that by returning false.
  EXPECT_FALSE(UpdateCameraMemory(env.Services(), [](CameraMemory& m) { m.SetLastProfile(kCam, u"Evening"); }));
  ::chmod(env.ProfileFolder().c_str(), 0700);
}

}  // namespace
}  // namespace profiles::test
