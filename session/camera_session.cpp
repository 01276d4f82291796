/*
 * Keeps the owner's picture of one camera and its profiles, and carries changes to the device
 * through m_writer and to the profile store through m_files. A setter changes m_state at once,
 * raises a count in m_edits and queues the write; results come back through PostToOwner. A reading
 * carries the counts copied when it was asked for, and a row whose count has moved since keeps
 * what it shows. m_camera, m_cameraId, m_cameraGone, m_cameraHas and m_generation are the writer's
 * side; m_state, m_deviceId, m_disconnected and the lists are the owner's. Start or Open takes the
 * first camera, and Stop ends the watching before it flushes the last writes.
 */
#include "session/camera_session.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "camera/camera_backend.h"
#include "camera/control_event_watcher.h"
#include "camera/device_selection.h"
#include "camera/device_watcher.h"
#include "platform/text.h"
#include "profiles/chosen_camera_file.h"

namespace session {
namespace {

using camera::VideoProcAmp_Flags_Auto;
using camera::VideoProcAmp_Flags_Manual;

bool ValidRow(int row) { return row >= 0 && row < kRowCount; }

// Has no check of its own: -1 would become the largest size_t. A row that comes from a caller has
// to pass ValidRow first.
std::size_t At(int row) { return static_cast<std::size_t>(row); }

}  // namespace

// One write that answered StatusDeviceGone is enough; an empty list of failures gives false.
// ApplyListedProfile asks this before it remembers a profile.
bool ApplyOutcome::CameraGone() const {
  return std::any_of(failures.begin(), failures.end(), [](const WriteFailure& failure) {
    return failure.status == camera::StatusDeviceGone;
  });
}

// The initialisers of m_files and m_writer read m_environment, so it has to be declared before
// both. The two lambdas do the queued row writes and extra-control writes, and they use the
// session through a plain `this`.
CameraSession::CameraSession(SessionEnvironment environment)
    : m_environment(std::move(environment)),
      m_files(m_environment.threading),
      m_writer(
          [this](int row, std::int32_t value, std::int32_t flags) {
            // Copied before the write, because a camera that is gone has to be shown at its last
            // known state. With 100 known and a write of 120 that answers StatusDeviceGone,
            // m_cameraHas stays at 100 and the owner, already showing 120, is sent 100. A row
            // never known has nothing to go back to, so nothing is posted.
            const CameraHas before = m_cameraHas[At(row)];
            const camera::Status status = m_camera.Set(row, value, flags);
            Stamp(row);
            // A write the camera did not take left it as it was.
            m_cameraHas[At(row)] = status == camera::StatusOk ? CameraHas{true, value, flags} : before;
            if ((status == camera::StatusDeviceGone || !m_camera.IsOpen()) && before.known) {
              // The owner shows this value already; the camera, gone, never got it.
              PostToOwner([row, before, generation = m_generation](CameraSession& session) {
                session.ShowWhatTheCameraHas(row, before.value, before.mode, generation);
              });
            }
            return status;
          },
          m_environment.threading,
          [this](std::uint32_t id, std::int32_t value) {
            const camera::Status status = m_camera.SetExtra(id, value);
            StampControl(id);
            return status;
          }) {}

// Stop comes first because its flush can still post results. Once m_self is reset, lock() in a
// task still queued gives null and the task ends without touching the session.
CameraSession::~CameraSession() {
  Stop();
  // Results still on their way find no session.
  m_self.reset();
}

// Null and a listener already present are ignored, so a listener added twice is told once. The
// pointer is not owned: a listener must be removed before it is destroyed.
void CameraSession::AddListener(SessionListener* listener) {
  if (listener != nullptr && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
    m_listeners.push_back(listener);
  }
}

void CameraSession::RemoveListener(SessionListener* listener) { std::erase(m_listeners, listener); }

// Walks a copy, since adding or removing a listener would invalidate iterators into m_listeners,
// and looks in the live list before each call. A listener removed by an earlier one is skipped;
// one added meanwhile is first told of the next event.
void CameraSession::Notify(const std::function<void(SessionListener&)>& tell) {
  // A listener may remove itself while it is told.
  const std::vector<SessionListener*> listeners = m_listeners;
  for (SessionListener* listener : listeners) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) tell(*listener);
  }
}

// With `post` the task runs when the owner's queue gets to it; without it the task runs here, on
// the calling thread. The locked pointer keeps the small holder alive and not the session, so
// posted tasks must run on the thread that destroys the session.
void CameraSession::PostToOwner(std::function<void(CameraSession&)> task) {
  std::function<void()> run = [self = m_weakSelf, task = std::move(task)] {
    if (const std::shared_ptr<CameraSession*> session = self.lock()) task(**session);
  };
  if (m_environment.post) {
    m_environment.post(std::move(run));
  } else {
    run();
  }
}

// Leaves the look as it was when the rule yields no filter. Take replaces m_camera, so the caller
// must hold the writer or be on its thread.
void CameraSession::TakeSelected(Look& look) {
  camera::RefPtr<camera::IBaseFilter> filter;
  char16_t deviceId[camera::kDeviceIdCapacity] = {};
  camera::SelectCaptureDevice(*m_environment.backend, m_environment.services, filter, deviceId,
                              camera::kDeviceIdCapacity, profiles::ReadChosenCamera(m_environment.services));
  if (filter) Take(filter, platform::BufferText(deviceId, camera::kDeviceIdCapacity), look);
}

// Returns whether a camera was taken. False with a backend present is no final answer: when
// devices are watched, LookAtDevices takes a camera plugged in later. m_started keeps a second
// call from starting the backend again.
bool CameraSession::Start() {
  if (m_environment.backend == nullptr) return false;
  if (!m_started) {
    m_environment.backend->Start();
    m_started = true;
  }
  // Watching starts before the first look at the devices, so that a camera
  // plugged in meanwhile is not missed.
  if (m_environment.watchDevices) StartWatching();
  if (m_environment.followProfileFile) FollowProfileFile();

  Look look;
  {
    // Holding the writer keeps a look already queued by the watcher away from m_camera while this
    // thread fills it. The lock ends with the block, before the owner's state changes and
    // listeners are called.
    const auto lock = m_writer.Acquire();
    TakeSelected(look);
    look.present = Choices(ListCameras(*m_environment.backend));
  }
  // Comes before SetCameras, which finds the shown camera's label by comparing the list with
  // m_deviceId.
  if (look.taken) ShowFirstTaken(look);
  SetCameras(look.present);
  return look.taken;
}

// Takes exactly the given entry, with no selection rule, no watching and no list of choices, which
// is why the label is copied from the entry. When the bind fails it returns before Take, so a
// camera held until then stays in use.
bool CameraSession::Open(const CameraEntry& entry) {
  if (m_environment.backend == nullptr || !entry.moniker) return false;
  if (!m_started) {
    m_environment.backend->Start();
    m_started = true;
  }
  Look look;
  {
    const auto lock = m_writer.Acquire();
    camera::RefPtr<camera::IBaseFilter> filter;
    if (camera::Failed(entry.moniker->BindToObject(filter)) || !filter) return false;
    Take(filter, entry.deviceId, look);
  }
  m_shownLabel = entry.name;
  ShowFirstTaken(look);
  return true;
}

// Copies the look straight into the owner's state instead of going through OnLook: no Shown event
// is sent and no edit counts are compared. The profiles arrive later, through m_files.
void CameraSession::ShowFirstTaken(const Look& look) {
  m_hasCamera = true;
  m_deviceId = look.deviceId;
  m_interfaces = look.interfaces;
  m_shownFilter = look.filter;
  m_state = look.reading;
  ShowGeneration(look.generation);
  m_follows = look.follows;
  ListProfilesForShown();
}

// The watchers go first, so that no new look is queued behind the flush; the control events end
// while the writer is held; the backend stops last, since the flushed writes still need it. A
// second call finds m_started false and leaves the backend alone.
void CameraSession::Stop() {
  m_watcher.reset();
  m_profileWatch.reset();
  {
    const auto lock = m_writer.Acquire();
    StopFollowing();
  }
  // The last slider position must reach the camera before it stops.
  m_writer.Flush();
  if (m_started && m_environment.backend != nullptr) {
    m_environment.backend->Stop();
    m_started = false;
  }
}

// Runs where the camera is free to use: the writer's thread, or the
// owner's while it holds the writer.
void CameraSession::Take(const camera::RefPtr<camera::IBaseFilter>& filter,
                         std::u16string_view deviceId, Look& look) {
  // The old camera's events end before m_camera is replaced, so that none of them is taken for the
  // new camera's.
  StopFollowing();
  m_camera = BoundCamera(filter);
  m_camera.LogWrites(m_environment.writeLog, deviceId);
  m_cameraId = std::u16string(deviceId);
  m_cameraGone = false;
  // Raised for each camera taken, and in LookAtDevices for each one lost. If it stood at 4, an
  // unplug makes it 5 and taking the camera again 6, so work stamped with 4 can be told from work
  // on the device now held.
  ++m_generation;
  // The wait comes before the first reading and holds up the thread that runs Take, which in Start
  // and Open is the owner's. Zero milliseconds or no clock skips it.
  if (m_environment.settleMilliseconds != 0 && m_environment.services.clock != nullptr) {
    m_environment.services.clock->Sleep(m_environment.settleMilliseconds);
  }
  look.taken = true;
  look.deviceId = m_cameraId;
  look.filter = filter;
  // The last member, pins, is false for now: it is known only after Read and is filled in below
  // from the mirror's reading.
  look.interfaces = {m_camera.HasVideoProcAmp(), m_camera.HasCameraControl(), false};
  look.reading = m_camera.Read();
  // Gives the write callback a state to fall back on from the first write. A row whose value could
  // not be read is stored as not known.
  for (int row = 0; row < kRowCount; ++row) {
    const RowReading& read = look.reading.rows[At(row)];
    m_cameraHas[At(row)] = {read.read, read.value, read.mode};
  }
  look.interfaces.pins = look.reading.mirror.pinsRead;
  look.generation = m_generation;
  FollowCamera(look.reading);
  // The event source belongs to the writer's side, so the owner is told through the look whether
  // there is one.
  look.follows = m_controlEvents != nullptr;
}

// Gives what a user may choose from. The final `true` marks the choice as present; SetCameras adds
// one with `false` for a camera that is away.
std::vector<CameraChoice> CameraSession::Choices(const std::vector<CameraEntry>& cameras) {
  std::vector<CameraChoice> choices;
  for (const CameraEntry& entry : cameras) {
    // Without a DeviceId a camera could not be found again.
    if (entry.isCaptureDriver || entry.deviceId.empty()) continue;
    choices.push_back({entry.deviceId, entry.name, entry.isVirtual, true});
  }
  return choices;
}

void CameraSession::SetCameras(const std::vector<CameraChoice>& present) {
  m_cameras = present;
  bool shownListed = false;
  for (const CameraChoice& choice : m_cameras) {
    // The empty check keeps a session that has shown no camera yet from matching anything. A match
    // also takes over the label, so a camera that later goes away is listed under its last name.
    if (!m_deviceId.empty() && platform::EqualsNoCase(choice.deviceId, m_deviceId)) {
      shownListed = true;
      m_shownLabel = choice.label;
    }
  }
  // The camera shown keeps its place among the choices while it is away.
  if (!m_deviceId.empty() && !shownListed && m_disconnected) {
    // With A and B listed and B shown, unplugging B gives A from the device list and then B again
    // here, marked as not present.
    m_cameras.push_back({m_deviceId, m_shownLabel, false, false});
  }
  Notify([](SessionListener& listener) { listener.OnCamerasChanged(); });
}

void CameraSession::ForgetPendingReadings() {
  // A reading still on its way is of the camera that went, or of the one
  // shown before: counted as changed, every row drops it when it arrives.
  for (std::uint32_t& count : m_edits.rows) ++count;
  ++m_edits.mirror;
  // Covers the single controls' counts too, since ApplyExtrasReading compares this one first.
  // Callers that want their own next reading shown copy m_edits after this function, as
  // ChooseCamera and ApplyOnCamera do.
  ++m_edits.allExtras;
}

// Merges a reading row by row. If a row's count was 2 when the reading was asked for and is 3 now,
// the row keeps what it shows; at 2 and 2 it takes the reading. Listeners are told once, with all
// that changed, and not at all when nothing was taken.
void CameraSession::ApplyReading(const CameraReading& reading, const EditCounts& asked) {
  // The rows keep what they showed until the look at the devices tells the
  // camera went.
  if (reading.gone) return;
  StateChange change;
  for (int row = 0; row < kRowCount; ++row) {
    // A reading made before a change reached the camera is not shown over it.
    if (asked.rows[At(row)] != m_edits.rows[At(row)]) continue;
    RowReading& shown = m_state.rows[At(row)];
    // The flags come from the camera's events, not from readings.
    const std::uint32_t valueFlags = shown.valueFlags;
    const std::uint32_t modeFlags = shown.modeFlags;
    // This replaces the whole row, flags included, so the saved flags are put back right after.
    // Without that, IsInactive and ValueHeld would answer from a reading that carries no flags.
    shown = reading.rows[At(row)];
    shown.valueFlags = valueFlags;
    shown.modeFlags = modeFlags;
    change.rows.set(At(row));
  }
  if (asked.mirror == m_edits.mirror) {
    const std::uint32_t flags = m_state.mirror.flags;
    m_state.mirror = reading.mirror;
    m_state.mirror.flags = flags;
    change.mirror = true;
  }
  ApplyExtrasReading(reading.extras, asked, change);
  if (change.Any()) Notify([&](SessionListener& listener) { listener.OnStateChanged(change); });
}

void CameraSession::ApplyExtrasReading(const std::vector<camera::ExtraControlInfo>& extras,
                                       const EditCounts& asked, StateChange& change) {
  if (asked.allExtras != m_edits.allExtras) return;
  // A control that was never changed has no entry and counts as 0, so a first change after the
  // asking shows as 0 against 1.
  const auto edits = [](const EditCounts& counts, std::uint32_t id) {
    const auto found = counts.extras.find(id);
    return found == counts.extras.end() ? 0U : found->second;
  };
  // Compares length, order, id, type and name. The loop below uses one index for both lists, so it
  // may run only when they line up; otherwise the new list is taken whole, with none of the old
  // values.
  const bool sameControls = std::equal(
      extras.begin(), extras.end(), m_state.extras.begin(), m_state.extras.end(),
      [](const camera::ExtraControlInfo& a, const camera::ExtraControlInfo& b) {
        return a.id == b.id && a.type == b.type && a.name == b.name;
      });
  std::vector<camera::ExtraControlInfo> next = extras;
  if (sameControls) {
    // A value the user changed after the reading was asked for stays; the
    // flags are the camera's.
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (edits(asked, next[i].id) == edits(m_edits, next[i].id)) continue;
      next[i].value = m_state.extras[i].value;
      next[i].valueRead = m_state.extras[i].valueRead;
    }
  }
  m_state.extras = std::move(next);
  change.extras = true;
}

// The job waits behind the writes queued before it, so the reading shows their effect. The counts
// are copied now and not when the job runs, so a change made in between wins over the reading.
void CameraSession::RefreshReading() {
  if (!Writable()) return;
  m_writer.PostJob([this, asked = m_edits] {
    CameraReading reading = m_camera.Read();
    PostToOwner([reading, asked](CameraSession& session) { session.ApplyReading(reading, asked); });
  });
}

void CameraSession::StartWatching() {
  if (m_watcher || m_environment.backend == nullptr) return;
  // A flag left true would make RequestLook turn away every notice, so it is cleared before the
  // watcher can call.
  m_lookPending->store(false);
  m_watcher = m_environment.backend->WatchDevices([this] { RequestLook(); });
}

// exchange returns the old value: the first notice finds false and queues the look, and those that
// follow find true and leave until the job clears the flag.
void CameraSession::RequestLook() {
  // One look for a burst: the whole list is read anyway.
  if (m_lookPending->exchange(true)) return;
  m_writer.PostJob([this, pending = m_lookPending] {
    // Cleared before the look, not after it: a device that changes while the list is being read
    // then queues another look instead of being lost.
    pending->store(false);
    LookAtDevices();
  });
}

// On the writer's thread, after the backend's watcher told of a change.
void CameraSession::LookAtDevices() {
  Look look;
  const std::vector<CameraEntry> cameras = ListCameras(*m_environment.backend);
  look.present = Choices(cameras);
  // m_cameraId is kept when the camera goes, so this search also recognises the camera when it is
  // plugged in again. An empty id matches nothing.
  const auto shown = std::find_if(cameras.begin(), cameras.end(), [&](const CameraEntry& entry) {
    return !m_cameraId.empty() && !entry.isCaptureDriver &&
           platform::EqualsNoCase(entry.deviceId, m_cameraId);
  });
  // A camera unplugged and plugged in again between two looks is listed, but
  // the interfaces held are those of the device that went.
  if (m_camera.IsOpen() && (shown == cameras.end() || !m_camera.Answers())) {
    // m_camera is emptied but m_cameraId stays. m_cameraGone lets this same look, or a later one,
    // bind the camera again.
    StopFollowing();
    m_camera = BoundCamera();
    m_cameraGone = true;
    ++m_generation;
    look.wentAway = true;
  }
  // Follows the loss above on purpose: a quick replug sets wentAway and taken in one look, and
  // OnLook tells of both. When the bind fails, m_cameraGone stays true and the next look tries
  // again.
  if (m_cameraGone && shown != cameras.end()) {
    camera::RefPtr<camera::IBaseFilter> filter;
    if (camera::Succeeded(shown->moniker->BindToObject(filter)) && filter) {
      Take(filter, shown->deviceId, look);
    }
  } else if (!m_camera.IsOpen() && m_cameraId.empty() && !look.present.empty()) {
    // The session started without a camera: the first one plugged in is
    // taken by the same rule as at start.
    TakeSelected(look);
  }
  // Sent even when the held camera did not change, because the list of those present may have. No
  // counts go along, since the owner did not ask for this look.
  PostToOwner([look = std::move(look)](CameraSession& session) mutable {
    session.OnLook(std::move(look), std::nullopt);
  });
}

// Works through a look in the order things happened: the loss, a failed choice, the camera taken,
// then the list. Looks come from the watcher, without counts, or from ChooseCamera, with the
// counts of the moment of choosing.
void CameraSession::OnLook(Look look, std::optional<EditCounts> askedByOwner) {
  if (look.wentAway && !m_disconnected && m_hasCamera) {
    m_disconnected = true;
    ForgetPendingReadings();
    Notify([](SessionListener& listener) { listener.OnCameraEvent(CameraEvent::Disconnected); });
  }
  if (look.failed) {
    // The readings dropped when the choice was made are made again.
    RefreshReading();
  }
  if (look.taken) {
    ShowGeneration(look.generation);
    m_follows = look.follows;
    // Read after the loss above has raised the counts. A look the owner did not ask for thus
    // compares equal and its whole reading is shown.
    const EditCounts asked = askedByOwner.value_or(m_edits);
    // Worked out before m_disconnected and m_deviceId are overwritten below. If A is shown and
    // away, a look that took A is both returned and same; a look that took B is neither and is
    // told as Shown.
    const bool returned =
        m_hasCamera && m_disconnected && platform::EqualsNoCase(look.deviceId, m_deviceId);
    const bool same = m_hasCamera && platform::EqualsNoCase(look.deviceId, m_deviceId);
    m_hasCamera = true;
    m_disconnected = false;
    m_deviceId = look.deviceId;
    m_interfaces = look.interfaces;
    m_shownFilter = look.filter;
    // Rows the user changed while the camera was being read keep what they
    // show; the camera then is read once more, since those changes went to
    // the camera taken now, whose rows the owner has not seen.
    const bool changedMeanwhile = asked.rows != m_edits.rows || asked.mirror != m_edits.mirror;
    ApplyReading(look.reading, asked);
    if (changedMeanwhile) RefreshReading();
    if (!same || returned) ListProfilesForShown();
    if (!same) {
      Notify([](SessionListener& listener) { listener.OnCameraEvent(CameraEvent::Shown); });
    }
    // A missing keeperRuns counts as no keeper, and the session then restores the profile itself.
    // Where one runs, restoring is left to it, so the profile is not applied twice.
    const bool keeperApplies = returned && m_environment.keeperRuns && m_environment.keeperRuns();
    if (returned) {
      Notify([](SessionListener& listener) { listener.OnCameraEvent(CameraEvent::Returned); });
    }
    if (returned && !keeperApplies) {
      // A webcam that lost power is back at its defaults.
      RestoreRememberedProfile([this](const RestoreOutcome& outcome) {
        // No remembered profile, or one that is not listed, ends here without a word to the
        // listeners.
        if (outcome.result != RestoreOutcome::Result::Applied) return;
        Notify([&](SessionListener& listener) { listener.OnProfileRestored(outcome.name); });
      });
    }
  }
  // Comes last because it reads m_deviceId and m_disconnected: earlier, a camera just returned
  // could still count as away.
  SetCameras(look.present);
}

void CameraSession::ChooseCamera(std::u16string_view deviceId) {
  if (m_environment.backend == nullptr || deviceId.empty()) return;
  // Choosing the shown camera again does nothing while it is connected; while it is away the
  // choice goes through and tries to bind it.
  if (m_hasCamera && !m_disconnected && platform::EqualsNoCase(deviceId, m_deviceId)) return;
  // The rows shown are of the camera that is left: readings of it are
  // dropped from here on.
  ForgetPendingReadings();
  m_writer.PostJob([this, wanted = std::u16string(deviceId), asked = m_edits] {
    Look look;
    const std::vector<CameraEntry> cameras = ListCameras(*m_environment.backend);
    look.present = Choices(cameras);
    // Assumed until a bind succeeds, so a camera that is not found and one that cannot be bound
    // end the same way. Take is not called then, and the camera held before stays in use.
    look.failed = true;
    for (const CameraEntry& entry : cameras) {
      if (entry.isCaptureDriver || entry.deviceId.empty() ||
          !platform::EqualsNoCase(entry.deviceId, wanted)) {
        continue;
      }
      camera::RefPtr<camera::IBaseFilter> filter;
      if (camera::Failed(entry.moniker->BindToObject(filter)) || !filter) break;
      look.failed = false;
      Take(filter, entry.deviceId, look);
      break;
    }
    PostToOwner([look = std::move(look), asked](CameraSession& session) mutable {
      // Both are copied before the look is moved into OnLook; afterwards its strings may be empty.
      const bool taken = look.taken;
      const std::u16string chosen = look.deviceId;
      session.OnLook(std::move(look), asked);
      if (!taken) return;
      // Stored only once the camera was really taken, so a failed choice does not replace the
      // earlier one. The write goes through m_files to keep the owner from waiting on a file.
      session.m_files.Post([services = session.m_environment.services, chosen] {
        profiles::WriteChosenCamera(services, chosen);
      });
    });
  });
}

// Reads the stored profiles of the camera shown now and hands them to `shown` on the owner's side.
// The id is copied when asked and compared on arrival, as another camera may have been chosen
// meanwhile.
void CameraSession::ReadStoredProfiles(StoredShown shown) {
  if (!m_hasCamera) return;
  m_files.Post([this, services = m_environment.services, deviceId = m_deviceId, shown = std::move(shown)] {
    std::vector<profiles::ExtraSettings> stored;
    profiles::ProfileList list = ListProfiles(services, deviceId, stored);
    std::vector<ListedExtras> extras;
    // The extras come in a list parallel to the profiles, so index i means the same profile in
    // both. From here on they are kept by name, because the profile list may be reordered.
    for (std::size_t i = 0; i < list.size(); ++i) {
      extras.push_back({std::u16string(profiles::ProfileNameText(list[i])), std::move(stored[i])});
    }
    PostToOwner([list = std::move(list), extras = std::move(extras), deviceId,
                 shown](CameraSession& session) mutable {
      // A list of a camera no longer shown is not this camera's.
      if (!platform::EqualsNoCase(deviceId, session.m_deviceId)) return;
      shown(session, std::move(list), std::move(extras));
    });
  });
}

void CameraSession::ListProfilesForShown() {
  ReadStoredProfiles([](CameraSession& session, profiles::ProfileList list, std::vector<ListedExtras> extras) {
    session.m_profiles = std::move(list);
    session.m_listedExtras = std::move(extras);
    session.Notify([](SessionListener& listener) { listener.OnProfilesChanged(); });
  });
}

// Needs a file watch, and also `post`: without it there is no queue that would bring a change to
// the owner's thread.
void CameraSession::FollowProfileFile() {
  if (m_environment.services.fileWatch == nullptr || !m_environment.post) return;
  // The path makes the product folder where it is missing: not on the
  // owner's thread.
  m_files.Post([this, services = m_environment.services] {
    char16_t folder[profiles::MaxPathUnits] = {};
    if (!profiles::GetProductDataFolder(services, folder)) return;
    const std::u16string path = std::u16string(platform::BufferText(folder, profiles::MaxPathUnits)) +
                                profiles::PathSeparator + profiles::ProfileFileName;
    // One look for a burst of changes.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    // The callback holds copies of post, the weak pointer and the flag, and not `this`, so a late
    // call after the session has ended does no harm.
    std::shared_ptr<platform::FileWatch> watch = services.fileWatch->WatchFile(
        path, [post = m_environment.post, self = m_weakSelf, pending] {
          if (pending->exchange(true)) return;
          post([self, pending] {
            // Cleared before the relisting, so a change to the file during it queues another.
            pending->store(false);
            if (const std::shared_ptr<CameraSession*> session = self.lock()) {
              (*session)->RelistStoredProfiles();
            }
          });
        });
    PostToOwner([watch = std::move(watch)](CameraSession& session) mutable {
      session.m_profileWatch = std::move(watch);
    });
  });
}

void CameraSession::RelistStoredProfiles() {
  ReadStoredProfiles([](CameraSession& session, profiles::ProfileList list, std::vector<ListedExtras> extras) {
    // Those listed keep their places (the window's own save put its name
    // first); what another program stored comes after them.
    profiles::ProfileList ordered = ListOrder(list, session.m_profiles);
    // Taken before the comparison below, which looks at the profiles alone: extras changed by
    // another program are kept even when the listeners have nothing to be told.
    session.m_listedExtras = std::move(extras);
    // The window's own change comes back too: nothing to show for it.
    const auto same = [](const profiles::CameraProfile& a, const profiles::CameraProfile& b) {
      return std::memcmp(&a, &b, sizeof a) == 0;
    };
    // The order counts as well as the bytes: the same profiles in another order are a change.
    if (std::equal(ordered.begin(), ordered.end(), session.m_profiles.begin(), session.m_profiles.end(), same)) {
      return;
    }
    session.m_profiles = std::move(ordered);
    session.Notify([](SessionListener& listener) { listener.OnProfilesChanged(); });
  });
}

// Erasing before adding keeps one entry to a name, letter case ignored. The order does not matter,
// as entries are looked up by name. `name` must not point into m_listedExtras, since it is still
// read after the erase.
void CameraSession::KeepListedExtras(std::u16string_view name, profiles::ExtraSettings extras) {
  std::erase_if(m_listedExtras, [&](const ListedExtras& listed) { return platform::EqualsNoCase(listed.name, name); });
  m_listedExtras.push_back({std::u16string(name), std::move(extras)});
}

// Returns a copy, empty when the name has no entry; the profile is then applied without extra
// controls.
profiles::ExtraSettings CameraSession::ListedExtrasOf(std::u16string_view name) const {
  for (const ListedExtras& listed : m_listedExtras) {
    if (platform::EqualsNoCase(listed.name, name)) return listed.extras;
  }
  return {};
}

bool CameraSession::IsListed(std::u16string_view name) const {
  return std::any_of(m_profiles.begin(), m_profiles.end(), [&](const profiles::CameraProfile& profile) {
    return profiles::HasProfileName(profile, name);
  });
}

// The value is shown before the camera has it, and the raised count keeps an older reading from
// putting the former value back. With `done` the write is a job of its own, so that its status can
// be brought to the owner; a refused call answers `done` at once, before returning.
void CameraSession::SetValue(int row, std::int32_t value, WriteDone done) {
  if (!ValidRow(row) || !Writable()) {
    if (done) done(camera::StatusNotSupported);
    return;
  }
  RowReading& shown = m_state.rows[At(row)];
  shown.value = value;
  shown.mode = VideoProcAmp_Flags_Manual;
  ++m_edits.rows[At(row)];
  if (!done) {
    // Queued, not waited for: a drag must not wait on a slow camera.
    m_writer.PostSet(row, value, VideoProcAmp_Flags_Manual);
    return;
  }
  m_writer.PostJob([this, row, value, done = std::move(done)] {
    const camera::Status status = m_camera.Set(row, value, VideoProcAmp_Flags_Manual);
    Stamp(row);
    PostToOwner([done, status](CameraSession&) { done(status); });
  });
}

void CameraSession::SetAutomatic(int row, bool automatic, WriteDone done) {
  if (!ValidRow(row) || !Writable()) {
    if (done) done(camera::StatusNotSupported);
    return;
  }
  RowReading& shown = m_state.rows[At(row)];
  ++m_edits.rows[At(row)];
  if (automatic) {
    shown.mode = VideoProcAmp_Flags_Auto;
    if (!done) {
      // Set takes a value together with the mode, so the shown one is sent along when the
      // automatic mode is turned on.
      m_writer.PostSet(row, shown.value, VideoProcAmp_Flags_Auto);
      return;
    }
    m_writer.PostJob([this, row, value = shown.value, done = std::move(done)] {
      const camera::Status status = m_camera.Set(row, value, VideoProcAmp_Flags_Auto);
      Stamp(row);
      PostToOwner([done, status](CameraSession&) { done(status); });
    });
    return;
  }
  shown.mode = VideoProcAmp_Flags_Manual;
  // Drivers mark a value inactive while its automatic mode is on and tell
  // when that ends; the state does not wait for their word.
  shown.valueFlags &= ~camera::ControlFlag_Inactive;
  // Whether the manual write is made is decided by the camera's own answer,
  // in the writer's order, so a slow camera never holds the owner.
  m_writer.PostJob([this, row, fallback = shown.value, asked = m_edits, done = std::move(done)] {
    bool reported = false;
    // Starts as the value shown, which is also what the camera gets to fall back on when it
    // reports none of its own.
    std::int32_t value = fallback;
    const camera::Status status = m_camera.SetManualAtCurrent(row, fallback, reported, value);
    Stamp(row);
    PostToOwner([row, value, reported, asked, status, done](CameraSession& session) {
      // The camera's value is shown only if it was reported, the write succeeded and the row was
      // not changed since. Shown 50 and reported 72, the row becomes 72 while its count is still
      // 5; a drag to 60 meanwhile makes the count 6, and 60 stays.
      if (reported && camera::Succeeded(status) && asked.rows[At(row)] == session.m_edits.rows[At(row)]) {
        session.m_state.rows[At(row)].value = value;
        StateChange change;
        change.rows.set(At(row));
        session.Notify([&](SessionListener& listener) { listener.OnStateChanged(change); });
      }
      if (done) done(status);
    });
  });
}

void CameraSession::SetMirror(bool on, WriteDone done) {
  if (!Writable()) {
    if (done) done(camera::StatusNotSupported);
    return;
  }
  m_state.mirror.on = on;
  ++m_edits.mirror;
  m_writer.PostJob([this, on, done = std::move(done)] {
    const camera::Status status = m_camera.SetMirror(on);
    StampMirror();
    if (done) PostToOwner([done, status](CameraSession&) { done(status); });
  });
}

void CameraSession::SetExtraValue(std::uint32_t id, std::int32_t value, WriteDone done) {
  // A camera that takes no writes gives null here and so ends in the same refusal as an unknown
  // id.
  camera::ExtraControlInfo* shown = Writable() ? m_state.FindExtra(id) : nullptr;
  camera::Status refused = camera::StatusOk;
  if (shown == nullptr || !camera::IsShownType(shown->type) || shown->readOnly) {
    refused = camera::StatusNotSupported;
  } else {
    refused = camera::CheckExtraValue(*shown, value);
  }
  if (camera::Failed(refused)) {
    if (done) done(refused);
    return;
  }
  // A button holds no value, so nothing about it is changed in the state; its press is still
  // counted and sent.
  const bool button = shown->type == camera::ExtraControlType::Button;
  if (!button) {
    shown->value = value;
    shown->valueRead = true;
  }
  ++m_edits.extras[id];
  // A mode control may make others active or inactive.
  const bool mayChangeFlags = shown->type == camera::ExtraControlType::Boolean ||
                              shown->type == camera::ExtraControlType::Menu ||
                              shown->type == camera::ExtraControlType::IntegerMenu;
  if (!done) {
    // Two presses of a button are two acts and must both reach the camera, while for other
    // controls the latest value is enough.
    m_writer.PostExtraSet(id, value,
                          button ? CameraWriter::Merge::Never : CameraWriter::Merge::Allowed);
  } else {
    m_writer.PostJob([this, id, value, done = std::move(done)] {
      const camera::Status status = m_camera.SetExtra(id, value);
      StampControl(id);
      PostToOwner([done, status](CameraSession&) { done(status); });
    });
  }
  // With fewer than two controls there is no other one whose state this write could change.
  if (!mayChangeFlags || m_state.extras.size() < 2) return;
  // Queued after the write, so the flags read are those it led to. It works on a copy of the
  // controls, because m_state belongs to the owner.
  m_writer.PostJob([this, controls = m_state.extras, asked = m_edits.allExtras]() mutable {
    m_camera.ReadExtraFlags(controls);
    PostToOwner([controls = std::move(controls), asked](CameraSession& session) {
      // The common count is enough here: only `inactive` is copied, so values the user changed
      // meanwhile are not touched.
      if (asked != session.m_edits.allExtras) return;
      for (const camera::ExtraControlInfo& read : controls) {
        if (camera::ExtraControlInfo* shownNow = session.m_state.FindExtra(read.id)) {
          shownNow->inactive = read.inactive;
        }
      }
      StateChange change;
      change.extras = true;
      session.Notify([&](SessionListener& listener) { listener.OnStateChanged(change); });
    });
  });
}

// Changes the session's own state alone: nothing is written to the camera and no listener is told.
// CaptureProfile puts it into the next profile saved.
void CameraSession::SetToggle(Toggle toggle, bool on) {
  (toggle == Toggle::Led ? m_toggles.led : m_toggles.videoOff) = on;
}

void CameraSession::RestoreDefaults() {
  if (!Writable()) return;
  // The state shows the defaults last read at once; the reading that
  // follows the writes shows what the camera then reports.
  for (int row = 0; row < kRowCount; ++row) {
    RowReading& shown = m_state.rows[At(row)];
    // Raised for rows that were not read too, so that a reading asked for earlier is shown over
    // none of them.
    ++m_edits.rows[At(row)];
    if (!shown.read) continue;
    shown.value = shown.range.defaultValue;
    // A default of 128 is shown as automatic when the property can be automatic, and as manual 128
    // otherwise.
    shown.mode = shown.CanAuto() ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual;
  }
  const bool mirror = m_state.mirror.supported;
  if (mirror) {
    m_state.mirror.on = false;
    ++m_edits.mirror;
  }
  for (camera::ExtraControlInfo& shown : m_state.extras) {
    // The default is checked against the control before the cast below narrows it; one that fails,
    // like a button or a read-only control, keeps what it shows.
    if (!IsKeptExtra(shown) || camera::Failed(camera::CheckExtraValue(shown, shown.defaultValue))) continue;
    shown.value = static_cast<std::int32_t>(shown.defaultValue);
    ++m_edits.extras[shown.id];
  }
  m_toggles = {};
  StateChange change = StateChange::All();
  change.mirror = mirror;
  Notify([&](SessionListener& listener) { listener.OnStateChanged(change); });
  // One job, so that these writes keep their place before any later one.
  m_writer.PostJob([this, mirror] {
    m_camera.RestoreDefaults();
    if (mirror) m_camera.SetMirror(false);
    StampAll();
  });
  // Asked for after the counts were raised and after the job above was queued, so its answer
  // matches the counts and shows the camera as the writes left it.
  RefreshReading();
}

void CameraSession::ApplyProfile(const profiles::CameraProfile& profile, ApplyDone done,
                                 profiles::ExtraSettings extras) {
  if (!Writable()) {
    if (done) done(ApplyOutcome{});
    return;
  }
  ApplyOnCamera(profile, std::move(extras), std::move(done));
}

void CameraSession::ApplyOnCamera(const profiles::CameraProfile& profile, profiles::ExtraSettings extras,
                                  ApplyDone done) {
  // Shows what the profile should bring before the camera is asked. The counts are raised next and
  // copied into the job after that, so older readings are dropped while this job's own is
  // accepted.
  m_state = ApplyToReading(m_state, profile);
  m_toggles.led = profile.LedOn != 0;
  m_toggles.videoOff = profile.VidOff != 0;
  ForgetPendingReadings();
  Notify([](SessionListener& listener) { listener.OnStateChanged(StateChange::All()); });
  m_writer.PostJob([this, profile, extras = std::move(extras), asked = m_edits, done = std::move(done)] {
    ApplyOutcome outcome;
    outcome.found = true;
    // Writing and reading are one job, so no other write gets between them and the reading shows
    // what this profile led to.
    outcome.failures = m_camera.Apply(profile, extras);
    StampAll();
    CameraReading reading = m_camera.Read();
    PostToOwner([reading, asked, outcome, done](CameraSession& session) {
      // Before `done`, so that the callback finds the camera's own answer in the state.
      session.ApplyReading(reading, asked);
      if (done) done(outcome);
    });
  });
}

// False means that nothing was started and `done` will not be called, so the caller has to deal
// with that case itself. True means the answer comes later through `done`.
bool CameraSession::ApplyListedProfile(std::u16string_view name, Remember remember, ApplyDone done) {
  const auto listed = std::find_if(m_profiles.begin(), m_profiles.end(), [&](const profiles::CameraProfile& p) {
    return profiles::HasProfileName(p, name);
  });
  if (listed == m_profiles.end() || !Writable()) return false;
  // A copy, since the listeners told during ApplyOnCamera may change m_profiles, and the later
  // steps need the profile after this function has returned.
  const profiles::CameraProfile profile = *listed;
  ApplyOnCamera(profile, ListedExtrasOf(profiles::ProfileNameText(profile)),
                [this, profile, remember, done = std::move(done)](const ApplyOutcome& applied) {
                  // A profile that met a camera gone is not remembered, and the outcome is passed
                  // on as it is.
                  if (remember == Remember::No || applied.CameraGone()) {
                    if (done) done(applied);
                    return;
                  }
                  m_files.Post([this, services = m_environment.services, profile, applied, done] {
                    ApplyOutcome outcome = applied;
                    outcome.remembered =
                        RememberProfile(services, profiles::DevVidPidText(profile), profiles::ProfileNameText(profile),
                                        m_environment.lockWait, &outcome.memoryFailure);
                    if (done) PostToOwner([outcome, done](CameraSession&) { done(outcome); });
                  });
                });
  return true;
}

profiles::CameraProfile CameraSession::CaptureProfile(std::u16string_view name) const {
  // The qualifier picks the free function; the bare name would find this member.
  return session::CaptureProfile(m_state, m_toggles, m_deviceId, name);
}

profiles::ExtraSettings CameraSession::CaptureExtras() const { return session::CaptureExtras(m_state); }

std::vector<profiles::LastSetting> CameraSession::KeptOfState() const {
  // Only what the camera has: a profile holds 0 for the rest.
  std::vector<profiles::LastSetting> kept;
  const std::vector<profiles::LastSetting> all = profiles::SettingsOfProfile(CaptureProfile(u"-"));
  for (const profiles::LastSetting& setting : all) {
    // A negative row stands for the one setting that is not a row, the mirror, which is kept when
    // the camera can flip.
    const int row = profiles::RowOfSettingKey(setting.key);
    const bool has = row >= 0 ? m_state.rows[static_cast<std::size_t>(row)].read : m_state.mirror.supported;
    if (has) kept.push_back(setting);
  }
  for (const profiles::ExtraSetting& extra : CaptureExtras()) {
    const std::string key = camera::ExtraControlKey(extra.name);
    if (profiles::IsLastSettingKey(key)) kept.push_back(profiles::LastSetting{key, false, extra.value});
  }
  return kept;
}

void CameraSession::SaveProfile(std::u16string_view name, SaveRule rule, SaveDone done) {
  if (!m_hasCamera) {
    SaveOutcome outcome;
    outcome.failure = profiles::StoreFailure::Refused;
    if (done) done(outcome);
    return;
  }
  // Answers at once from the list shown. The rule goes along to the store too, because another
  // program may have stored the name since.
  if (rule == SaveRule::KeepStored && IsListed(profiles::ToProfileName(name))) {
    SaveOutcome outcome;
    outcome.result = SaveOutcome::Result::NameTaken;
    outcome.list = m_profiles;
    if (done) done(outcome);
    return;
  }
  // The settings are gathered now, because the state may have changed by the time the save ends.
  // They reach the log only when the profile was saved or replaced.
  if (m_environment.writeLog != nullptr) {
    // A profile saved is what the user last set, write or no write.
    done = [done = std::move(done), log = m_environment.writeLog, kept = KeptOfState(),
            deviceId = m_deviceId](const SaveOutcome& outcome) {
      if (outcome.result == SaveOutcome::Result::Saved || outcome.result == SaveOutcome::Result::Replaced) {
        log->Keep(deviceId, kept);
      }
      if (done) done(outcome);
    };
  }
  // Counts the saves under way. The early returns above come before it, and the result's task
  // lowers it again whatever the outcome.
  ++m_saving;
  m_files.Post([this, services = m_environment.services, profile = CaptureProfile(name),
                extras = CaptureExtras(), rule, shown = m_profiles, done = std::move(done)] {
    // A save that waits for another program's lock is told to the owner,
    // which says so.
    platform::LockWait wait = m_environment.lockWait;
    // Wraps the callback from the environment instead of replacing it: that one is called first,
    // then the owner is told.
    wait.onWaiting = [this, also = m_environment.lockWait.onWaiting] {
      if (also) also();
      PostToOwner([](CameraSession& session) {
        session.Notify([](SessionListener& listener) { listener.OnSaveWaiting(); });
      });
    };
    SaveOutcome outcome = session::SaveProfile(services, profile, rule, shown, extras, wait);
    // What the record holds now: a replaced one keeps controls not captured.
    profiles::ExtraSettings stored = outcome.Stored() ? ProfileExtras(services, profile) : extras;
    PostToOwner([outcome = std::move(outcome), stored = std::move(stored),
                 name = std::u16string(profiles::ProfileNameText(profile)),
                 deviceId = std::u16string(profiles::DevVidPidText(profile)), done](CameraSession& session) {
      --session.m_saving;
      // The profile carries the shortened form of the device id, so the shown camera's id is
      // brought to that form before comparing.
      const bool ofShownCamera =
          platform::EqualsNoCase(profiles::ToDevVidPid(session.m_deviceId), deviceId);
      if (ofShownCamera && outcome.Stored()) session.KeepListedExtras(name, stored);
      // A name already taken also brings a list, so every outcome but Failed updates what is
      // shown.
      if (ofShownCamera && outcome.result != SaveOutcome::Result::Failed) {
        session.m_profiles = outcome.list;
        session.Notify([](SessionListener& listener) { listener.OnProfilesChanged(); });
      }
      if (done) done(outcome);
    });
  });
}

void CameraSession::DeleteProfile(std::u16string_view name, DeleteDone done) {
  if (!m_hasCamera) {
    if (done) done(DeleteOutcome{});
    return;
  }
  m_files.Post([this, services = m_environment.services, deviceId = m_deviceId, name = std::u16string(name),
                shown = m_profiles, done = std::move(done)] {
    DeleteOutcome outcome = session::DeleteProfile(services, deviceId, name, shown, m_environment.lockWait);
    PostToOwner([outcome = std::move(outcome), deviceId, done](CameraSession& session) {
      // Another camera may have been chosen while the file was being changed; its list is then
      // left alone, and `done` still hears the outcome.
      if (platform::EqualsNoCase(deviceId, session.m_deviceId)) {
        session.m_profiles = outcome.list;
        session.Notify([](SessionListener& listener) { listener.OnProfilesChanged(); });
      }
      if (done) done(outcome);
    });
  });
}

// Goes through three stages: m_files reads the remembered name, the owner looks it up in the list,
// and the writer applies it.
void CameraSession::RestoreRememberedProfile(RestoreDone done) {
  if (!m_hasCamera) {
    if (done) done(RestoreOutcome{});
    return;
  }
  m_files.Post([this, services = m_environment.services, deviceId = m_deviceId, done = std::move(done)] {
    std::u16string name = RememberedProfile(services, deviceId);
    PostToOwner([name = std::move(name), done](CameraSession& session) {
      RestoreOutcome outcome;
      outcome.name = name;
      if (name.empty()) {
        if (done) done(outcome);
        return;
      }
      // Set before the call because the callback takes its own copy and turns that into Applied.
      // If the profile cannot be applied, this one is reported, so `done` is called once either
      // way.
      outcome.result = RestoreOutcome::Result::NotStored;
      const bool listed = session.ApplyListedProfile(name, Remember::No, [outcome, done](const ApplyOutcome& applied) mutable {
        outcome.result = RestoreOutcome::Result::Applied;
        outcome.failures = applied.failures;
        if (done) done(outcome);
      });
      if (!listed && done) done(outcome);
    });
  });
}

// One kind of work can queue the other, so all are drained until a round runs no posted task. For
// a remembered profile, the first round reads its name and queues the camera's job, the second
// applies it and runs `done`, and the third finds nothing. Without runPosted one round is all.
void CameraSession::Settle() {
  for (;;) {
    m_writer.Flush();
    m_files.Flush();
    m_writer.Flush();
    if (!m_environment.runPosted || m_environment.runPosted() == 0) return;
  }
}

}  // namespace session
