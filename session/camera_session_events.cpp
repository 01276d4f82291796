// The session following the camera: changes other programs and the driver
// make reach the state the owner shows. An event goes from its own thread
// to the owner, which notes which camera it is of and the edits then; to the
// writer, behind every write asked for before it, which drops a value this
// session wrote again after the change; and back to the owner, which takes
// it unless the row was changed meanwhile.
#include <algorithm>
#include <chrono>
#include <utility>

#include "camera/control_event_watcher.h"
#include "session/camera_session.h"

namespace session {
namespace {

// The clock of the kernel's event times (CLOCK_MONOTONIC).
std::int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::size_t At(int row) { return static_cast<std::size_t>(row); }

// Events of a camera whose look the owner has not seen yet wait for it;
// the kernel keeps one per control, so a few hundred is far more than one
// camera sends meanwhile.
constexpr std::size_t kMaxEarlyEvents = 512;

}  // namespace

void CameraSession::FollowCamera(const CameraReading& reading) {
  if (!m_environment.followChanges || !m_environment.post) return;
  m_controlEvents = m_camera.FollowChanges(reading);
  if (!m_controlEvents) return;
  m_rowWrittenNs = {};
  m_mirrorWrittenNs = 0;
  m_controlWrittenNs.clear();
  m_allControlsWrittenNs = 0;
  // The watcher's thread only posts to the owner: it never waits for the
  // writer, which stops it.
  m_eventWatcher = camera::ControlEventWatcher::Start(
      m_controlEvents,
      [post = m_environment.post, self = m_weakSelf, generation = m_generation](
          const camera::ControlEvent& event) {
        post([self, event, generation] {
          if (const std::shared_ptr<CameraSession*> session = self.lock()) {
            (*session)->OnEventArrived(event, generation);
          }
        });
      },
      [post = m_environment.post, self = m_weakSelf] {
        // Unplugged: a look finds out now, also where nothing watches the devices.
        post([self] {
          if (const std::shared_ptr<CameraSession*> session = self.lock()) (*session)->RequestLook();
        });
      });
}

void CameraSession::StopFollowing() {
  m_eventWatcher.reset();
  m_controlEvents = nullptr;
}

void CameraSession::Stamp(int row) {
  if (row < 0 || row >= kRowCount) return;
  m_rowWrittenNs[At(row)] = MonotonicNs();
  m_cameraHas[At(row)].known = false;
}

void CameraSession::StampMirror() { m_mirrorWrittenNs = MonotonicNs(); }

void CameraSession::StampAll() {
  const std::int64_t now = MonotonicNs();
  m_rowWrittenNs.fill(now);
  for (CameraHas& has : m_cameraHas) has.known = false;
  m_mirrorWrittenNs = now;
  m_controlWrittenNs.clear();
  m_allControlsWrittenNs = now;
}

void CameraSession::StampControl(std::uint32_t controlId) {
  const std::int64_t now = MonotonicNs();
  for (auto& [id, written] : m_controlWrittenNs) {
    if (id == controlId) {
      written = now;
      return;
    }
  }
  m_controlWrittenNs.emplace_back(controlId, now);
}

void CameraSession::ShowWhatTheCameraHas(int row, std::int32_t value, std::int32_t mode,
                                         std::uint64_t generation) {
  // A camera taken since has been read afresh.
  if (generation < m_shownGeneration || row < 0 || row >= kRowCount) return;
  RowReading& shown = m_state.rows[At(row)];
  if (!shown.read || (shown.value == value && shown.mode == mode)) return;
  shown.value = value;
  shown.mode = mode;
  StateChange change;
  change.rows.set(At(row));
  Notify([&change](SessionListener& listener) { listener.OnStateChanged(change); });
}

void CameraSession::ShowGeneration(std::uint64_t generation) {
  if (generation != m_shownGeneration) {
    // The flags told of the camera shown before are not this one's.
    for (RowReading& row : m_state.rows) row.valueFlags = row.modeFlags = 0;
    m_state.mirror.flags = 0;
    m_shownGeneration = generation;
  }
  std::vector<std::pair<camera::ControlEvent, std::uint64_t>> early;
  early.swap(m_earlyEvents);
  for (const auto& [event, of] : early) {
    if (of == generation) OnEventArrived(event, of);
  }
}

void CameraSession::OnEventArrived(const camera::ControlEvent& event, std::uint64_t generation) {
  if (generation < m_shownGeneration) return;
  if (generation > m_shownGeneration) {
    if (m_earlyEvents.size() < kMaxEarlyEvents) m_earlyEvents.emplace_back(event, generation);
    return;
  }
  if (!m_hasCamera || m_disconnected) return;
  m_writer.PostJob([this, event, generation, asked = m_edits] {
    CheckEventOnWriter(event, generation, asked);
  });
}

void CameraSession::CheckEventOnWriter(const camera::ControlEvent& event, std::uint64_t generation,
                                       const EditCounts& asked) {
  if (generation != m_generation) return;
  // A write of this session's made after the change left the camera at
  // what was written, not at the event's value.
  std::int64_t written = 0;
  if (event.target == camera::ControlTarget::Mirror) {
    written = m_mirrorWrittenNs;
  } else if (event.target == camera::ControlTarget::Control) {
    written = m_allControlsWrittenNs;
    for (const auto& [id, at] : m_controlWrittenNs) {
      if (id == event.controlId) written = std::max(written, at);
    }
  } else if (const int row = BoundCamera::RowOf(event); row >= 0) {
    written = m_rowWrittenNs[At(row)];
    // Another program's change: the camera's value is the event's now.
    if (written == 0 || event.monotonicNs > written) m_cameraHas[At(row)].known = false;
  }
  const bool newest = written == 0 || event.monotonicNs > written;
  PostToOwner([event, generation, asked, newest](CameraSession& session) {
    session.ApplyEvent(event, generation, asked, newest);
  });
}

void CameraSession::ApplyEvent(const camera::ControlEvent& event, std::uint64_t generation,
                               const EditCounts& asked, bool newest) {
  if (generation != m_shownGeneration || !m_hasCamera || m_disconnected) return;
  ControlChange told;
  told.event = event;
  const bool valueChanged = (event.changes & camera::ControlChange_Value) != 0;
  const bool flagsChanged = (event.changes & camera::ControlChange_Flags) != 0;
  StateChange change;
  if (event.target == camera::ControlTarget::Mirror) {
    told.mirror = true;
    told.taken = newest && asked.mirror == m_edits.mirror;
    MirrorReading& mirror = m_state.mirror;
    if (flagsChanged) mirror.flags = event.flags;
    if (valueChanged && told.taken && mirror.supported) {
      mirror.on = event.value != 0;
      mirror.readable = true;
    }
    change.mirror = true;
  } else if (const int row = BoundCamera::RowOf(event); row >= 0) {
    told.row = row;
    told.taken = newest && asked.rows[At(row)] == m_edits.rows[At(row)];
    RowReading& shown = m_state.rows[At(row)];
    if (event.target == camera::ControlTarget::PropertyValue) {
      if (flagsChanged) shown.valueFlags = event.flags;
      if ((event.changes & camera::ControlChange_Range) != 0) {
        shown.range.minimum = event.minimum;
        shown.range.maximum = event.maximum;
        shown.range.step = event.step;
        shown.range.defaultValue = event.defaultValue;
      }
      if (valueChanged && told.taken && shown.ranged) {
        shown.value = static_cast<std::int32_t>(event.value);
        shown.read = true;
      }
    } else {
      if (flagsChanged) shown.modeFlags = event.flags;
      if (valueChanged && told.taken && shown.ranged) {
        shown.mode = static_cast<std::int32_t>(event.value);
      }
    }
    change.rows.set(At(row));
  } else if (camera::ExtraControlInfo* shown = m_state.FindExtra(event.controlId)) {
    const auto edits = [id = event.controlId](const EditCounts& counts) {
      const auto found = counts.extras.find(id);
      return found == counts.extras.end() ? 0U : found->second;
    };
    told.taken = newest && asked.allExtras == m_edits.allExtras && edits(asked) == edits(m_edits);
    if (flagsChanged) shown->inactive = (event.flags & camera::ControlFlag_Inactive) != 0;
    if (valueChanged && told.taken && shown->valueRead) {
      shown->value = static_cast<std::int32_t>(event.value);
    }
    change.extras = true;
  } else {
    told.taken = newest;
  }
  if (change.Any()) Notify([&](SessionListener& listener) { listener.OnStateChanged(change); });
  Notify([&](SessionListener& listener) { listener.OnControlChanged(told); });
}

}  // namespace session
