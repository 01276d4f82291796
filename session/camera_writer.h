// Camera calls off the owner's thread, in the order they were asked for. A
// slow camera (tens of milliseconds per call) would otherwise stall input
// while a slider is dragged; here a drag keeps at most one pending write per
// row, and the last position always reaches the camera.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "camera/capture_device.h"

namespace session {

// Where queued work runs: on a thread of its own, or at once on the thread
// that posts it (a caller that waits for every call anyway, such as the
// command line).
enum class Threading { OwnThread, Caller };

class CameraWriter {
 public:
  // Makes one row's write; called on the writer's thread only.
  using SetCall = std::function<camera::Status(int row, std::int32_t value, std::int32_t flags)>;
  // Makes one write of the camera's other control `id` (extra_controls.h).
  using ExtraSetCall = std::function<camera::Status(std::uint32_t id, std::int32_t value)>;

  explicit CameraWriter(SetCall set, Threading threading = Threading::OwnThread,
                        ExtraSetCall extraSet = {});
  // Makes every write still pending, then stops the thread.
  ~CameraWriter();
  CameraWriter(const CameraWriter&) = delete;
  CameraWriter& operator=(const CameraWriter&) = delete;

  // Queues a write of `row`. When the latest pending write of the same row
  // has the same flags, it takes the new value instead: the order of writes
  // per row and mode is kept, and only values nobody would see are dropped.
  void PostSet(int row, std::int32_t value, std::int32_t flags);
  // Whether a write may take the place of the pending one of the same
  // control: a value may, a button's press may not (each press counts).
  enum class Merge { Allowed, Never };
  // Queues a write of the camera's other control `id`, merged as a row's.
  void PostExtraSet(std::uint32_t id, std::int32_t value, Merge merge);
  // Queues work on the camera that runs after every write posted before it
  // and before every write posted after it (jobs may write too, so no
  // later write merges into one in front of a job). A job that reads hands
  // its result back to its owner itself.
  void PostJob(std::function<void()> job);

  // Waits until every posted write has been made, then gives the caller
  // the camera to itself for as long as it holds the lock: reads made
  // under it see every earlier write. Post nothing while holding it.
  std::unique_lock<std::mutex> Acquire();
  void Flush() { Acquire(); }

  struct Counters {
    std::uint64_t posted = 0;  // PostSet calls that queued or merged a write
    std::uint64_t merged = 0;  // of those, merged into a pending write
    std::uint64_t made = 0;    // writes made on the camera
  };
  Counters GetCounters();

 private:
  struct Task {
    int row = 0;
    std::uint32_t extra = 0;  // non-zero: a write of this other control, not of `row`
    std::int32_t value = 0;
    std::int32_t flags = 0;
    std::function<void()> job;  // set for jobs, which are never merged
  };

  void Enqueue(Task task, Merge merge);
  void Make(Task& task);
  void Execute(Task& task);
  void Run();

  SetCall m_set;
  ExtraSetCall m_extraSet;
  Threading m_threading;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Task> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  Counters m_counters;
  std::thread m_thread;
};

}  // namespace session
