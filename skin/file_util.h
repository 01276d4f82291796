// Small file-system helpers of the toolkit: bounded reads and path joins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skin {

// The whole file, or false when it is missing, unreadable, not a regular
// file, or larger than `limit` bytes.
bool ReadFileLimited(const std::string& path, std::size_t limit, std::vector<char>* bytes);
bool FileExists(const std::string& path);
std::string JoinPath(std::string_view folder, std::string_view name);
std::string FolderOf(std::string_view path);
// Backslashes become '/', so Windows-style names from callers still work.
std::string NormalisePath(std::string path);
// A relative path without ".." steps, which cannot lead out of its folder.
bool IsContainedRelativePath(std::string_view path);

}  // namespace skin
