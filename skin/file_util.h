// Small file-system helpers of the toolkit: path joins and checks.
#pragma once

#include <string>
#include <string_view>

namespace skin {

bool FileExists(const std::string& path);
std::string JoinPath(std::string_view folder, std::string_view name);
std::string FolderOf(std::string_view path);
// Backslashes become '/', so Windows-style names from callers still work.
std::string NormalisePath(std::string path);
// A relative path without ".." steps, which cannot lead out of its folder.
bool IsContainedRelativePath(std::string_view path);

}  // namespace skin
