// The life of a stream's capture thread, shared by the real and the
// simulated streams: a stop that wakes the thread at once, a thread that
// ends on its own (its user never waits for it), and a next start that runs
// only once the previous thread has let go of the camera.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace camera {

class CaptureThread {
 public:
  // What one run of the thread shares with its starter.
  class Run {
   public:
    Run();
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }
    // Readable once a stop is asked for; -1 when it could not be made (the
    // run then sees the stop only between waits).
    int WakeDescriptor() const { return m_wake; }
    void RequestStop();

   private:
    std::atomic<bool> m_stop{false};
    int m_wake = -1;
  };

  CaptureThread() = default;
  // Asks the thread to stop and leaves it to end on its own.
  ~CaptureThread();
  CaptureThread(const CaptureThread&) = delete;
  CaptureThread& operator=(const CaptureThread&) = delete;

  // Runs `body` on a new thread, after the previous run's thread has ended.
  // False when a run is going.
  bool Start(std::function<void(Run&)> body);
  void Stop();
  bool Running() const { return m_run != nullptr; }
  // Waits until the last thread has ended: for tests and for an orderly end.
  void Join();

 private:
  std::shared_ptr<Run> m_run;
  std::thread m_thread;
};

}  // namespace camera
