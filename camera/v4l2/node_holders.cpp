/*
 * Names the programs that have a given file open by walking the process folders under a proc root.
 * FindNodeHolders first reduces the path to a Target, then takes each numeric folder of the right
 * owner through HoldsOpen, MapsTarget and ProgramName. The holders are sorted, and their names are
 * made unique and capped. Processes can exit during the walk, so an unreadable entry counts as no
 * match and not as an error.
 */
#include "camera/v4l2/node_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/sysmacros.h>

#include "platform/file_read.h"

namespace camera::v4l2 {
namespace {

// A process maps each buffer once; a file of mappings larger than this is
// not read further.
constexpr std::size_t kMaxMapsBytes = 4 << 20;

// What identifies the file sought: a character device by `device` when its descriptors are
// compared, another file by `inode` and `fileSystem` together.
struct Target {
  bool isDevice = false;
  dev_t device = 0;  // the node's device number, or the file's file system
  ino_t inode = 0;
  dev_t fileSystem = 0;
};

// Comparing device numbers finds a camera opened through a different node or mount, where the
// inode differs. For plain files both values are needed, since inode numbers repeat across file
// systems.
bool Matches(const Target& target, const struct stat& st) {
  if (target.isDevice) return S_ISCHR(st.st_mode) && st.st_rdev == target.device;
  return st.st_dev == target.fileSystem && st.st_ino == target.inode;
}

// Keeps only process folders: "1234" passes, while "self", "12a", "0" and a number too large for
// pid_t are refused.
bool ParsePid(const char* name, pid_t& pid) {
  const std::string_view text(name);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  return error == std::errc{} && end == text.data() + text.size() && pid > 0;
}

bool HoldsOpen(const std::string& processFolder, const Target& target) {
  DIR* fds = ::opendir((processFolder + "/fd").c_str());
  if (fds == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st;
    // stat follows the link to the open file itself, so a descriptor still matches after its node
    // was renamed or removed.
    if (::stat((processFolder + "/fd/" + entry->d_name).c_str(), &st) == 0 && Matches(target, st)) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
}

// A line of /proc/PID/maps: "start-end perms offset major:minor inode path".
bool MapsTarget(const std::string& processFolder, const Target& target) {
  std::vector<char> bytes;
  if (platform::ReadWholeFile(processFolder + "/maps", kMaxMapsBytes, bytes) !=
          platform::FileReadOutcome::Read ||
      bytes.empty()) {
    return false;
  }
  const std::string_view text(bytes.data(), bytes.size());
  const dev_t wantedDevice = target.isDevice ? 0 : target.fileSystem;
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without a newline ends at the text's size; `start` then lies past it and the
    // loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Fields 4 (device) and 5 (inode).
    std::string_view fields[5];
    std::size_t field = 0;
    // From "7f00-7f10 rw-s 00000000 00:05 412 /dev/video0" this takes "00:05" as fields[3] and
    // "412" as fields[4]. The path is left unsplit, so spaces in it do no harm.
    while (field < 5 && !line.empty()) {
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      const std::size_t space = std::min(line.find(' '), line.size());
      fields[field++] = line.substr(0, space);
      line.remove_prefix(space);
    }
    if (field < 5) continue;
    const std::size_t colon = fields[3].find(':');
    if (colon == std::string_view::npos) continue;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    const std::string_view majorText = fields[3].substr(0, colon);
    const std::string_view minorText = fields[3].substr(colon + 1);
    // The device numbers are hexadecimal and the inode decimal: "08:10" is major 8, minor 16.
    if (std::from_chars(majorText.data(), majorText.data() + majorText.size(), major, 16).ec !=
            std::errc{} ||
        std::from_chars(minorText.data(), minorText.data() + minorText.size(), minor, 16).ec !=
            std::errc{} ||
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), inode).ec !=
            std::errc{}) {
      continue;
    }
    if (inode != target.inode) continue;
    // A device node's mapping names the node's inode on its file system.
    if (target.isDevice || makedev(major, minor) == wantedDevice) return true;
  }
  return false;
}

std::string ProgramName(const std::string& processFolder) {
  char link[4096];
  // readlink adds no terminator, so the returned length bounds the text.
  const ssize_t length = ::readlink((processFolder + "/exe").c_str(), link, sizeof link - 1);
  if (length > 0) {
    std::string_view path(link, static_cast<std::size_t>(length));
    // A program replaced on disk while it runs.
    constexpr std::string_view kDeleted = " (deleted)";
    // "/usr/bin/viewer (deleted)" gives "viewer", the same name as a process started from the new
    // file.
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!name.empty()) return std::string(name);
  }
  // Used when the executable link cannot be read or gives no name. The kernel cuts this name to 15
  // characters, so it is the second choice.
  std::vector<char> comm;
  if (platform::ReadWholeFile(processFolder + "/comm", 64, comm) != platform::FileReadOutcome::Read) {
    return {};
  }
  std::string name(comm.begin(), comm.end());
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

}  // namespace

std::vector<std::string> FindNodeHolders(const std::string& path, const std::string& procRoot,
                                         pid_t self, uid_t uid) {
  struct stat node;
  if (::stat(path.c_str(), &node) != 0) return {};
  Target target;
  target.isDevice = S_ISCHR(node.st_mode);
  target.device = node.st_rdev;
  target.inode = node.st_ino;
  target.fileSystem = node.st_dev;

  struct Holder {
    bool maps = false;
    pid_t pid = 0;
    std::string name;
  };
  std::vector<Holder> holders;
  DIR* processes = ::opendir(procRoot.c_str());
  if (processes == nullptr) return {};
  while (const dirent* entry = ::readdir(processes)) {
    pid_t pid = 0;
    if (!ParsePid(entry->d_name, pid) || pid == self) continue;
    const std::string folder = procRoot + "/" + entry->d_name;
    struct stat owner;
    // The folder's owner stands for the user of the process; a failed stat usually means that it
    // has exited.
    if (::stat(folder.c_str(), &owner) != 0 || owner.st_uid != uid) continue;
    // Tested before the mappings, which can be megabytes of text, so those are read only for
    // processes that do hold the file.
    if (!HoldsOpen(folder, target)) continue;
    Holder holder{MapsTarget(folder, target), pid, ProgramName(folder)};
    if (!holder.name.empty()) holders.push_back(std::move(holder));
  }
  ::closedir(processes);
  // Mapping processes come first, then lower pids: 120 without a mapping and 300 and 200 with one
  // give 200, 300, 120.
  std::sort(holders.begin(), holders.end(), [](const Holder& a, const Holder& b) {
    return a.maps != b.maps ? a.maps : a.pid < b.pid;
  });
  std::vector<std::string> names;
  for (const Holder& holder : holders) {
    // Because the list is already sorted, a repeated name keeps its best place, and the cap drops
    // the lowest-ranked names.
    if (std::find(names.begin(), names.end(), holder.name) != names.end()) continue;
    names.push_back(holder.name);
    if (names.size() == kMaxNodeHolders) break;
  }
  return names;
}

}  // namespace camera::v4l2
