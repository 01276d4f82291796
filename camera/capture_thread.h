// The life of a stream's capture thread, shared by the real and the
// simulated streams: a stop that wakes the thread at once, a thread that
// ends on its own (its user never waits for it), and a next start that runs
// only once the previous thread has let go of the camera.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "camera/ref_ptr.h"
#include "camera/video_stream.h"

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

// A stream whose frames one run of `RunOf` makes on its capture thread from
// the shared `Source`: RunOf(source, sink, canShow, run).Main().
template <typename Source, typename RunOf>
class CaptureStream final : public RefCounted<IVideoStream> {
 public:
  explicit CaptureStream(std::shared_ptr<Source> source) : m_source(std::move(source)) {}

  Status Start(std::shared_ptr<FrameSink> sink, PixelFormatFilter canShow) override {
    if (sink == nullptr || canShow == nullptr) return StatusInvalidArgument;
    const bool started =
        m_thread.Start([source = m_source, sink = std::move(sink), canShow](CaptureThread::Run& run) {
          RunOf stream(source, sink, canShow, run);
          stream.Main();
        });
    return started ? StatusOk : StatusFalse;
  }

  void Stop() override { m_thread.Stop(); }
  void Join() { m_thread.Join(); }

 private:
  std::shared_ptr<Source> m_source;
  CaptureThread m_thread;
};

}  // namespace camera
