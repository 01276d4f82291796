// A writer killed at any moment leaves a file that parses and holds either
// the records before or after its last save, never a mixture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "platform/text.h"
#include "profiles/profile_store.h"
#include "profiles/xml/xml_document.h"
#include "tests/profiles/profile_test_support.h"

namespace profiles::test {
namespace {

constexpr char16_t kCam[] = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A1";
constexpr int kRecords = 3;
constexpr int kKills = 200;

std::u16string RecordName(int i) { return u"R" + std::u16string(1, static_cast<char16_t>(u'0' + i)); }

// Every number of the record is `step`, so a record mixed from two saves
// would show.
CameraProfile Uniform(int i, std::int32_t step) {
  CameraProfile profile;
  SetDevVidPid(profile, kCam);
  SetProfileName(profile, RecordName(i));
  profile.MirrorFilp = profile.LedOn = profile.VidOff = step;
  for (std::size_t row = 0; row < ProfilePropertyCount; ++row) profile.values[row] = profile.autoFlags[row] = step;
  return profile;
}

bool IsUniform(const CameraProfile& p) {
  for (std::size_t row = 0; row < ProfilePropertyCount; ++row) {
    if (p.values[row] != p.MirrorFilp || p.autoFlags[row] != p.MirrorFilp) return false;
  }
  return p.LedOn == p.MirrorFilp && p.VidOff == p.MirrorFilp;
}

TEST(ProfileStoreCrashTest, AWriterKilledAtRandomNeverLeavesAHalfWrittenFile) {
  DiskEnvironment env;
  for (int i = 0; i < kRecords; ++i) ASSERT_TRUE(ProfileStore(env.Services()).SaveProfile(Uniform(i, 0)));

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
  std::int32_t lastSeen[kRecords] = {};
  int killedWhileWriting = 0;

  for (int kill = 0; kill < kKills; ++kill) {
    const std::int32_t base = (kill + 1) * 100000;
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      for (std::int32_t step = base;; ++step) {
        if (!ProfileStore(env.Services()).SaveProfile(Uniform(step % kRecords, step))) ::_exit(3);
      }
    }
    ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: a save failed";

    // Parse the file as it was left, before any write of ours.
    xml::XmlDocument raw;
    ASSERT_TRUE(xml::Succeeded(raw.Create()));
    EXPECT_TRUE(xml::Succeeded(raw.Load(platform::Utf8ToUtf16(env.ProfilePath()))));
    ASSERT_EQ(raw.LastLoadOutcome(), xml::LoadOutcome::Parsed) << "after kill " << kill;
    if (!env.OtherFiles().empty()) ++killedWhileWriting;

    ProfileList list;
    ASSERT_TRUE(ProfileStore(env.Services()).LoadAllProfiles(list));
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kRecords)) << "after kill " << kill;
    for (int i = 0; i < kRecords; ++i) {
      const CameraProfile& record = list[static_cast<std::size_t>(i)];
      EXPECT_EQ(ProfileNameText(record), RecordName(i));
      EXPECT_TRUE(IsUniform(record)) << Describe(record);
      EXPECT_GE(record.MirrorFilp, lastSeen[i]) << "a save that was reported done went missing";
      lastSeen[i] = record.MirrorFilp;
    }
    // The next change clears the temporary files the killed writer left.
    ASSERT_TRUE(ProfileStore(env.Services()).DeleteProfile(Uniform(kRecords, 0)));
    EXPECT_TRUE(env.OtherFiles().empty());
  }
  std::printf("[          ] %d of %d kills left a temporary file behind\n", killedWhileWriting, kKills);
}

}  // namespace
}  // namespace profiles::test
