// The camera being adjusted, for one owner (the window, the command line):
// the chosen device and its interfaces, the state the owner shows of it,
// every write to it, its profiles and the memory beside them, and cameras
// that come and go. Camera calls run on the session's writer and file
// operations on a thread of their own, so that neither a slow camera nor
// another program's file lock holds up the owner, nor each other. Results
// come back on the owner's thread through the post function the owner
// gives, and its listeners hear of them there.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "profiles/camera_profile.h"
#include "profiles/profile_list.h"
#include "session/bound_camera.h"
#include "session/camera_list.h"
#include "session/camera_reading.h"
#include "session/camera_writer.h"
#include "session/profile_book.h"
#include "session/task_thread.h"
#include "session/write_log.h"

namespace camera {
class CameraBackend;
class ControlEventWatcher;
class DeviceWatcher;
}  // namespace camera

namespace session {

struct SessionEnvironment {
  platform::Platform services;
  // Null: the session never finds a camera.
  camera::CameraBackend* backend = nullptr;
  // Runs a task on the owner's thread, from any thread. Empty: at once, on
  // whatever thread the result is ready; only for Threading::Caller.
  std::function<void(std::function<void()>)> post;
  // Runs the tasks posted so far on the owner's thread and says how many ran;
  // for owners without a running loop (Settle).
  std::function<int()> runPosted;
  Threading threading = Threading::OwnThread;
  // The camera needs a moment after its interfaces are taken before it
  // answers property reads reliably.
  std::uint32_t settleMilliseconds = 200;
  // Follow cameras plugged in and unplugged (the backend's watcher).
  bool watchDevices = true;
  // Follow what other programs and the driver change on the camera shown
  // (its control events, on a thread of their own that posts to the owner).
  // Needs `post`.
  bool followChanges = true;
  // How a change of the profile file or the memory waits for another
  // program that holds its lock; `onWaiting` is called on the file thread.
  platform::LockWait lockWait;
  // Hears of every write to the camera (the keeper's notices, the last
  // settings); null: nobody does. Must outlive the session.
  WriteLog* writeLog = nullptr;
  // True while the user's keeper runs: a camera shown that comes back then
  // gets its last settings from the keeper, and the session applies nothing
  // itself (one of them applies, not two at once). Empty: no keeper.
  std::function<bool()> keeperRuns;
  // Follow the profile file (services.fileWatch): what another program
  // stores or removes shows in Profiles(), the order of those listed kept.
  // Needs `post`.
  bool followProfileFile = false;
};

// What changed in the state the session holds.
struct StateChange {
  std::bitset<kRowCount> rows;
  bool mirror = false;
  bool toggles = false;
  bool extras = false;  // the other controls' list, values or flags

  static StateChange All() {
    StateChange change;
    change.rows.set();
    change.mirror = true;
    change.toggles = true;
    change.extras = true;
    return change;
  }
  bool Any() const { return rows.any() || mirror || toggles || extras; }
};

enum class CameraEvent {
  Shown,         // another camera is shown, or the first one plugged in after none
  Disconnected,  // the camera shown was unplugged: nothing reaches it until it is back
  Returned,      // the camera shown is back (the same DeviceId) and was read again
};

// A camera the owner may choose: one plugged in now, or the one shown while
// it is away.
struct CameraChoice {
  std::u16string deviceId;
  std::u16string label;
  bool isVirtual = false;
  bool present = true;
};

// Which interfaces the camera shown has.
struct CameraInterfaces {
  bool videoProcAmp = false;
  bool cameraControl = false;
  bool pins = false;  // the pin enumerator and the video-control interface
};

// Something the camera told of that this session did not do: another
// program's write, a flag the driver set, a range that moved. State() shows
// it already, unless a write of this session's came after it.
struct ControlChange {
  int row = -1;         // the catalogue row; -1 for the mirror and other controls
  bool mirror = false;  // the mirror (row -1)
  // As the camera told it; another control by `event.controlId`.
  camera::ControlEvent event;
  // False when the value (or mode) was not taken: this session wrote the
  // control after the change, or the owner changed it since.
  bool taken = true;
};

// Everything here is called on the owner's thread.
class SessionListener {
 public:
  virtual ~SessionListener() = default;
  // State() changed: a reading arrived, or a command changed several rows.
  // A single write the owner made is not told back.
  virtual void OnStateChanged(const StateChange& /*change*/) {}
  virtual void OnCameraEvent(CameraEvent /*event*/) {}
  // Cameras() changed, or a camera chosen could not be opened.
  virtual void OnCamerasChanged() {}
  // Profiles() changed.
  virtual void OnProfilesChanged() {}
  // The profile remembered for a camera that came back was applied.
  virtual void OnProfileRestored(std::u16string_view /*name*/) {}
  // A save has waited this long for another program that holds the file's
  // lock; SaveDone follows.
  virtual void OnSaveWaiting() {}
  // The camera told of a change (environment.followChanges); for a row or
  // the mirror OnStateChanged has been told first. A subscription's first
  // events (event.initial) come too.
  virtual void OnControlChanged(const ControlChange& /*change*/) {}
};

enum class Toggle { Led, VideoOff };
enum class Remember { Yes, No };

struct ApplyOutcome {
  bool found = false;  // the profile is listed (ApplyListedProfile)
  std::vector<WriteFailure> failures;
  bool remembered = true;  // false: it had to be remembered and could not be
  profiles::FileFailure memoryFailure;  // why it could not
  bool CameraGone() const;
};

struct RestoreOutcome {
  enum class Result { NothingRemembered, NotStored, Applied };
  Result result = Result::NothingRemembered;
  std::u16string name;
  std::vector<WriteFailure> failures;
};

class CameraSession {
 public:
  using WriteDone = std::function<void(camera::Status)>;
  using ApplyDone = std::function<void(const ApplyOutcome&)>;
  using SaveDone = std::function<void(const SaveOutcome&)>;
  using DeleteDone = std::function<void(const DeleteOutcome&)>;
  using RestoreDone = std::function<void(const RestoreOutcome&)>;

  explicit CameraSession(SessionEnvironment environment);
  ~CameraSession();
  CameraSession(const CameraSession&) = delete;
  CameraSession& operator=(const CameraSession&) = delete;

  void AddListener(SessionListener* listener);
  void RemoveListener(SessionListener* listener);

  // Starts the backend and the watch, takes the camera the window takes (the
  // user's last choice while it is plugged in, else the selection rule's) and
  // fills the state from it on the caller's thread: the one wait for a
  // camera outside the writer. The profiles follow (OnProfilesChanged).
  // False without a camera.
  bool Start();
  // The same for the camera of `entry`, without the watch: the command line.
  bool Open(const CameraEntry& entry);
  // Makes every queued write, stops the watch and the backend.
  void Stop();

  // ---- What is shown ----
  bool HasCamera() const { return m_hasCamera; }
  bool IsDisconnected() const { return m_disconnected; }
  std::u16string_view DeviceId() const { return m_deviceId; }
  const CameraInterfaces& Interfaces() const { return m_interfaces; }
  // The capture filter of the camera shown, for what opens a stream of its
  // own on it (the preview); null while there is none or it is away.
  // Another camera shown, or the one shown back after an unplug, is another
  // filter.
  camera::RefPtr<camera::IBaseFilter> ShownFilter() const {
    return m_disconnected ? camera::RefPtr<camera::IBaseFilter>() : m_shownFilter;
  }
  // The camera shown tells of changes, and they are followed.
  bool FollowsChanges() const { return m_follows; }
  // The last reading with every write made since.
  const CameraReading& State() const { return m_state; }
  const Toggles& ToggleState() const { return m_toggles; }
  const std::vector<CameraChoice>& Cameras() const { return m_cameras; }
  // The camera's profiles, in the order the list shows them.
  const profiles::ProfileList& Profiles() const { return m_profiles; }
  bool IsListed(std::u16string_view name) const;
  // A save is on its way to the file.
  bool IsSaving() const { return m_saving > 0; }

  // ---- Writes: the state changes at once, the camera in the writer's order ----
  void SetValue(int row, std::int32_t value, WriteDone done = {});
  // Automatic mode; leaving it keeps the value the camera reports then.
  void SetAutomatic(int row, bool automatic, WriteDone done = {});
  void SetMirror(bool on, WriteDone done = {});
  // One of the camera's other controls (State().extras): a button is
  // pressed by any value. Refused at once (StatusNotSupported,
  // StatusInvalidArgument) for a control not shown, read-only, or a value
  // it does not take; queued and merged as a row's writes otherwise.
  void SetExtraValue(std::uint32_t id, std::int32_t value, WriteDone done = {});
  void SetToggle(Toggle toggle, bool on);
  // Every property at its camera's default, the mirror off, the LED and
  // video-off states cleared; a reading follows.
  void RestoreDefaults();
  // A reading of the whole camera follows. `extras` are the other controls'
  // settings the profile keeps.
  void ApplyProfile(const profiles::CameraProfile& profile, ApplyDone done = {},
                    profiles::ExtraSettings extras = {});
  // The listed profile of that name (letter case ignored); false (and
  // `done` is not called) when none is listed or nothing can be written.
  // Remembered for the camera unless the camera went away.
  bool ApplyListedProfile(std::u16string_view name, Remember remember, ApplyDone done = {});
  // Reads the camera once every write posted so far is made.
  void RefreshReading();
  // Shows the camera of `deviceId` (one of Cameras()) and keeps the choice
  // for the next start; a camera that cannot be opened leaves the one shown.
  void ChooseCamera(std::u16string_view deviceId);

  // ---- Profiles ----
  // The state as a record of the camera shown, and the other controls'
  // settings that go with it.
  profiles::CameraProfile CaptureProfile(std::u16string_view name) const;
  profiles::ExtraSettings CaptureExtras() const;
  // A name already listed is refused at once under SaveRule::KeepStored.
  void SaveProfile(std::u16string_view name, SaveRule rule, SaveDone done = {});
  void DeleteProfile(std::u16string_view name, DeleteDone done = {});
  // Applies the profile last chosen or saved for the camera, if listed.
  void RestoreRememberedProfile(RestoreDone done = {});

  // ---- For owners without a running loop ----
  // Returns once every write posted so far is made.
  void FlushWrites() { m_writer.Flush(); }
  // Returns once the camera and file work posted so far is done and its
  // results have reached the owner (through runPosted).
  void Settle();
  CameraWriter::Counters WriterCounters() { return m_writer.GetCounters(); }

 private:
  struct EditCounts {
    std::array<std::uint32_t, kRowCount> rows{};
    std::uint32_t mirror = 0;
    // Per other control written, and one for all of them (another camera).
    std::map<std::uint32_t, std::uint32_t> extras;
    std::uint32_t allExtras = 0;
  };
  // What the writer's thread found, for the owner.
  struct Look {
    std::vector<CameraChoice> present;
    bool wentAway = false;  // the camera shown is gone
    bool taken = false;     // a camera was taken: the one chosen, found, or back
    bool failed = false;    // the camera chosen could not be opened
    std::u16string deviceId;
    CameraInterfaces interfaces;
    CameraReading reading;
    std::uint64_t generation = 0;  // of the camera taken
    bool follows = false;          // its control events are followed
    camera::RefPtr<camera::IBaseFilter> filter;  // of the camera taken
  };

  void PostToOwner(std::function<void(CameraSession&)> task);
  void Notify(const std::function<void(SessionListener&)>& tell);
  bool Writable() const { return m_hasCamera && !m_disconnected; }
  void ApplyReading(const CameraReading& reading, const EditCounts& asked);
  void ForgetPendingReadings();
  void Take(const camera::RefPtr<camera::IBaseFilter>& filter, std::u16string_view deviceId,
            Look& look);
  // Takes the camera the selection rule of a start chooses, if any.
  void TakeSelected(Look& look);
  // The owner's state from the camera taken first, by Start or Open.
  void ShowFirstTaken(const Look& look);
  void StartWatching();
  void LookAtDevices();
  // `asked`: the counts when the owner asked for the look; none for a look
  // of the watcher's.
  void OnLook(Look look, std::optional<EditCounts> asked);
  void SetCameras(const std::vector<CameraChoice>& present);
  void ListProfilesForShown();
  // Reads the camera's records and the other controls each keeps on the file
  // thread, and hands them to `shown` on the owner's while that camera is
  // still the one shown.
  struct ListedExtras;
  using StoredShown = std::function<void(CameraSession&, profiles::ProfileList, std::vector<ListedExtras>)>;
  void ReadStoredProfiles(StoredShown shown);
  void ApplyOnCamera(const profiles::CameraProfile& profile, profiles::ExtraSettings extras,
                     ApplyDone done);
  void ApplyExtrasReading(const std::vector<camera::ExtraControlInfo>& extras, const EditCounts& asked,
                          StateChange& change);
  // The state as last settings: the rows the camera has, the mirror, and
  // the other controls a profile keeps.
  std::vector<profiles::LastSetting> KeptOfState() const;
  // Runs on the writer's thread.
  static std::vector<CameraChoice> Choices(const std::vector<CameraEntry>& cameras);
  // A look at the devices from the writer's thread, one for a burst of asks.
  void RequestLook();

  // ---- Control events (camera_session_events.cpp) ----
  // On the writer's side: follow the camera just taken, or none.
  void FollowCamera(const CameraReading& reading);
  void StopFollowing();
  // When this session's writes were made, to tell an event of a change
  // made before them (whose value the camera no longer has).
  void Stamp(int row);
  void StampMirror();
  void StampAll();
  void StampControl(std::uint32_t controlId);
  // An event's way: the owner (which camera, the edits then), the writer
  // (after every write asked for before it), the owner again (applied).
  void OnEventArrived(const camera::ControlEvent& event, std::uint64_t generation);
  void CheckEventOnWriter(const camera::ControlEvent& event, std::uint64_t generation,
                          const EditCounts& asked);
  void ApplyEvent(const camera::ControlEvent& event, std::uint64_t generation,
                  const EditCounts& asked, bool newest);
  // The owner now shows the camera taken as `generation`.
  void ShowGeneration(std::uint64_t generation);
  // The profile file's watch, and a new list of what it stores after
  // another program changed it.
  void FollowProfileFile();
  void RelistStoredProfiles();
  // A row's write that never reached the camera, which went: the row shows
  // again what the camera had.
  void ShowWhatTheCameraHas(int row, std::int32_t value, std::int32_t mode,
                            std::uint64_t generation);

  SessionEnvironment m_environment;
  bool m_started = false;
  std::vector<SessionListener*> m_listeners;

  // The owner's side.
  bool m_hasCamera = false;
  bool m_disconnected = false;
  std::u16string m_deviceId;
  std::u16string m_shownLabel;
  CameraInterfaces m_interfaces;
  camera::RefPtr<camera::IBaseFilter> m_shownFilter;
  CameraReading m_state;
  Toggles m_toggles;
  EditCounts m_edits;
  std::vector<CameraChoice> m_cameras;
  profiles::ProfileList m_profiles;
  // The other controls' settings of the listed profiles, read with the
  // list, so that a profile chosen is applied at once, in its place among
  // the writes, whatever the file thread is waiting for.
  struct ListedExtras {
    std::u16string name;
    profiles::ExtraSettings extras;
  };
  std::vector<ListedExtras> m_listedExtras;
  void KeepListedExtras(std::u16string_view name, profiles::ExtraSettings extras);
  profiles::ExtraSettings ListedExtrasOf(std::u16string_view name) const;
  int m_saving = 0;

  // The writer's side: the camera and what it knows of it.
  BoundCamera m_camera;
  std::u16string m_cameraId;
  bool m_cameraGone = false;
  // Counts the cameras taken; events of an earlier one are dropped.
  std::uint64_t m_generation = 0;
  camera::RefPtr<camera::IControlEvents> m_controlEvents;
  std::array<std::int64_t, kRowCount> m_rowWrittenNs{};
  // What each row of the camera taken holds, where known: read when it was
  // taken, or the value of this session's last write that it took; any other
  // write or a change of another program's makes it unknown.
  struct CameraHas {
    bool known = false;
    std::int32_t value = 0;
    std::int32_t mode = 0;
  };
  std::array<CameraHas, kRowCount> m_cameraHas{};
  std::int64_t m_mirrorWrittenNs = 0;
  std::vector<std::pair<std::uint32_t, std::int64_t>> m_controlWrittenNs;
  std::int64_t m_allControlsWrittenNs = 0;  // Default, a profile applied

  // The owner's side of the events: the camera it shows, and events of a
  // camera taken whose look has not reached it yet.
  std::uint64_t m_shownGeneration = 0;
  bool m_follows = false;
  std::vector<std::pair<camera::ControlEvent, std::uint64_t>> m_earlyEvents;

  // Tasks sent to the owner find the session through this; once it is gone
  // they are dropped. The threads read only the weak pointer, made once.
  std::shared_ptr<CameraSession*> m_self = std::make_shared<CameraSession*>(this);
  const std::weak_ptr<CameraSession*> m_weakSelf = m_self;
  // Declared after the camera, so that they end before it goes, and the
  // watcher last, so that it ends first.
  TaskThread m_files;
  CameraWriter m_writer;
  std::shared_ptr<std::atomic<bool>> m_lookPending = std::make_shared<std::atomic<bool>>(false);
  // The writer's side; it posts only to the owner, so it ends before the
  // writer without waiting for it.
  std::unique_ptr<camera::ControlEventWatcher> m_eventWatcher;
  std::unique_ptr<camera::DeviceWatcher> m_watcher;
  // The profile file's watch (owner's side), made on the file thread; it
  // only posts to the owner.
  std::shared_ptr<platform::FileWatch> m_profileWatch;
};

}  // namespace session
