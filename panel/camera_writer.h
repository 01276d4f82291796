// Camera writes off the UI thread. A slow camera (tens of milliseconds per
// write) would otherwise stall input while a slider is dragged; here a drag
// keeps at most one pending write per property, and the last position
// always reaches the camera.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "camera/capture_device.h"

namespace panel {

class CameraWriter {
 public:
  CameraWriter() = default;
  // Makes every write still pending, then stops the thread.
  ~CameraWriter();
  CameraWriter(const CameraWriter&) = delete;
  CameraWriter& operator=(const CameraWriter&) = delete;

  // Queues Set(property, value, flags) on `target`. When the latest pending
  // write of the same property has the same flags, it takes the new value
  // instead: the order of writes per property and mode is kept, and only
  // values nobody would see are dropped. A null target is ignored.
  void PostSet(camera::RefPtr<camera::IPropertyControl> target, std::int32_t property,
               std::int32_t value, std::int32_t flags);
  // Queues work on the camera that runs after every write posted before it
  // and before every write posted after it (jobs may write too, so no
  // later write merges into one in front of a job). A job that reads hands
  // its result back to the UI thread itself.
  void PostJob(std::function<void()> job);

  // Waits until every posted write has been made, then gives the caller
  // the camera to itself for as long as it holds the lock: reads made
  // under it see every earlier write. Post nothing while holding it.
  std::unique_lock<std::mutex> Acquire();
  void Flush() { Acquire(); }

  struct Counters {
    std::uint64_t posted = 0;  // PostSet calls that queued or merged a write
    std::uint64_t merged = 0;  // of those, merged into a pending write
    std::uint64_t made = 0;    // Set calls made on the camera
  };
  Counters GetCounters();

 private:
  struct Task {
    camera::RefPtr<camera::IPropertyControl> target;
    std::int32_t property = 0;
    std::int32_t value = 0;
    std::int32_t flags = 0;
    std::function<void()> job;  // set for jobs, which are never merged
  };

  enum class Merge { Allowed, Never };
  void Enqueue(Task task, Merge merge);
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Task> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  Counters m_counters;
  std::thread m_thread;
};

}  // namespace panel
