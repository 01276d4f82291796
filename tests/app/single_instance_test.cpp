/*
 * Checks that one copy of the program holds the shared instance block and that a later copy only
 * brings the first one's window forward. The block tests open InstanceBlock directly; the
 * SecondCopy tests hold it themselves and then call RunProgram as the later copy. Both read the
 * main window's handle from the first word of the fake's shared memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/single_instance.h"
#include "app/start_up.h"
#include "platform/fake/fake_platform.h"

namespace app {
namespace {

// Reads the raw bytes instead of asking an InstanceBlock, so a check does not open the block once
// more.
std::uint32_t FirstWord(platform::fake::FakePlatform& fake) {
  std::uint32_t word = 0;
  std::memcpy(&word, fake.sharedMemory.InstanceBlock(InstanceBlock::Bytes).data(), sizeof word);
  return word;
}

void SetFirstWord(platform::fake::FakePlatform& fake, std::uint32_t word) {
  std::memcpy(fake.sharedMemory.InstanceBlock(InstanceBlock::Bytes).data(), &word, sizeof word);
}

TEST(InstanceBlock, TheFirstToOpenItHoldsItUntilItIsClosed) {
  platform::fake::FakePlatform fake;
  // Held by pointer so that the test can close it midway, while `later` is still open.
  auto first = std::make_unique<InstanceBlock>(InstanceBlock::Open(fake.Services()));
  ASSERT_TRUE(first->IsOpen());
  EXPECT_FALSE(IsAnotherInstanceRunning(*first));
  first->PublishMainWindow(0x00A00001);
  EXPECT_EQ(FirstWord(fake), 0x00A00001u);

  InstanceBlock later = InstanceBlock::Open(fake.Services());
  EXPECT_TRUE(IsAnotherInstanceRunning(later));
  EXPECT_EQ(later.MainWindow(), 0x00A00001u);
  later.PublishMainWindow(0x00B00001);
  EXPECT_EQ(FirstWord(fake), 0x00A00001u) << "only the first copy publishes";

  first.reset();
  const InstanceBlock next = InstanceBlock::Open(fake.Services());
  EXPECT_FALSE(IsAnotherInstanceRunning(next)) << "the first copy ended";
  EXPECT_EQ(next.MainWindow(), 0u) << "and its window is not read back";
}

TEST(InstanceBlock, WithoutTheBlockTheCopyRunsAndPublishesNothing) {
  platform::fake::FakePlatform fake;
  fake.sharedMemory.SetInstanceBlockFails(true);
  // A block that cannot be opened counts as no other copy running, so the program still starts.
  InstanceBlock block = InstanceBlock::Open(fake.Services());
  EXPECT_FALSE(block.IsOpen());
  EXPECT_FALSE(IsAnotherInstanceRunning(block));
  EXPECT_EQ(block.MainWindow(), 0u);
  block.PublishMainWindow(5);
}

// The test plays the first copy: it holds the block, and publishes its
// window there when it has one.
class SecondCopy : public ::testing::Test {
 protected:
  SecondCopy() : first(InstanceBlock::Open(fake.Services())) {}

  // Declared before `first`, which is opened on its services and must be closed before it goes.
  platform::fake::FakePlatform fake;
  InstanceBlock first;
  StartupOptions options;
};

TEST_F(SecondCopy, BringsTheFirstCopysWindowForwardAndExitsWithZero) {
  const platform::NativeWindow window = fake.window.AddForeignWindow({10, 10, 610, 410});
  first.PublishMainWindow(window);
  bool engineStarted = false;
  options.onEngineStarted = [&] { engineStarted = true; };

  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  ASSERT_EQ(fake.window.ForegroundRequests().size(), 1u);
  EXPECT_EQ(fake.window.ForegroundRequests()[0], window);
  EXPECT_FALSE(engineStarted) << "a second copy starts nothing";
  // The one window counted is the foreign window added above.
  EXPECT_TRUE(fake.window.Windows().size() == 1) << "and makes no window";
  EXPECT_EQ(FirstWord(fake), window) << "the first copy's handle stays";
}

TEST_F(SecondCopy, BeforeTheFirstWindowExistsBringsNothingForward) {
  // The block is held but carries no handle, as between the start of the first copy and its main
  // window.
  SetFirstWord(fake, 0);
  EXPECT_EQ(RunProgram(fake.Services(), options), 0);
  EXPECT_TRUE(fake.window.ForegroundRequests().empty());
  EXPECT_TRUE(fake.window.Windows().empty());
}

}  // namespace
}  // namespace app
