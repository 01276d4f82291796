/*
 * Builds what the profile tests put on disk and compare with: folders, raw byte files, records,
 * and record elements as text. MakeProfile and RecordElement both take their numbers from
 * FieldValue, so a record and an element made from one seed agree cell by cell. DiskEnvironment
 * joins a real folder lookup to the fake platform and does its file work through ReadFile and
 * WriteFile.
 */
#include "tests/profiles/profile_test_support.h"

#include <dirent.h>
#include <grp.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/text.h"
#include "profiles/profile_attribute_table.h"

namespace profiles::test {
namespace {

// Creates each prefix that ends before a slash or at the end of the path, parents first: "/a/b"
// makes "/a", then "/a/b". Starting at 1 keeps a leading slash from giving an empty prefix.
// Results of mkdir are ignored, so folders that already exist are passed over.
void MakeFolders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
  }
}

// Flags become 0 or 1 and other cells spread out by seed: seed 3 with cell 25 gives 305. The seed
// must not be negative enough to make the sum negative, or the remainder could be -1.
std::int32_t FieldValue(std::size_t cell, std::int32_t seed) {
  if (cell == CellMirrorFilp || cell == CellLedOn || cell == CellVidOff) return (seed + static_cast<std::int32_t>(cell)) % 2;
  // Relies on the auto flags being the last cells in the numbering.
  if (cell >= CellAutoFlag(0)) return (seed + static_cast<std::int32_t>(cell)) % 2;
  return seed * 100 + static_cast<std::int32_t>(cell) - 20;
}

}  // namespace

// ConfigHome() reads m_temp, which is declared before m_folders and therefore already exists here.
// The lambda keeps its own copy of the path.
DiskEnvironment::DiskEnvironment()
    : m_folders([config = ConfigHome()](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_CONFIG_HOME") return config;
        return std::nullopt;
      }) {
  m_fake.version.SetVersionStrings(m_fake.process.ModuleFileName(),
                                   {{u"ProductName", u"VIveduza Property"}, {u"ProductVersion", u"1.0.0.25"}});
  m_services = m_fake.Services();
  // Has to follow the assignment above, which would overwrite it. The pointer leads into this
  // object, so a copied environment would still use the folders of the first one.
  m_services.folders = &m_folders;
}

void DiskEnvironment::WriteProfileFile(std::string_view bytes) const {
  MakeFolders(ProfileFolder());
  WriteFile(ProfilePath(), bytes);
}

std::optional<std::string> DiskEnvironment::ReadProfileFile() const { return ReadFile(ProfilePath()); }

// A folder that cannot be opened gives an empty list, just as one without other files does.
std::vector<std::string> DiskEnvironment::OtherFiles() const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(ProfileFolder().c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != "WebCamSetting.xml" && name != "WebCamSetting.xml.lock") {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  // readdir promises no order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// Only the exit status comes back: anything `check` changes in memory, including test failures it
// records, stays in the child.
bool AsOrdinaryUser(const std::string& tree, const std::function<bool()>& check) {
  constexpr uid_t kNobody = 65534;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0) {
      const auto give = [](const char* path, const struct stat*, int, struct FTW*) {
        return ::lchown(path, kNobody, kNobody);
      };
      // The order matters: changing owners, groups and the group id needs root, which setresuid
      // gives up last. FTW_PHYS and lchown act on symbolic links themselves, not their targets. A
      // failed step exits with 2, so the caller gets false.
      if (::nftw(tree.c_str(), give, 16, FTW_PHYS) != 0 || ::setgroups(0, nullptr) != 0 ||
          ::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) {
        ::_exit(2);
      }
    }
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  // A failed fork, or a child ended by a signal, also counts as false.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// lstat does not follow links, so a dangling symbolic link still exists.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Utf16LeFile(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Text without the mark decodes to an empty string, and an odd last byte is dropped.
std::u16string DecodeUtf16LeFile(std::string_view bytes) {
  std::u16string text;
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') return text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // Going through unsigned char stops sign extension: bytes E9 00 must give 0x00E9, not 0xFFE9.
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

CameraProfile MakeProfile(std::u16string_view camera, std::u16string_view name, std::int32_t seed) {
  CameraProfile profile;
  SetDevVidPid(profile, camera);
  SetProfileName(profile, name);
  profile.MirrorFilp = FieldValue(CellMirrorFilp, seed);
  profile.LedOn = FieldValue(CellLedOn, seed);
  profile.VidOff = FieldValue(CellVidOff, seed);
  for (std::size_t row = 0; row < ProfilePropertyCount; ++row) {
    profile.values[row] = FieldValue(CellValue(row), seed);
    profile.autoFlags[row] = FieldValue(CellAutoFlag(row), seed);
  }
  return profile;
}

// Camera and name go in unescaped, so they must already be valid inside a double-quoted attribute.
std::string RecordElement(std::string_view camera, std::string_view name, std::int32_t seed) {
  std::string element = "<WebCamSettingProfile";
  for (const ProfileAttribute& attribute : ProfileAttributeTable) {
    element += ' ';
    // Narrowing each unit keeps the name intact only while it is ASCII.
    for (const char16_t* c = attribute.name; *c != u'\0'; ++c) element.push_back(static_cast<char>(*c));
    element += "=\"";
    if (attribute.cell == CellDevVidPid) {
      element += camera;
    } else if (attribute.cell == CellProfileName) {
      element += name;
    } else {
      element += std::to_string(FieldValue(attribute.cell, seed));
    }
    element += '"';
  }
  return element + "/>";
}

}  // namespace profiles::test

namespace profiles::test {

// Groups are parted by bars in a fixed order: camera, name, the three single flags, values, auto
// flags.
std::string Describe(const CameraProfile& profile) {
  std::string text = "{" + platform::Utf16ToUtf8(DevVidPidText(profile)) + " | " +
                     platform::Utf16ToUtf8(ProfileNameText(profile)) + " |";
  for (std::int32_t v : {profile.MirrorFilp, profile.LedOn, profile.VidOff}) text += " " + std::to_string(v);
  text += " |";
  for (std::int32_t v : profile.values) text += " " + std::to_string(v);
  text += " |";
  for (std::int32_t v : profile.autoFlags) text += " " + std::to_string(v);
  return text + "}";
}

std::string DescribeAll(const std::vector<CameraProfile>& profiles) {
  std::string text;
  for (const CameraProfile& profile : profiles) text += Describe(profile) + "\n";
  return text;
}

}  // namespace profiles::test
