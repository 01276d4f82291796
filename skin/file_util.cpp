/*
 * Joins, splits and checks paths as text; only FileExists asks the file system.
 */
#include "skin/file_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace skin {

bool FileExists(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file counts, while a folder does not.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "a/" and "/b" join to "a/b"; with an empty folder the result is the relative "b".
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  path += name;
  return path;
}

std::string FolderOf(std::string_view path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent part, so its folder is the current one.
  return folder.empty() ? "." : folder;
}

std::string NormalisePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool IsContainedRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) {
    return false;
  }
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    // Whole steps are compared: "a/../b" is refused, "a..b" is accepted.
    if (step == "..") return false;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace skin
