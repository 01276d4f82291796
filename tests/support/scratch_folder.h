// A temporary folder for one test, removed with everything in it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace test_support {

// Makes a uniquely named directory when constructed and deletes its whole tree when destroyed;
// copying is disabled because two owners would both delete the same directory.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp fills in the six X characters in place, so the pattern must be a writable string and
    // is the real path only after the call.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "viveduza-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string File(std::string_view relative) const { return (m_path / relative).string(); }

  // Writes the file, creating its folders; returns its path.
  std::string Write(std::string_view relative, std::string_view content) const {
    const std::filesystem::path path = m_path / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path.string();
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace test_support
