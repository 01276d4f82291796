// Shared set-up of the toolkit tests: the engine on the fake platform and a
// scratch folder for skin files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "skin/toolkit.h"

namespace skin::test {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skin-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::string File(std::string_view relative) const { return (m_path / relative).string(); }

  // Writes the file, creating its folders.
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

// The toolkit started on a fake platform; shut down after each test.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Tsi0InitCore());
    ASSERT_TRUE(Tsi0InitEngine(fake.Services()));
  }
  void TearDown() override {
    Tsi0UninitEngine();
    Tsi0UninitCore();
  }

  platform::fake::FakePlatform fake;
};

inline std::u16string U16(std::string_view text) { return platform::Utf8ToUtf16(text); }

inline std::u16string ReadText(Object* control) {
  const int length = GetText(control, 0, nullptr);
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  GetText(control, length + 1, text.data());
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace skin::test
