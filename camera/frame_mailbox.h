// The hand-over of a stream's pictures from its capture thread to the
// interface thread: each frame is converted on the capture thread into a
// picture of its own, and only the newest waits; one that is not taken
// before the next is ready is dropped, never queued.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "camera/frame_converter.h"
#include "camera/video_stream.h"
#include "platform/window.h"

namespace camera {

class FrameMailbox final : public FrameSink {
 public:
  struct Counters {
    std::uint64_t received = 0;   // frames the stream handed over
    std::uint64_t converted = 0;  // of those, turned into pictures
    std::uint64_t damaged = 0;    // refused by the converter (truncated, corrupt)
    std::uint64_t dropped = 0;    // converted, then replaced before they were taken
    std::uint64_t taken = 0;      // taken by the interface thread

    Counters& operator+=(const Counters& other) {
      received += other.received;
      converted += other.converted;
      damaged += other.damaged;
      dropped += other.dropped;
      taken += other.taken;
      return *this;
    }
  };

  // `notify` runs on the capture thread, with the mailbox locked, when a
  // frame or a state is waiting and no notice is outstanding; it must only
  // post a message.
  explicit FrameMailbox(std::function<void()> notify);

  // ---- Capture thread ----
  void OnStreamState(const StreamState& state) override;
  void OnFrame(const CapturedFrame& frame) override;

  // ---- Interface thread ----
  // Takes the outstanding notice: the next frame or state notifies again.
  void Acknowledge();
  // The newest picture replaces `shown` when one came since the last call;
  // the one shown until then is taken back for reuse once nothing else
  // holds it.
  bool TakeFrame(std::shared_ptr<const platform::Image>& shown);
  // The last state, when it changed since the last call.
  std::optional<StreamState> TakeState();
  // No notice runs after this returns.
  void Close();

  Counters GetCounters() const;

 private:
  // The picture the capture thread converts into.
  void PrepareTarget();

  std::function<void()> m_notify;
  mutable std::mutex m_mutex;
  bool m_closed = false;
  bool m_notified = false;
  std::shared_ptr<platform::Image> m_ready;    // the newest picture, not yet taken
  std::shared_ptr<platform::Image> m_recycle;  // given back by the interface thread
  std::optional<StreamState> m_state;
  bool m_stateChanged = false;
  Counters m_counters;

  // Capture thread only.
  std::shared_ptr<platform::Image> m_target;
  std::unique_ptr<FrameConverter> m_converter;
};

}  // namespace camera
