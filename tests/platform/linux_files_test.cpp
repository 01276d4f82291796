// The bounded file read, the folder, settings file and debug output
// services on the real file system and standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/linux/linux_debug_output.h"
#include "platform/linux/linux_folder_service.h"
#include "platform/linux/linux_settings_file_service.h"
#include "platform/text.h"
#include "tests/platform/environment_table.h"
#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

using testing::Environment;
using test_support::ScratchFolder;

// Every reader of outside input goes through this one bounded read.
TEST(ReadWholeFile, ReadsRegularFilesUpToTheBoundOnly) {
  ScratchFolder temp;
  std::ofstream(temp.File("four")) << "1234";
  std::ofstream(temp.File("empty"));
  // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((temp.File("fifo")).c_str(), 0600), 0);
  struct Case {
    std::string path;
    // The bound is inclusive: the four bytes of "four" pass with bound 4, while bound 3 gives
    // Damaged and no bytes at all, not the first three.
    std::size_t bound;
    FileReadOutcome outcome;
    std::string bytes;
  };
  const Case cases[] = {
      {temp.File("four"), 4, FileReadOutcome::Read, "1234"},
      {temp.File("four"), 3, FileReadOutcome::Damaged, ""},
      {temp.File("empty"), 4, FileReadOutcome::Read, ""},
      {temp.File("absent"), 4, FileReadOutcome::Missing, ""},
      {temp.File("four/below"), 4, FileReadOutcome::Missing, ""},
      {temp.File("fifo"), 4, FileReadOutcome::NotAFile, ""},  // opened without waiting for a writer
      {temp.Path().string(), 4, FileReadOutcome::NotAFile, ""},
      {"", 4, FileReadOutcome::Missing, ""},
  };
  for (const Case& c : cases) {
    // Starts with a stray byte, so the comparison below also shows that the read empties the
    // vector on failure: a Missing result must leave "" and not "x".
    std::vector<char> bytes = {'x'};
    EXPECT_EQ(ReadWholeFile(c.path, c.bound, bytes), c.outcome) << c.path << " " << c.bound;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.path;
  }
  // Kernel files report no size, or a page, whatever they hold.
  std::vector<char> status;
  ASSERT_EQ(ReadWholeFile("/proc/self/status", 1 << 16, status), FileReadOutcome::Read);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; a miss gives npos, not 0.
  EXPECT_EQ(std::string(status.begin(), status.end()).rfind("Name:", 0), 0u);
}

TEST(ReplaceFileAtomically, AFailedWriteSaysWhyAndChangesNothing) {
  ScratchFolder temp;
  // The folder that stands in the target's place has content, so the checks after the loop can
  // tell whether a refused replacement disturbed it.
  std::filesystem::create_directories(temp.Path() / "folder" / "inside");
  const struct {
    std::string path;
    FileError error;
  } cases[] = {
      {temp.File("folder"), FileError::NotAFile},
      {temp.File("missing/file"), FileError::PathNotFound},
      {"", FileError::InvalidPath},
      // sysfs takes no new files, not even from root.
      {"/sys/viveduza-test.xml", FileError::AccessDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceFileAtomically(c.path, "x"), c.error) << c.path;
  EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "folder" / "inside"));
  // Counts the entries directly in the scratch folder. Only "folder" may be there; a temporary
  // file left beside a target, or a "missing" folder made on the way, would raise the count to 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1) << "no temporary file stays";
}

TEST(XdgConfigHome, FollowsTheBaseDirectoryRules) {
  struct Case {
    std::map<std::string, std::string> variables;
    std::string expected;
  };
  // Trailing slashes are cut, and a relative, empty or bare "/" variable counts as unset, which
  // leads on to HOME. HOME itself may be "/": its slash is not doubled, so the result is
  // "/.config".
  const Case cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg"},
      {{{"XDG_CONFIG_HOME", "/cfg//"}}, "/cfg"},
      {{{"XDG_CONFIG_HOME", "relative/cfg"}, {"HOME", "/home/u"}}, "/home/u/.config"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u/"}}, "/home/u/.config"},
      {{{"HOME", "/"}}, "/.config"},
      {{{"XDG_CONFIG_HOME", "/"}, {"HOME", "/home/u"}}, "/home/u/.config"},
  };
  for (const Case& c : cases) EXPECT_EQ(XdgConfigHome(Environment(c.variables)), c.expected);
  // Without HOME the password database still knows the user's home.
  const std::string fallback = XdgConfigHome(Environment({}));
  // The result depends on the account running the test, so either an empty string or a path ending
  // in "/.config" is accepted.
  EXPECT_TRUE(fallback.empty() || fallback.ends_with("/.config")) << fallback;
  // The cache folder by the same rules, from its own variable.
  EXPECT_EQ(XdgCacheHome(Environment({{"XDG_CACHE_HOME", "/c/"}, {"XDG_CONFIG_HOME", "/cfg"}})), "/c");
  // XDG_CONFIG_HOME must not leak into the cache lookup: with only that and HOME set, the result
  // comes from HOME.
  EXPECT_EQ(XdgCacheHome(Environment({{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}})),
            "/home/u/.cache");
}

TEST(LinuxFolderService, CreatesPrivateFoldersOneLevelAtATime) {
  ScratchFolder home;
  // The added slash has to be gone from AppDataFolder, since paths are built below by appending
  // "/Corvane" to it.
  LinuxFolderService folders(Environment({{"XDG_CONFIG_HOME", home.Path().string() + "/"}}));
  EXPECT_EQ(folders.AppDataFolder(), Utf8ToUtf16(home.Path().string()));
  EXPECT_TRUE(folders.PathExists(folders.AppDataFolder()));

  const std::u16string company = folders.AppDataFolder() + u"/Corvane";
  EXPECT_FALSE(folders.PathExists(company));
  // Parents are not made on the way, so a caller has to create a nested path from the top down, as
  // the next steps do.
  EXPECT_FALSE(folders.CreateFolder(company + u"/Product"));  // its parent is missing
  ASSERT_TRUE(folders.CreateFolder(company));
  EXPECT_TRUE(folders.PathExists(company));
  // An existing folder gives the same false as a real failure; PathExists is what tells the two
  // apart.
  EXPECT_FALSE(folders.CreateFolder(company));  // already there
  struct stat st {};
  ASSERT_EQ(::stat(Utf16ToUtf8(company).c_str(), &st), 0);
  // The mask drops the file type bits from st_mode, leaving the permissions: nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The name has a letter outside ASCII, so the check on disk also covers the conversion of the
  // UTF-16 path to UTF-8.
  const std::u16string named = company + u"/VIveduza Pr\u00F6perty";
  ASSERT_TRUE(folders.CreateFolder(named));
  EXPECT_TRUE(std::filesystem::is_directory(Utf16ToUtf8(named)));
  EXPECT_FALSE(folders.PathExists(u""));
  EXPECT_FALSE(folders.CreateFolder(u""));
}

// Lays out one user folder, "home", and two system folders, "first" and "second", below a scratch
// root. Tests put files in them and look at which value a lookup returns.
class SettingsFiles : public ::testing::Test {
 protected:
  // Makes a new service for each call, so a lookup carries no state over from the one before. The
  // system list holds a relative entry, which must be skipped, and a trailing slash, which must be
  // cut.
  LinuxSettingsFileService Service() const {
    return LinuxSettingsFileService(Environment(
        {{"XDG_CONFIG_HOME", m_root.File("home")},
         {"XDG_CONFIG_DIRS", m_root.File("first") + ":relative:" + m_root.File("second") + "/"}}));
  }
  // The default passed is -1, so -1 means that no usable file was found or that the file found
  // lacks the key.
  int Read(const std::u16string& file = u"CovVIveduza.set") const {
    return Service().GetProfileInt(u"Language", u"SetByConnect", -1, file);
  }

  ScratchFolder m_root;
};

TEST_F(SettingsFiles, SearchesTheUsersFolderThenEachSystemFolder) {
  EXPECT_EQ(Service().SearchFolders(),
            (std::vector<std::string>{m_root.File("home"), m_root.File("first"), m_root.File("second")}));
  EXPECT_EQ(Read(), -1);  // no file anywhere

  // Files are added from the last folder searched to the first, so each lookup shows an earlier
  // folder taking over: 2 from "second", then 1 from "first".
  m_root.Write("second/CovVIveduza.set", "[Language]\nSetByConnect=2\n");
  EXPECT_EQ(Read(), 2);
  m_root.Write("first/CovVIveduza.set", "[Language]\nSetByConnect=1\n");
  EXPECT_EQ(Read(), 1);
  // The first file found is the one read, even without the key.
  m_root.Write("home/CovVIveduza.set", "[Other]\nSetByConnect=5\n");
  EXPECT_EQ(Read(), -1);
}

TEST_F(SettingsFiles, DefaultSystemFolderAndUnusableFiles) {
  EXPECT_EQ(LinuxSettingsFileService(Environment({{"XDG_CONFIG_HOME", "/cfg"}})).SearchFolders(),
            (std::vector<std::string>{"/cfg", "/etc/xdg"}));

  m_root.Write("first/CovVIveduza.set", "[Language]\nSetByConnect=1\n");
  // A folder of that name is no settings file.
  std::filesystem::create_directories(m_root.Path() / "home" / "CovVIveduza.set");
  // The folder in "home" does not end the search; it goes on to "first" and finds 1.
  EXPECT_EQ(Read(), 1);
  // A file too large to be a settings file counts as missing.
  m_root.Write("first/CovVIveduza.set",
               "[Language]\nSetByConnect=1\n" +
                   std::string(LinuxSettingsFileService::kMaxFileBytes, ';'));
  // The key stands at the start of the file, so a read cut off at the limit would still return 1.
  // Getting -1 shows that the whole file is refused.
  EXPECT_EQ(Read(), -1);
  // Only bare names: nothing outside the settings folders is read.
  m_root.Write("elsewhere.set", "[Language]\nSetByConnect=3\n");
  // Joined to the existing "home" folder, this path would reach the file just written and return
  // 3.
  EXPECT_EQ(Read(u"../elsewhere.set"), -1);
  EXPECT_EQ(Read(Utf8ToUtf16(m_root.File("elsewhere.set"))), -1);
  EXPECT_EQ(Read(u""), -1);
}

TEST(LinuxDebugOutput, WritesOneLineToStandardError) {
  std::fflush(stderr);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Keeps the real standard error open under another descriptor, so it can be put back before the
  // checks run.
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(pipeFds[1], STDERR_FILENO);
  LinuxDebugOutput().Write(u"Could not Open Mapping File");
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(pipeFds[1]);
  char buffer[64] = {};
  // Both write ends are closed by now, so if nothing was written the read returns 0 instead of
  // blocking. The expected 28 bytes fit well within the 63 asked for.
  const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
  ::close(pipeFds[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
            "Could not Open Mapping File\n");
}

}  // namespace
}  // namespace platform
