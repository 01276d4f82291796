#include <gtest/gtest.h>

#include <cstring>

#include "app/single_instance.h"
#include "app/start_up.h"
#include "platform/fake/fake_platform.h"

namespace app {
namespace {

std::uint32_t FirstWord(platform::fake::FakePlatform& fake) {
  std::uint32_t word = 0;
  std::memcpy(&word, fake.sharedMemory.InstanceBlock(InstanceBlock::Bytes).data(), sizeof word);
  return word;
}

void SetFirstWord(platform::fake::FakePlatform& fake, std::uint32_t word) {
  std::memcpy(fake.sharedMemory.InstanceBlock(InstanceBlock::Bytes).data(), &word, sizeof word);
}

struct InstanceCase {
  const char* what;
  const char16_t* program;
  const char16_t* other;
  bool running;
};

TEST(IsAnotherInstanceRunning, ComparesBareFileNamesIgnoringCase) {
  const InstanceCase cases[] = {
      {"same name", u"/usr/bin/viveduza-property", u"viveduza-property", true},
      {"other letter case", u"/usr/bin/viveduza-property", u"VIVEDUZA-Property", true},
      {"same name, other folder", u"/opt/x/viveduza-property", u"viveduza-property", true},
      {"copy under another name", u"/usr/bin/viveduza-property", u"viveduza-copy", false},
      {"name is a prefix", u"/usr/bin/viveduza-property", u"viveduza-property2", false},
      {"only ourselves", u"/usr/bin/viveduza-property", nullptr, false},
      {"no program path", u"", u"viveduza-property", false},
  };
  for (const InstanceCase& c : cases) {
    platform::fake::FakePlatform fake;
    fake.process.SetModuleFileName(c.program);
    if (c.other != nullptr) fake.process.AddProcess(777, c.other);
    EXPECT_EQ(IsAnotherInstanceRunning(fake.Services()), c.running) << c.what;
  }
}

TEST(IsAnotherInstanceRunning, SkipsOurOwnProcessEvenWhenListedAgain) {
  platform::fake::FakePlatform fake;
  fake.process.AddProcess(fake.process.CurrentProcessId(), u"viveduza-property");
  EXPECT_FALSE(IsAnotherInstanceRunning(fake.Services()));
}

TEST(InstanceBlock, PublishesTheWindowInTheFirstWordForEveryCopy) {
  platform::fake::FakePlatform fake;
  InstanceBlock first = InstanceBlock::Open(fake.Services());
  ASSERT_TRUE(first.IsOpen());
  first.PublishMainWindow(0x00A00001);
  EXPECT_EQ(FirstWord(fake), 0x00A00001u);
  const InstanceBlock later = InstanceBlock::Open(fake.Services());
  EXPECT_EQ(later.MainWindow(), 0x00A00001u);
}

TEST(InstanceBlock, WithoutSharedMemoryReadsZeroAndPublishesNothing) {
  platform::fake::FakePlatform fake;
  fake.sharedMemory.SetInstanceBlockFails(true);
  InstanceBlock block = InstanceBlock::Open(fake.Services());
  EXPECT_FALSE(block.IsOpen());
  EXPECT_EQ(block.MainWindow(), 0u);
  block.PublishMainWindow(5);
}

class SecondCopy : public ::testing::Test {
 protected:
  SecondCopy() { fake.process.AddProcess(900, u"viveduza-property"); }

  platform::fake::FakePlatform fake;
  StartupOptions options;
};

TEST_F(SecondCopy, BringsTheFirstCopysWindowForwardAndExitsWithZero) {
  const platform::NativeWindow first = fake.window.AddForeignWindow({10, 10, 610, 410});
  SetFirstWord(fake, static_cast<std::uint32_t>(first));
  bool engineStarted = false;
  options.onEngineStarted = [&] { engineStarted = true; };

  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  ASSERT_EQ(fake.window.ForegroundRequests().size(), 1u);
  EXPECT_EQ(fake.window.ForegroundRequests()[0], first);
  EXPECT_FALSE(engineStarted) << "a second copy starts nothing";
  EXPECT_TRUE(fake.window.Windows().size() == 1) << "and makes no window";
  EXPECT_EQ(FirstWord(fake), first) << "the first copy's handle stays";
}

TEST_F(SecondCopy, BeforeTheFirstWindowExistsBringsNothingForward) {
  SetFirstWord(fake, 0);
  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  EXPECT_TRUE(fake.window.ForegroundRequests().empty());
  EXPECT_TRUE(fake.window.Windows().empty());
}

}  // namespace
}  // namespace app
