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
#include "tests/support/scratch_folder.h"

namespace skin::test {

using test_support::ScratchFolder;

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
