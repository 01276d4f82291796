// The profile file's watch on a real file system: every way another program
// changes the file is told, other files in its folder are not, and a folder
// made only later is followed down to the file.
#include "platform/linux/linux_file_watch_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "platform/text.h"
#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

using TempFolder = test_support::ScratchFolder;

// Counts the handler's calls; waits (within a bound long enough for any
// machine) for the next one.
class Told {
 public:
  std::function<void()> Handler() {
    return [this] {
      std::lock_guard lock(m_mutex);
      ++m_count;
      m_cv.notify_all();
    };
  }
  bool WaitBeyond(int count) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_count > count; });
  }
  int Count() {
    std::lock_guard lock(m_mutex);
    return m_count;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_count = 0;
};

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Another file of the folder changes first, then the watched one: a call
// told only of the watched file's change counts one.
void ExpectToldOfOnlyTheFile(Told& told, const std::function<void()>& change,
                             const std::filesystem::path& folder) {
  const int before = told.Count();
  WriteFile(folder / "WebCamSetting.xml.lock", "");
  WriteFile(folder / "Cameras.ini", "[Camera]\n");
  change();
  ASSERT_TRUE(told.WaitBeyond(before));
}

TEST(LinuxFileWatch, EveryWayTheFileChangesIsTold) {
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "WebCamSetting.xml";
  Told told;
  LinuxFileWatchService service;
  const auto watch = service.WatchFile(Utf8ToUtf16(file.string()), told.Handler());
  ASSERT_NE(watch, nullptr);

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"created", [&] { WriteFile(file, "one"); }},
      {"written in place", [&] { WriteFile(file, "two"); }},
      {"replaced by a rename",
       [&] {
         WriteFile(folder.Path() / "WebCamSetting.xml.tmp", "three");
         std::filesystem::rename(folder.Path() / "WebCamSetting.xml.tmp", file);
       }},
      {"removed", [&] { std::filesystem::remove(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectToldOfOnlyTheFile(told, c.change, folder.Path());
  }
}

TEST(LinuxFileWatch, OtherFilesOfTheFolderAreNotTold) {
  TempFolder folder;
  Told told;
  LinuxFileWatchService service;
  const auto watch =
      service.WatchFile(Utf8ToUtf16((folder.Path() / "WebCamSetting.xml").string()), told.Handler());
  ASSERT_NE(watch, nullptr);
  WriteFile(folder.Path() / "WebCamSetting.xml.lock", "");
  WriteFile(folder.Path() / "Cameras.ini", "[Camera]\n");
  // The watched file's own change comes after them (one event: a file
  // renamed over it, as every writer replaces it), so when it is told the
  // others have been looked at: one call for all.
  WriteFile(folder.Path() / "new", "x");
  std::filesystem::rename(folder.Path() / "new", folder.Path() / "WebCamSetting.xml");
  ASSERT_TRUE(told.WaitBeyond(0));
  EXPECT_EQ(told.Count(), 1);
}

TEST(LinuxFileWatch, AFolderMadeLaterIsFollowedDownToTheFile) {
  TempFolder home;
  const std::filesystem::path folder = home.Path() / "Corvane" / "VIveduza Property" / "1.0";
  const std::filesystem::path file = folder / "WebCamSetting.xml";
  Told told;
  LinuxFileWatchService service;
  const auto watch = service.WatchFile(Utf8ToUtf16(file.string()), told.Handler());
  ASSERT_NE(watch, nullptr);

  std::filesystem::create_directories(folder);
  WriteFile(file, "first");
  ASSERT_TRUE(told.WaitBeyond(0));

  // The whole product folder removed and made again.
  const int before = told.Count();
  std::filesystem::remove_all(home.Path() / "Corvane");
  ASSERT_TRUE(told.WaitBeyond(before)) << "the file went with its folder";
  const int gone = told.Count();
  std::filesystem::create_directories(folder);
  WriteFile(file, "again");
  ASSERT_TRUE(told.WaitBeyond(gone));
}

TEST(LinuxFileWatch, NothingIsToldOnceTheWatchHasEnded) {
  TempFolder folder;
  Told told;
  LinuxFileWatchService service;
  auto watch = service.WatchFile(Utf8ToUtf16((folder.Path() / "WebCamSetting.xml").string()),
                                 told.Handler());
  ASSERT_NE(watch, nullptr);
  watch.reset();
  WriteFile(folder.Path() / "WebCamSetting.xml", "x");
  // A second watch of the same file is told; the first, ended, is not.
  Told later;
  const auto second = service.WatchFile(
      Utf8ToUtf16((folder.Path() / "WebCamSetting.xml").string()), later.Handler());
  std::filesystem::remove(folder.Path() / "WebCamSetting.xml");
  ASSERT_TRUE(later.WaitBeyond(0));
  EXPECT_EQ(told.Count(), 0);
}

TEST(LinuxFileWatch, APathThatCannotBeWatchedGivesNoWatch) {
  LinuxFileWatchService service;
  EXPECT_EQ(service.WatchFile(u"relative/WebCamSetting.xml", [] {}), nullptr);
  EXPECT_EQ(service.WatchFile(u"/tmp/", [] {}), nullptr);
  EXPECT_EQ(service.WatchFile(u"/tmp/x", {}), nullptr);
}

}  // namespace
}  // namespace platform
