// The writer's queue: which pending writes merge, and that a job keeps its
// place between the writes around it.
#include "session/camera_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <vector>

namespace session::test {
namespace {

using Write = std::array<std::int32_t, 3>;  // row, value, flags

class Recorder {
 public:
  CameraWriter::SetCall Call() {
    return [this](int row, std::int32_t value, std::int32_t flags) {
      std::lock_guard lock(m_mutex);
      m_writes.push_back({row, value, flags});
      return camera::StatusOk;
    };
  }
  std::vector<Write> Writes() {
    std::lock_guard lock(m_mutex);
    return m_writes;
  }

 private:
  std::mutex m_mutex;
  std::vector<Write> m_writes;
};

TEST(CameraWriter, OnlyTheLatestPendingWriteOfARowWithTheSameFlagsTakesANewValue) {
  Recorder camera;
  std::mutex holdMutex;
  std::unique_lock hold(holdMutex);
  CameraWriter writer(camera.Call());
  // The job keeps the thread busy until the writes below are queued.
  writer.PostJob([&] { std::lock_guard wait(holdMutex); });
  writer.PostSet(3, 1, 2);
  writer.PostSet(9, 2, 2);
  writer.PostSet(4, 3, 2);
  writer.PostSet(3, 4, 2);  // merges into the first: nothing of row 3 lies between
  writer.PostSet(4, 5, 1);  // other flags: stays behind the manual write of row 4
  writer.PostSet(4, 6, 2);  // behind the automatic one: queued anew
  hold.unlock();
  writer.Flush();
  EXPECT_EQ(camera.Writes(), (std::vector<Write>{{3, 4, 2}, {9, 2, 2}, {4, 3, 2}, {4, 5, 1}, {4, 6, 2}}));
  const CameraWriter::Counters counters = writer.GetCounters();
  EXPECT_EQ(counters.posted, 6u);
  EXPECT_EQ(counters.merged, 1u);
  EXPECT_EQ(counters.made, 5u);
}

TEST(CameraWriter, AWriteBehindAJobNeverMergesIntoOneInFrontOfIt) {
  Recorder camera;
  const CameraWriter::SetCall set = camera.Call();
  std::mutex holdMutex;
  std::unique_lock hold(holdMutex);
  CameraWriter writer(set);
  writer.PostJob([&] { std::lock_guard wait(holdMutex); });
  writer.PostSet(3, 1, 2);
  // A job that writes the same row, as the default command does.
  writer.PostJob([set] { set(3, 9, 1); });
  writer.PostSet(3, 4, 2);
  hold.unlock();
  writer.Flush();
  EXPECT_EQ(camera.Writes(), (std::vector<Write>{{3, 1, 2}, {3, 9, 1}, {3, 4, 2}}));
}

TEST(CameraWriter, OnTheCallersThreadEveryWriteIsMadeAtOnce) {
  Recorder camera;
  CameraWriter writer(camera.Call(), Threading::Caller);
  writer.PostSet(3, 1, 2);
  EXPECT_EQ(camera.Writes(), (std::vector<Write>{{3, 1, 2}}));
  bool ran = false;
  writer.PostJob([&] { ran = true; });
  EXPECT_TRUE(ran);
  writer.PostSet(3, 2, 2);
  EXPECT_EQ(camera.Writes().size(), 2u);
  EXPECT_EQ(writer.GetCounters().merged, 0u);
}

TEST(CameraWriter, AnOtherControlsValueMergesLikeARowsAndAButtonsPressesNever) {
  Recorder camera;
  std::mutex extraMutex;
  std::vector<Write> extras;  // id, value, 0
  std::mutex holdMutex;
  std::unique_lock hold(holdMutex);
  CameraWriter writer(camera.Call(), Threading::OwnThread, [&](std::uint32_t id, std::int32_t value) {
    std::lock_guard lock(extraMutex);
    extras.push_back({static_cast<std::int32_t>(id), value, 0});
    return camera::StatusOk;
  });
  writer.PostJob([&] { std::lock_guard wait(holdMutex); });
  writer.PostExtraSet(0x980918, 1, CameraWriter::Merge::Allowed);
  writer.PostSet(0x18, 7, 2);  // a row of the same number is another target
  writer.PostExtraSet(0x980918, 2, CameraWriter::Merge::Allowed);
  writer.PostExtraSet(0x98f900, 1, CameraWriter::Merge::Never);
  writer.PostExtraSet(0x98f900, 1, CameraWriter::Merge::Never);
  hold.unlock();
  writer.Flush();
  EXPECT_EQ(extras, (std::vector<Write>{{0x980918, 2, 0}, {0x98f900, 1, 0}, {0x98f900, 1, 0}}));
  EXPECT_EQ(camera.Writes(), (std::vector<Write>{{0x18, 7, 2}}));
  EXPECT_EQ(writer.GetCounters().merged, 1u);
}

}  // namespace
}  // namespace session::test
