// A sink that records what a stream hands it, for waiting on from a test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/video_stream.h"

namespace camera::test {

// Looks again and again (a bound against a hang, not a timing) until `done`
// holds: for conditions nothing signals.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class RecordingSink final : public FrameSink {
 public:
  struct Frame {
    std::vector<std::uint8_t> bytes;
    std::uint64_t sequence = 0;
  };

  void OnStreamState(const StreamState& state) override {
    std::lock_guard lock(m_mutex);
    m_states.push_back(state);
    m_changed.notify_all();
  }
  void OnFrame(const CapturedFrame& frame) override {
    std::unique_lock lock(m_mutex);
    m_frames.push_back({std::vector<std::uint8_t>(frame.data, frame.data + frame.bytes),
                        frame.sequence});
    m_changed.notify_all();
    // A slow window: the capture thread waits here while a test holds it.
    m_changed.wait(lock, [this] { return !m_holding; });
  }

  // Waits (a bound against a hang, not a timing) until `done` holds.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), done);
  }
  // Until a state of `kind` came (at any time).
  bool WaitForState(StreamState::Kind kind) {
    return WaitFor([&] {
      for (const StreamState& state : m_states) {
        if (state.kind == kind) return true;
      }
      return false;
    });
  }
  bool WaitForFrames(std::size_t count) {
    return WaitFor([&] { return m_frames.size() >= count; });
  }
  void Hold(bool holding) {
    std::lock_guard lock(m_mutex);
    m_holding = holding;
    m_changed.notify_all();
  }

  std::vector<StreamState> States() {
    std::lock_guard lock(m_mutex);
    return m_states;
  }
  std::vector<Frame> Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }
  StreamState LastState() {
    std::lock_guard lock(m_mutex);
    return m_states.empty() ? StreamState{} : m_states.back();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<StreamState> m_states;
  std::vector<Frame> m_frames;
  bool m_holding = false;
};

}  // namespace camera::test
