#include "camera/frame_mailbox.h"

#include <utility>

namespace camera {

FrameMailbox::FrameMailbox(std::function<void()> notify) : m_notify(std::move(notify)) {}

void FrameMailbox::OnStreamState(const StreamState& state) {
  StreamState shown = state;
  if (state.kind == StreamState::Kind::Streaming) {
    m_converter = MakeFrameConverter(state.format);
    // The stream agrees only on formats that can be shown; a size out of
    // bounds still has no converter.
    if (m_converter == nullptr) shown.kind = StreamState::Kind::Unsupported;
  } else {
    m_converter.reset();
  }
  std::lock_guard lock(m_mutex);
  m_state = std::move(shown);
  m_stateChanged = true;
  if (!m_closed && !m_notified && m_notify) {
    m_notified = true;
    m_notify();
  }
}

void FrameMailbox::PrepareTarget() {
  if (m_target != nullptr) return;
  {
    std::lock_guard lock(m_mutex);
    // Reused only when the interface thread holds it no more (its count
    // cannot grow again: only the mailbox has it).
    if (m_recycle != nullptr && m_recycle.use_count() == 1) m_target = std::move(m_recycle);
  }
  if (m_target == nullptr) m_target = std::make_shared<platform::Image>();
}

void FrameMailbox::OnFrame(const CapturedFrame& frame) {
  {
    std::lock_guard lock(m_mutex);
    ++m_counters.received;
  }
  if (m_converter == nullptr) return;
  PrepareTarget();
  const bool converted = m_converter->Convert(frame, *m_target);
  std::lock_guard lock(m_mutex);
  if (!converted) {
    // The half-written picture stays the target: never shown.
    ++m_counters.damaged;
    return;
  }
  ++m_counters.converted;
  if (m_ready != nullptr) ++m_counters.dropped;
  // The replaced picture, if any, is written over next.
  std::swap(m_target, m_ready);
  if (!m_closed && !m_notified && m_notify) {
    m_notified = true;
    m_notify();
  }
}

void FrameMailbox::Acknowledge() {
  std::lock_guard lock(m_mutex);
  m_notified = false;
}

bool FrameMailbox::TakeFrame(std::shared_ptr<const platform::Image>& shown) {
  std::lock_guard lock(m_mutex);
  if (m_ready == nullptr) return false;
  ++m_counters.taken;
  // Every picture here was made by the mailbox as a changeable one.
  std::shared_ptr<platform::Image> previous = std::const_pointer_cast<platform::Image>(shown);
  shown = std::move(m_ready);
  m_ready = nullptr;
  if (previous != nullptr) m_recycle = std::move(previous);
  return true;
}

std::optional<StreamState> FrameMailbox::TakeState() {
  std::lock_guard lock(m_mutex);
  if (!m_stateChanged) return std::nullopt;
  m_stateChanged = false;
  return m_state;
}

void FrameMailbox::Close() {
  std::lock_guard lock(m_mutex);
  m_closed = true;
}

FrameMailbox::Counters FrameMailbox::GetCounters() const {
  std::lock_guard lock(m_mutex);
  return m_counters;
}

}  // namespace camera
