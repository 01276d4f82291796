// The fakes' behaviour that tests elsewhere rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/text.h"
#include "tests/support/scratch_folder.h"

namespace platform::fake {
namespace {

TEST(FakeMonitorService, VirtualScreenIsTheBoundingBox) {
  FakeMonitorService monitors;
  // A second monitor left of the primary: the virtual screen starts at -1280.
  const MonitorHandle primary = monitors.AddMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true);
  const MonitorHandle left = monitors.AddMonitor({-1280, 56, 0, 1080}, {-1280, 56, 0, 1080}, false);
  EXPECT_EQ(monitors.MonitorCount(), 2);
  // The last two numbers are a width and a height: 1280 + 1920 = 3200, where a right edge would be
  // 1920.
  EXPECT_EQ(monitors.VirtualScreenMetrics(), (Rect{-1280, 0, 3200, 1080}));
  EXPECT_EQ(monitors.MonitorFromPoint({-1, 500}), left);
  // The left monitor begins at y = 56, so this point is above it and on no monitor.
  EXPECT_EQ(monitors.MonitorFromPoint({-1, 10}), 0u);  // no nearest fallback
  EXPECT_EQ(monitors.MonitorFromPoint({0, 0}), primary);
  EXPECT_EQ(monitors.PrimaryWorkArea(), (Rect{0, 0, 1920, 1040}));

  monitors.SetInfoUnreadable(left);
  MonitorInfoRecord info;
  EXPECT_FALSE(monitors.GetMonitorInfo(left, &info));
  EXPECT_TRUE(monitors.GetMonitorInfo(primary, &info));
  EXPECT_TRUE(info.primary);

  monitors.ClearMonitors();
  monitors.SetPrimaryScreenSize({1024, 768});
  EXPECT_EQ(monitors.MonitorCount(), 0);
  EXPECT_EQ(monitors.PrimaryScreenSize(), (Size{1024, 768}));
  // With no monitors left, the work area is the whole primary screen size.
  EXPECT_EQ(monitors.PrimaryWorkArea(), (Rect{0, 0, 1024, 768}));
}

TEST(FakeCursorService, AConfinedPointerStaysInside) {
  FakeCursorService cursor;
  cursor.MoveTo({500, 500});
  const Rect work{0, 0, 400, 300};
  ASSERT_TRUE(cursor.ClipCursor(&work));
  Point p;
  cursor.GetCursorPos(&p);
  // The right and bottom edges lie outside the clip, so 500, 500 lands on 399, 299.
  EXPECT_EQ(p, (Point{399, 299}));  // pulled inside at once
  cursor.MoveTo({-20, 100});
  cursor.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{0, 100}));
  cursor.ClipCursor(nullptr);
  cursor.MoveTo({1000, -5});
  cursor.GetCursorPos(&p);
  EXPECT_EQ(p, (Point{1000, -5}));
  // Lifting the clip with a null pointer is recorded as well, so the history has two entries.
  EXPECT_EQ(cursor.ClipHistory().size(), 2u);
  EXPECT_FALSE(cursor.Clip());
}

TEST(FakeSharedMemoryService, TwoFakeProcessesShareOneBlockThatTheFirstHolds) {
  FakePlatform first;
  FakePlatform second;
  // Each FakePlatform stands for one process. Sharing the store is what lets the second see the
  // first one's block; it must be done before the second opens its own.
  second.sharedMemory.UseInstanceBlockStore(first.sharedMemory.InstanceBlockStore());
  auto a = first.sharedMemory.OpenInstanceBlock(260);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->HeldByAnotherCopy());
  const std::uint32_t window = 0x1234;
  std::memcpy(a->Data(), &window, 4);
  auto b = second.sharedMemory.OpenInstanceBlock(260);
  EXPECT_TRUE(b->HeldByAnotherCopy());
  std::uint32_t seen = 0;
  std::memcpy(&seen, b->Data(), 4);
  EXPECT_EQ(seen, window);
  // Only the first holder lets go here, and b stays open. Even so, c is not told of another copy,
  // and it reads zeros instead of the window number written before.
  a.reset();
  auto c = second.sharedMemory.OpenInstanceBlock(260);
  EXPECT_FALSE(c->HeldByAnotherCopy());
  std::memcpy(&seen, c->Data(), 4);
  EXPECT_EQ(seen, 0u);
}

TEST(FakeSharedMemoryService, MappingsShorterThanAsked) {
  FakeSharedMemoryService memory;
  memory.SetMapping(u"Global\\Record", std::vector<std::uint8_t>(20, 1));
  auto mapping = memory.OpenMapping(u"Global\\Record");
  ASSERT_TRUE(mapping);
  std::size_t mapped = 0;
  // Asking for 2048 bytes of a 20-byte mapping succeeds, and the caller learns the real length
  // only from the second argument. Code that reads a record must check it.
  EXPECT_NE(mapping->Map(2048, &mapped), nullptr);
  EXPECT_EQ(mapped, 20u);
  EXPECT_FALSE(memory.OpenMapping(u"Global\\Other"));
  // The failure is in Map alone: OpenMapping still returns an object, so a caller has two separate
  // failures to handle.
  memory.SetMapFails(true);
  EXPECT_EQ(memory.OpenMapping(u"Global\\Record")->Map(2048, &mapped), nullptr);
  // The name that was not found counts too: Record, Other and Record again make three.
  EXPECT_EQ(memory.OpenedMappings().size(), 3u);
}

TEST(FakeFolderService, CreatesLikeTheFileSystem) {
  FakeFolderService folders;
  folders.SetAppDataFolder(u"/home/u/.config");
  // Setting the settings folder makes its parent folders exist as well.
  EXPECT_TRUE(folders.PathExists(u"/home/u"));
  EXPECT_FALSE(folders.CreateFolder(u"/home/u/.config/A/B"));  // parent missing
  EXPECT_TRUE(folders.CreateFolder(u"/home/u/.config/A"));
  EXPECT_FALSE(folders.CreateFolder(u"/home/u/.config/A"));
  // The parent exists by now, so only the forced failure can explain the refusal below.
  folders.FailCreating(u"/home/u/.config/A/B");
  EXPECT_FALSE(folders.CreateFolder(u"/home/u/.config/A/B"));
  // Only folders really created are listed, not the three refused attempts.
  EXPECT_EQ(folders.CreatedFolders(), (std::vector<std::u16string>{u"/home/u/.config/A"}));

  test_support::ScratchFolder temp;
  FakeFolderService disk;
  // From here the same calls act on the real file system, hence the scratch folder.
  disk.SetDiskBacked(true);
  const std::u16string real = Utf8ToUtf16(temp.File("made"));
  EXPECT_TRUE(disk.CreateFolder(real));
  EXPECT_TRUE(std::filesystem::is_directory(temp.File("made")));
  EXPECT_TRUE(disk.PathExists(real));
}

// A session makes the product folder, writes debug lines and sleeps on its
// file and writer threads while its owner's thread uses the same services,
// as the real ones allow.
TEST(FakeServices, TakeCallsFromSeveralThreadsAtOnce) {
  FakeFolderService folders;
  FakeDebugOutput debug;
  FakeClock clock;
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&folders, &debug, &clock, t] {
      for (int i = 0; i < kEach; ++i) {
        // t * kEach + i gives each call its own number from 0 to 1999. No path is made twice, so
        // every creation must succeed, and a lower count at the end means that a call was lost.
        const std::u16string path = u"/home/user/.config/" + Utf8ToUtf16(std::to_string(t * kEach + i));
        folders.CreateFolder(path);
        folders.PathExists(path);
        debug.Write(path);
        clock.Sleep(1);
      }
    });
  }
  // All threads must have ended before the lists are read, or the counts could be taken too early.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(folders.CreatedFolders().size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(debug.Lines().size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(clock.Sleeps().size(), static_cast<std::size_t>(kThreads * kEach));
  // Each of the 2000 sleeps moves the shared clock on by 1 ms, so a lost update would show as a
  // smaller time.
  EXPECT_EQ(clock.NowMilliseconds(), static_cast<std::uint64_t>(kThreads * kEach));
}

TEST(FakeSettingsFileService, ReadsTextWithTheRealRules) {
  FakeSettingsFileService settings;
  settings.SetFile(u"CovVIveduza.set", "[language]\n  setbyconnect = 1 ; yes\n");
  // Section and key are found whatever their case, spaces around the equals sign are ignored, and
  // the text after the semicolon is not part of the value.
  EXPECT_EQ(settings.GetProfileInt(u"Language", u"SetByConnect", 0, u"CovVIveduza.set"), 1);
  // An unknown file gives the caller's default, 0 here, but the read is still recorded.
  EXPECT_EQ(settings.GetProfileInt(u"Language", u"SetByConnect", 0, u"CovVIveduza.ini"), 0);
  ASSERT_EQ(settings.Reads().size(), 2u);
  EXPECT_EQ(settings.Reads()[1].fileName, u"CovVIveduza.ini");
}

}  // namespace
}  // namespace platform::fake
