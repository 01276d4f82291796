/*
 * Drives a ProfileStore on a scratch disk through saves, deletes and loads, and then through
 * failures. The fixture makes a new store for each call, so the profile file is what passes from
 * one step to the next and a later load proves what was written. The failure tests put an obstacle
 * in place first, such as a folder, a held lock, a file size limit or a permission mode, and then
 * check the reason reported or that what was there is unchanged. Tests that alter limits or modes
 * put them back before they end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "profiles/camera_memory.h"
#include "profiles/profile_store.h"
#include "tests/profiles/profile_test_support.h"

namespace profiles::test {
namespace {

constexpr char16_t kCam[] = u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A1";
constexpr char16_t kOther[] = u"\\\\?\\usb#vid_1bcf&pid_2b8a&mi_00#B2";

class ProfileStoreTest : public ::testing::Test {
 protected:
  bool Save(const CameraProfile& profile) { return ProfileStore(m_env.Services()).SaveProfile(profile); }
  bool Delete(const CameraProfile& profile) { return ProfileStore(m_env.Services()).DeleteProfile(profile); }
  // An EXPECT here, because an ASSERT needs a function returning void; after a failed load the
  // caller compares whatever the list holds.
  ProfileList Load() {
    ProfileList list;
    EXPECT_TRUE(ProfileStore(m_env.Services()).LoadAllProfiles(list));
    return list;
  }

  DiskEnvironment m_env;
};

TEST_F(ProfileStoreTest, BlankNameOrCameraIsRefusedWithoutTouchingTheFile) {
  struct Case {
    std::u16string camera;
    std::u16string name;
  };
  const Case cases[] = {{kCam, u""}, {kCam, u"   "}, {u"", u"Office"}, {u"  ", u"Office"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(Save(MakeProfile(c.camera, c.name, 1)));
    // This pass must come before the first successful save, as the folders are missing only until
    // then.
    EXPECT_FALSE(Exists(m_env.ConfigHome())) << "the first refusal must not even create the folders";
  }

  ASSERT_TRUE(Save(MakeProfile(kCam, u"Office", 1)));
  const std::optional<std::string> before = m_env.ReadProfileFile();
  for (const Case& c : cases) {
    EXPECT_FALSE(Save(MakeProfile(c.camera, c.name, 2)));
    EXPECT_EQ(m_env.ReadProfileFile(), before);
  }
}

TEST_F(ProfileStoreTest, OtherWhiteSpaceIsNotBlank) {
  // Only U+0020 counts as blank; a tab is a (strange) name of its own.
  EXPECT_TRUE(Save(MakeProfile(kCam, u"\t", 1)));
  EXPECT_EQ(Load().size(), 1u);
}

TEST_F(ProfileStoreTest, ReplacesInPlaceInOtherLetterCaseWithTheLaterTexts) {
  ASSERT_TRUE(Save(MakeProfile(kCam, u" Office", 1)));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"Home", 2)));
  ASSERT_TRUE(Save(MakeProfile(kOther, u" Office", 3)));

  std::u16string upperCam = kCam;
  // Upper-cases a to z alone by subtracting 32, so v (118) becomes V (86) while digits and signs
  // stay.
  for (char16_t& c : upperCam) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  ASSERT_TRUE(Save(MakeProfile(upperCam, u" OFFICE", 4)));

  // The replacement keeps the first place but takes the new spelling and numbers; the same name
  // under the other camera is another record.
  EXPECT_EQ(DescribeAll(Load()), DescribeAll({MakeProfile(upperCam, u" OFFICE", 4), MakeProfile(kCam, u"Home", 2),
                                        MakeProfile(kOther, u" Office", 3)}));
}

TEST_F(ProfileStoreTest, NewNamesAreAppendedBehindTheStoredOnes) {
  ASSERT_TRUE(Save(MakeProfile(kCam, u"A", 1)));
  ASSERT_TRUE(Save(MakeProfile(kOther, u"B", 2)));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"C", 3)));
  EXPECT_EQ(DescribeAll(Load()),
            DescribeAll({MakeProfile(kCam, u"A", 1), MakeProfile(kOther, u"B", 2), MakeProfile(kCam, u"C", 3)}));
}

TEST_F(ProfileStoreTest, OnlyTheFirstOfRecordsDifferingInCaseIsReplacedOrRemoved) {
  // Written as text because two saves would leave one record. The save takes the first match, so
  // the pair becomes 3 and 2, and the delete then removes the 3.
  m_env.WriteProfileFile("<FakeRootNode>" + RecordElement("cam", "Office", 1) + RecordElement("CAM", "OFFICE", 2) +
                         "</FakeRootNode>");
  ASSERT_TRUE(Save(MakeProfile(u"Cam", u"office", 3)));
  EXPECT_EQ(DescribeAll(Load()), DescribeAll({MakeProfile(u"Cam", u"office", 3), MakeProfile(u"CAM", u"OFFICE", 2)}));

  ASSERT_TRUE(Delete(MakeProfile(u"cAm", u"OffIce", 0)));
  EXPECT_EQ(DescribeAll(Load()), DescribeAll({MakeProfile(u"CAM", u"OFFICE", 2)}));
}

TEST_F(ProfileStoreTest, DeleteMatchesOnCameraAndNameOnly) {
  ASSERT_TRUE(Save(MakeProfile(kCam, u"A", 1)));
  ASSERT_TRUE(Save(MakeProfile(kOther, u"A", 2)));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"B", 3)));

  // Numbers are left unset, so a match can rest on the two texts alone; the name is in the other
  // letter case as well.
  CameraProfile key;
  SetDevVidPid(key, kCam);
  SetProfileName(key, u"a");
  ASSERT_TRUE(Delete(key));
  EXPECT_EQ(DescribeAll(Load()), DescribeAll({MakeProfile(kOther, u"A", 2), MakeProfile(kCam, u"B", 3)}));
}

// A write replaces the file by a new one, so the file's identity shows
// whether an operation wrote it: one that changes nothing must not pay for
// a write and its flushes to disk.
TEST_F(ProfileStoreTest, OnlyAChangeWritesTheFile) {
  ASSERT_TRUE(Save(MakeProfile(kCam, u"A", 1)));
  ASSERT_TRUE(Save(MakeProfile(kOther, u"B", 2)));
  const std::optional<std::string> before = m_env.ReadProfileFile();
  const auto identity = [this] {
    struct stat st {};
    EXPECT_EQ(::stat(m_env.ProfilePath().c_str(), &st), 0);
    // The inode number: a replacement is made while the old file still exists, so it cannot get
    // the same number.
    return st.st_ino;
  };
  const ino_t unchanged = identity();

  // Name B exists only under the other camera, so nothing matches; that is success without a
  // write. Saving a record equal to the stored one is the same. Comparing bytes would not notice a
  // rewrite of equal content, hence the identity check.
  EXPECT_TRUE(Delete(MakeProfile(kCam, u"B", 0)));
  EXPECT_EQ(Load().size(), 2u);
  EXPECT_TRUE(Save(MakeProfile(kCam, u"A", 1)));
  EXPECT_EQ(m_env.ReadProfileFile(), before);
  EXPECT_EQ(identity(), unchanged);

  EXPECT_TRUE(Save(MakeProfile(kCam, u"A", 3)));
  EXPECT_NE(identity(), unchanged);
}

TEST_F(ProfileStoreTest, DeleteOnANewAccountLeavesAnEmptyFile) {
  // Nothing matches here either, yet a missing file counts as something to write.
  EXPECT_TRUE(Delete(MakeProfile(kCam, u"A", 0)));
  EXPECT_TRUE(Load().empty());
  EXPECT_TRUE(m_env.ReadProfileFile());
}

TEST_F(ProfileStoreTest, LoadAppendsBehindWhatTheListHolds) {
  ASSERT_TRUE(Save(MakeProfile(kCam, u"A", 1)));
  ProfileList list = {MakeProfile(u"x", u"held", 9)};
  ASSERT_TRUE(ProfileStore(m_env.Services()).LoadAllProfiles(list));
  EXPECT_EQ(DescribeAll(list), DescribeAll({MakeProfile(u"x", u"held", 9), MakeProfile(kCam, u"A", 1)}));
}

TEST_F(ProfileStoreTest, OtherCamerasSurviveSavesAndDeletesInOrder) {
  ASSERT_TRUE(Save(MakeProfile(kOther, u"O1", 1)));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"A", 2)));
  ASSERT_TRUE(Save(MakeProfile(kOther, u"O2", 3)));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"B", 4)));
  // Replaces A in second place. After B is removed and C appended, the order is O1, A, O2, C.
  ASSERT_TRUE(Save(MakeProfile(kCam, u"A", 5)));
  ASSERT_TRUE(Delete(MakeProfile(kCam, u"B", 0)));
  ASSERT_TRUE(Save(MakeProfile(kCam, u"C", 6)));

  EXPECT_EQ(DescribeAll(Load()), DescribeAll({MakeProfile(kOther, u"O1", 1), MakeProfile(kCam, u"A", 5),
                                        MakeProfile(kOther, u"O2", 3), MakeProfile(kCam, u"C", 6)}));
}

TEST_F(ProfileStoreTest, EachDamagedFileIsKeptUnderANameOfItsOwn) {
  m_env.WriteProfileFile("<FakeRootNode><WebCamSettingProfile ProfileName=\"first");
  ASSERT_TRUE(Save(MakeProfile(kCam, u"A", 1)));
  // Overwrites the file that held A, so only B is in the list at the end.
  m_env.WriteProfileFile("second damaged file <");
  ASSERT_TRUE(Save(MakeProfile(kCam, u"B", 2)));

  EXPECT_EQ(DescribeAll(Load()), DescribeAll({MakeProfile(kCam, u"B", 2)}));
  const std::vector<std::string> kept = m_env.OtherFiles();
  ASSERT_EQ(kept.size(), 2u);
  std::vector<std::string> contents;
  for (const std::string& name : kept) {
    EXPECT_TRUE(name.starts_with("WebCamSetting.xml.damaged-")) << name;
    contents.push_back(*ReadFile(m_env.ProfileFolder() + "/" + name));
  }
  // The two names carry no order this test could rely on, so the contents are sorted before
  // comparing.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"<FakeRootNode><WebCamSettingProfile ProfileName=\"first",
                                                "second damaged file <"}));
}

// A write that fails part-way (here: the file size limit) must leave the
// previous file whole and no temporary file behind.
TEST_F(ProfileStoreTest, AFailedWriteLeavesThePreviousFileWhole) {
  // Five records in UTF-16 take far more than 512 bytes, so writing them with a sixth must hit the
  // limit.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Save(MakeProfile(kCam, u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i)), i)));
  const std::optional<std::string> before = m_env.ReadProfileFile();
  ASSERT_TRUE(before);

  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Lowers the soft limit only; lowering the hard one could not be undone by an ordinary process.
  small.rlim_cur = 512;
  // Going past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error the store can handle.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Held in a variable and checked later, so the limit and the signal handling are restored before
  // a check can fail or write anything.
  const bool saved6 = Save(MakeProfile(kCam, u"P6", 6));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(saved6);
  EXPECT_EQ(m_env.ReadProfileFile(), before);
  EXPECT_TRUE(m_env.OtherFiles().empty());
}

// A failed save says why, in the terms the user is told, and leaves what
// stands in the way as it was.
TEST_F(ProfileStoreTest, AFailedSaveSaysWhyAndKeepsWhatIsThere) {
  struct Case {
    const char* what;
    void (*prepare)(const DiskEnvironment&);
    StoreFailure failure;
  };
  const Case cases[] = {
      {"a folder in the file's place",
       [](const DiskEnvironment& env) {
         std::filesystem::create_directories(env.ProfilePath());
         std::ofstream(env.ProfilePath() + "/kept.txt") << "kept";
       },
       StoreFailure::NotAFile},
      {"a file in the folder's place",
       [](const DiskEnvironment& env) {
         // Only the folder above exists, and a plain file takes the name the store needs for its
         // own folder.
         std::filesystem::create_directories(env.ConfigHome());
         std::ofstream(env.ConfigHome() + "/Corvane") << "kept";
       },
       StoreFailure::FolderNotWritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskEnvironment env;
    c.prepare(env);
    ProfileStore store(env.Services());
    EXPECT_FALSE(store.SaveProfile(MakeProfile(kCam, u"Office", 1)));
    EXPECT_EQ(store.LastFailure(), c.failure);
  }
  DiskEnvironment env;
  cases[0].prepare(env);
  ProfileStore(env.Services()).SaveProfile(MakeProfile(kCam, u"Office", 1));
  std::ifstream kept(env.ProfilePath() + "/kept.txt");
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "kept");

  // The same store makes both saves: a success must clear the reason left by the refusal before
  // it.
  ProfileStore store(m_env.Services());
  EXPECT_FALSE(store.SaveProfile(MakeProfile(kCam, u"  ", 1)));
  EXPECT_EQ(store.LastFailure(), StoreFailure::Refused);
  EXPECT_TRUE(store.SaveProfile(MakeProfile(kCam, u"Office", 1)));
  EXPECT_EQ(store.LastFailure(), StoreFailure::None);
}

// Nothing is written without the lock: a change whose lock file cannot be
// used, or whose lock another process holds past the wait, fails with the
// reason and leaves both files as they were, while reading needs no lock.
TEST(FileLockingTest, NoChangeIsWrittenWithoutItsLock) {
  using platform::LockProblem;
  struct Case {
    const char* title;
    // Puts the obstacle at the lock file's path; an open descriptor to
    // close afterwards, or -1.
    std::function<int(const std::string& lock, const std::string& file)> make;
    StoreFailure failure;
    LockProblem problem;
  };
  const Case cases[] = {
      {"a folder",
       [](const std::string& lock, const std::string&) {
         ::mkdir(lock.c_str(), 0700);
         return -1;
       },
       StoreFailure::LockUnusable, LockProblem::NotAFile},
      {"a link to the file itself",
       [](const std::string& lock, const std::string& file) {
         ::symlink(file.c_str(), lock.c_str());
         return -1;
       },
       StoreFailure::LockUnusable, LockProblem::SymbolicLink},
      {"held by another process",
       [](const std::string& lock, const std::string&) {
         // A flock lock belongs to the open file, not to the process, so this descriptor shuts out
         // the store's own one although both are in the same process. It has to stay open, as
         // closing it frees the lock.
         const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
         ::flock(fd, LOCK_EX);
         return fd;
       },
       StoreFailure::LockTimedOut, LockProblem::None},
  };
  // A bound of zero makes a held lock fail at once instead of holding up the test.
  const platform::LockWait noWait{.bound = std::chrono::milliseconds(0), .noticeAfter = {}, .onWaiting = {}};
  for (const Case& c : cases) {
    DiskEnvironment env;
    // Both files are made while their locks still work; otherwise there would be nothing to
    // compare against.
    ASSERT_TRUE(ProfileStore(env.Services()).SaveProfile(MakeProfile(kCam, u"Office", 1)));
    const std::string memoryPath = env.ProfileFolder() + "/Cameras.ini";
    ASSERT_TRUE(UpdateCameraMemory(env.Services(), [](CameraMemory& m) { m.SetLastProfile(kCam, u"Office"); }));
    const std::optional<std::string> profilesBefore = env.ReadProfileFile();
    const std::optional<std::string> memoryBefore = ReadFile(memoryPath);
    std::vector<int> held;
    for (const std::string& file : {env.ProfilePath(), memoryPath}) {
      // Clears a lock file left by the changes above so that the obstacle can take its path;
      // removing a missing one is no error.
      std::filesystem::remove(file + ".lock");
      held.push_back(c.make(file + ".lock", file));
    }

    ProfileStore store(env.Services(), noWait);
    EXPECT_FALSE(store.SaveProfile(MakeProfile(kCam, u"Home", 2))) << c.title;
    EXPECT_EQ(store.LastFailure(), c.failure) << c.title;
    // None in the held case: the lock file is usable, and the timeout is told by LastFailure.
    EXPECT_EQ(store.LastLockProblem(), c.problem) << c.title;
    EXPECT_FALSE(ProfileStore(env.Services(), noWait).DeleteProfile(MakeProfile(kCam, u"Office", 1))) << c.title;
    FileFailure failure;
    EXPECT_FALSE(UpdateCameraMemory(
        env.Services(), [](CameraMemory& m) { m.SetLastProfile(kCam, u"Home"); }, noWait, &failure))
        << c.title;
    EXPECT_EQ(failure.failure, c.failure) << c.title;
    EXPECT_EQ(failure.lockProblem, c.problem) << c.title;

    EXPECT_EQ(env.ReadProfileFile(), profilesBefore) << c.title;
    EXPECT_EQ(ReadFile(memoryPath), memoryBefore) << c.title;
    ProfileList list;
    // Done while the obstacles and held locks are still there, which is what shows that loading
    // needs no lock.
    EXPECT_TRUE(ProfileStore(env.Services()).LoadAllProfiles(list)) << c.title;
    EXPECT_EQ(list.size(), 1u) << c.title;
    EXPECT_EQ(ReadCameraMemory(env.Services()).LastProfile(kCam), u"Office") << c.title;
    // Closing frees the held locks; the other cases gave -1 and have nothing to close.
    for (const int fd : held) {
      if (fd >= 0) ::close(fd);
    }
  }
}

// What stands in the file's place is told apart from an empty file: a load
// reads what it can and says what it found; what may not be read fails the
// load, and a change, with its own reason.
TEST(FileConditionTest, ALoadSaysWhatItFoundInTheFilesPlace) {
  struct Case {
    const char* title;
    std::function<void(const DiskEnvironment&)> prepare;
    FileCondition condition;
    // A load can succeed and still report a bad condition; in these cases it fails just where
    // reading is forbidden.
    bool loads;
  };
  const Case cases[] = {
      {"no file", [](const DiskEnvironment&) {}, FileCondition::Sound, true},
      {"not well-formed",
       [](const DiskEnvironment& env) { env.WriteProfileFile("<FakeRootNode><WebCamSettingProfile"); },
       FileCondition::Damaged, true},
      {"a link to a file of another kind",
       [](const DiskEnvironment& env) {
         // Makes the folder by writing a file and then removes the file, so the link can take its
         // name. The link's target is relative and is resolved from the link's own folder.
         env.WriteProfileFile("");
         std::filesystem::remove(env.ProfilePath());
         WriteFile(env.ProfileFolder() + "/notes.txt", "not a profile file");
         std::filesystem::create_symlink("notes.txt", env.ProfilePath());
       },
       FileCondition::Damaged, true},
      {"a folder", [](const DiskEnvironment& env) { std::filesystem::create_directories(env.ProfilePath()); },
       FileCondition::NotAFile, true},
      {"a file that may not be read",
       [](const DiskEnvironment& env) {
         env.WriteProfileFile("<FakeRootNode/>");
         ::chmod(env.ProfilePath().c_str(), 0);
       },
       FileCondition::NotReadable, false},
      {"a folder that may not be read",
       [](const DiskEnvironment& env) {
         env.WriteProfileFile("<FakeRootNode/>");
         ::chmod(env.ProfileFolder().c_str(), 0);
       },
       FileCondition::NotReadable, false},
  };
  for (const Case& c : cases) {
    DiskEnvironment env;
    std::filesystem::create_directories(env.ProfileFolder());
    c.prepare(env);
    // Permission bits do not stop root, so the check runs through AsOrdinaryUser. It folds its
    // conditions into one result, and LastFailure is looked at only where the load is meant to
    // fail.
    EXPECT_TRUE(AsOrdinaryUser(env.Scratch(), [&] {
      ProfileStore store(env.Services());
      ProfileList list;
      const bool loaded = store.LoadAllProfiles(list);
      FileCondition listed = FileCondition::Sound;
      ListCameraProfiles(env.Services(), kCam, &listed);
      return loaded == c.loads && list.empty() && store.LastCondition() == c.condition && listed == c.condition &&
             (c.loads || store.LastFailure() == StoreFailure::NotReadable);
    })) << c.title;
    ::chmod(env.ProfileFolder().c_str(), 0700);
  }
}

// A folder that may not even be read fails a change with that reason, not
// as one that may only not be written; the memory beside it says the same.
TEST(FileConditionTest, AChangeInAFolderThatMayNotBeReadSaysSo) {
  DiskEnvironment env;
  // Both files are sound, so the folder's mode is the only reason left for the failures.
  env.WriteProfileFile("<FakeRootNode/>");
  WriteFile(env.ProfileFolder() + "/Cameras.ini", "[Restore]\nOnConnect=0\n");
  ::chmod(env.ProfileFolder().c_str(), 0);
  EXPECT_TRUE(AsOrdinaryUser(env.Scratch(), [&] {
    ProfileStore store(env.Services());
    FileFailure failure;
    FileCondition memory = FileCondition::Sound;
    ReadCameraMemory(env.Services(), &memory);
    return !store.SaveProfile(MakeProfile(kCam, u"Office", 1)) && store.LastFailure() == StoreFailure::NotReadable &&
           !UpdateCameraMemory(
               env.Services(), [](CameraMemory& m) { m.SetRestoreOnConnect(true); }, {}, &failure) &&
           failure.failure == StoreFailure::NotReadable && memory == FileCondition::NotReadable;
  }));
  ::chmod(env.ProfileFolder().c_str(), 0700);
}

TEST_F(ProfileStoreTest, TheFileIsPrivateToTheUser) {
  ASSERT_TRUE(Save(MakeProfile(kCam, u"A", 1)));
  struct stat st {};
  ASSERT_EQ(::stat(m_env.ProfilePath().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds. 0600 is read and write for the
  // owner alone; the folder needs the execute bit as well to be entered, hence 0700.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(m_env.ProfileFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without a usable folder nothing may be written anywhere else, such as a
// relative file name in the current folder.
TEST(ProfileStorePathTest, NoUsableFolderMeansNoFile) {
  // The first folder has 251 units, and the 18 of /WebCamSetting.xml alone take the path to 269,
  // past 260. Its program path is absolute, so the case also shows that a folder too long is not
  // replaced by one beside the program. The others leave no folder and no absolute program path.
  struct Case {
    const char* title;
    std::u16string appData;
    std::u16string program;
  };
  const Case cases[] = {
      {"path beyond 260 units", u"/" + std::u16string(250, u'd'), u"/usr/bin/viveduza-property"},
      {"no folder and no program path", u"", u""},
      {"relative program path", u"", u"viveduza-property"},
  };
  for (const Case& c : cases) {
    platform::fake::FakePlatform fake;
    fake.folders.SetAppDataFolder(c.appData);
    fake.process.SetModuleFileName(c.program);
    ProfileList list;
    EXPECT_FALSE(ProfileStore(fake.Services()).SaveProfile(MakeProfile(kCam, u"A", 1))) << c.title;
    EXPECT_FALSE(ProfileStore(fake.Services()).LoadAllProfiles(list)) << c.title;
    EXPECT_TRUE(fake.folders.CreatedFolders().empty()) << c.title;
    // A relative name is looked up in the current folder, which is where a file would land if an
    // empty folder were joined to the name.
    EXPECT_FALSE(Exists("WebCamSetting.xml")) << c.title;
  }
}

}  // namespace
}  // namespace profiles::test
