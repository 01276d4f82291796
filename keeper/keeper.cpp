/*
 * Keeps one user's cameras at their last settings. Reconcile matches the kept entries to the
 * devices present, forgets those that are gone, and opens the ones this user may have, applying
 * their settings once. OnNotice and OnCameraReadable then feed this program's writes and the
 * cameras' reports into each camera's ChangeRules, and OnTime decides the groups whose deadline,
 * told by NextDeadline, has come. Waiting notices and events must be handed in before OnTime, or
 * an own write may be taken for another program's. Recent settings are held in m_recent and laid
 * over the stored ones by SettingsOf.
 */
#include "keeper/keeper.h"

#include <algorithm>

#include "keeper/settings_apply.h"
#include "platform/text.h"
#include "profiles/camera_memory.h"
#include "profiles/camera_profile.h"

namespace keeper {
namespace {

using profiles::LastSetting;

// Lowers ASCII capitals so that ids differing only in letter case share one entry of m_recent.
// When ToDevVidPid gives nothing the key is empty, and Remember then keeps nothing.
std::u16string CameraKey(std::u16string_view deviceId) {
  std::u16string key(profiles::ToDevVidPid(deviceId));
  for (char16_t& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return key;
}

// Ids for which ToDevVidPid gives nothing match no camera, not even each other; otherwise all such
// cameras would pass for one.
bool SameCamera(std::u16string_view a, std::u16string_view b) {
  return !profiles::ToDevVidPid(a).empty() &&
         platform::EqualsNoCase(profiles::ToDevVidPid(a), profiles::ToDevVidPid(b));
}

std::string Describe(const LastSetting& setting) {
  return setting.key + "=" + (setting.automatic ? std::string("auto") : std::to_string(setting.value));
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += (out.empty() ? "" : ", ") + word;
  return out;
}

}  // namespace

Keeper::Keeper(const platform::Platform& services, platform::SeatService& seats, CameraSource& cameras,
               profiles::LastSettingsRecorder& recorder, KeeperLog& log, KeeperOptions options)
    : m_services(services), m_seats(seats), m_cameras(cameras), m_recorder(recorder), m_log(log),
      m_options(options) {}

Keeper::~Keeper() = default;

std::string Keeper::Label(const Kept& kept) const {
  if (kept.name.empty()) return "camera " + kept.node;
  return "camera \"" + platform::Utf16ToUtf8(kept.name) + "\" (" + kept.node + ")";
}

Keeper::Owner Keeper::OwnerOf(const std::string& node) {
  // Without seats, or on a device of no seat, a camera is whoever's can open it.
  if (!m_seats.HasSeats()) return Owner::Us;
  const std::optional<std::string> seat = m_seats.DeviceSeat(node);
  if (!seat) return Owner::NotKnownYet;
  if (seat->empty()) return Owner::Us;
  // A seat with no active user counts as someone else's, so its cameras are left alone.
  const std::optional<std::uint32_t> active = m_seats.ActiveUser(*seat);
  return active && *active == m_options.uid ? Owner::Us : Owner::Others;
}

void Keeper::Close(Kept& kept) {
  kept.camera.reset();
  // Pending changes and given-up controls belong to the handle just dropped; the next opening
  // starts without them.
  kept.rules.Replugged();
}

void Keeper::WaitForAccess(Kept& kept, camera::Status status) {
  // Whatever the failure, the entry ends up closed and waiting, and the next Reconcile tries it
  // again. Only the log line depends on the status, and it is written once per wait.
  Close(kept);
  kept.state = State::Waiting;
  // A camera unplugged while it is looked at fails too; the hotplug that
  // follows forgets it.
  if (kept.toldWaiting || status != camera::StatusAccessDenied) return;
  kept.toldWaiting = true;
  m_log.Line(Label(kept) + ": permission denied; waiting until this user may open it");
}

void Keeper::Reconcile(Millis now) {
  const std::vector<CameraInfo> cameras = m_cameras.List();
  const std::vector<UnopenedCamera> unopened = m_cameras.ListUnopened();

  // Gone, or its node now names another camera: forgotten, so that a camera
  // plugged in again gets its settings again and starts over.
  std::erase_if(m_kept, [&](const std::unique_ptr<Kept>& kept) {
    const auto listed = std::find_if(cameras.begin(), cameras.end(), [&](const CameraInfo& c) { return c.node == kept->node; });
    // An entry made from the unopened list has no device id to compare yet, so it stays and takes
    // the id of the listed camera in the loop below.
    if (listed != cameras.end()) return !kept->deviceId.empty() && !SameCamera(listed->deviceId, kept->deviceId);
    return std::none_of(unopened.begin(), unopened.end(), [&](const UnopenedCamera& u) { return u.node == kept->node; });
  });
  // Finds the entry of a node or makes one. Entries are held by pointer, so the reference returned
  // stays good when m_kept grows.
  const auto find = [&](const std::string& node) -> Kept& {
    for (const std::unique_ptr<Kept>& kept : m_kept) {
      if (kept->node == node) return *kept;
    }
    m_kept.push_back(std::make_unique<Kept>());
    m_kept.back()->node = node;
    m_kept.back()->rules = ChangeRules(m_options.timing);
    return *m_kept.back();
  };
  const auto leave = [&](Kept& kept, Owner owner) {
    if (kept.state == State::Open) Close(kept);
    kept.state = State::NotOurs;
    // Applied again once this user's session is the seat's again.
    kept.applied = false;
    kept.toldWaiting = false;
    // A camera udev is still busy with is looked at again once it is done.
    if (owner == Owner::NotKnownYet) return;
    if (!kept.toldNotOurs) {
      kept.toldNotOurs = true;
      m_log.Line(Label(kept) + ": left alone, the session active on its seat is not this user's");
    }
  };

  for (const CameraInfo& info : cameras) {
    if (info.isVirtual || info.deviceId.empty() || info.node.empty()) continue;
    Kept& kept = find(info.node);
    kept.deviceId = info.deviceId;
    kept.name = info.name;
    if (const Owner owner = OwnerOf(info.node); owner != Owner::Us) {
      leave(kept, owner);
      continue;
    }
    kept.toldNotOurs = false;
    // A camera already open keeps its handle and its pending group, so repeated calls do not
    // disturb a decision under way.
    if (kept.state != State::Open) OpenAndApply(kept, info, now);
  }
  for (const UnopenedCamera& camera : unopened) {
    Kept& kept = find(camera.node);
    if (const Owner owner = OwnerOf(camera.node); owner != Owner::Us) {
      leave(kept, owner);
      continue;
    }
    kept.toldNotOurs = false;
    // A handle taken earlier stays good when the access list changes.
    if (kept.state != State::Open) WaitForAccess(kept, camera.status);
  }
}

void Keeper::OpenAndApply(Kept& kept, const CameraInfo& info, Millis now) {
  camera::Status status = camera::StatusFail;
  std::unique_ptr<KeptCamera> camera = m_cameras.Open(info, status);
  if (!camera) {
    WaitForAccess(kept, status);
    return;
  }
  kept.camera = std::move(camera);
  kept.state = State::Open;
  kept.toldWaiting = false;
  kept.rules = ChangeRules(m_options.timing);
  if (kept.applied) return;
  // Set before anything is read or written, so the settings are tried once per connection even
  // when auto-restore is off or a control refuses. It is cleared when the camera passes to another
  // session, and goes with the entry when the camera is unplugged.
  kept.applied = true;
  if (!profiles::ReadCameraMemory(m_services).RestoreOnConnect()) {
    m_log.Line(Label(kept) + ": auto-restore is off, left as it came");
    return;
  }
  const std::vector<LastSetting> settings = SettingsOf(kept.deviceId, now);
  if (settings.empty()) {
    m_log.Line(Label(kept) + ": nothing was set for it yet");
    return;
  }
  std::vector<std::string> failed;
  const std::vector<std::string> written = Apply(kept, settings, {}, failed);
  m_log.Line(Label(kept) + ": " +
             (written.empty() ? "already as last set" : "last settings applied: " + DescribeSettings(settings, written)) +
             (failed.empty() ? "" : "; refused: " + Join(failed)));
}

// Recent settings win over stored ones. If the file says 10 for a key and m_recent says 20, the
// result holds 20, and a key known only to m_recent is appended. Entries older than the recent
// window are erased on the way, after which the file alone counts for them.
std::vector<LastSetting> Keeper::SettingsOf(const std::u16string& deviceId, Millis now) {
  std::vector<LastSetting> settings = ReadStoredSettings(m_services, deviceId).settings;
  const auto recent = m_recent.find(CameraKey(deviceId));
  if (recent == m_recent.end()) return settings;
  for (auto entry = recent->second.begin(); entry != recent->second.end();) {
    if (entry->second.at < now - m_options.recentWindow) {
      // erase returns the next entry, so the loop must not step forward as well.
      entry = recent->second.erase(entry);
      continue;
    }
    const auto same = std::find_if(settings.begin(), settings.end(),
                                   [&](const LastSetting& s) { return s.key == entry->first; });
    if (same != settings.end()) {
      *same = entry->second.setting;
    } else {
      settings.push_back(entry->second.setting);
    }
    ++entry;
  }
  return settings;
}

std::vector<std::string> Keeper::Apply(Kept& kept, const std::vector<LastSetting>& settings,
                                       const std::set<std::string>& leave, std::vector<std::string>& failed) {
  if (!kept.camera) return {};
  // Controls to be left, and those given up earlier, are passed over; they turn up neither as
  // written nor as failed unless ApplySettings says so itself.
  Applied applied = ApplySettings(*kept.camera, settings, [&](const std::string& key) {
    return leave.count(key) != 0 || kept.rules.IsGivenUp(key);
  });
  failed = std::move(applied.failed);
  return applied.written;
}

void Keeper::Remember(const std::u16string& deviceId, const LastSetting& setting, Millis now) {
  const std::u16string key = CameraKey(deviceId);
  if (key.empty()) return;
  // Bounded as the file is.
  if (m_recent.size() >= profiles::MaxLastSettingsCameras && m_recent.count(key) == 0) m_recent.clear();
  std::map<std::string, Recent>& settings = m_recent[key];
  // A camera at its limit still takes new values for keys it holds; only further keys are turned
  // away.
  if (settings.size() >= profiles::MaxLastSettingsPerCamera && settings.count(setting.key) == 0) return;
  settings[setting.key] = Recent{setting, now};
}

void Keeper::OnNotice(std::uint64_t peer, const profiles::OwnWriteNotice& notice, Millis now) {
  // Ids are a sender's own; the connection tells senders apart.
  const std::uint64_t id = (peer << 40) ^ notice.id;
  // The rules compare this with the times of camera events, so the sender's own time is used, not
  // the moment the notice arrived. The arrival time serves only for the age in m_recent.
  const Millis at = static_cast<Millis>(notice.atMs);
  for (const std::unique_ptr<Kept>& kept : m_kept) {
    if (kept->state != State::Open || !SameCamera(kept->deviceId, notice.deviceId)) continue;
    if (notice.phase == profiles::OwnWriteNotice::Phase::Begin) {
      kept->rules.OwnWrite(id, notice.setting, at);
    } else {
      kept->rules.OwnWritten(id, at);
    }
  }
  // Only a finished write that succeeded is remembered, so an announcement alone does not become a
  // last setting. This needs no open camera.
  if (notice.phase == profiles::OwnWriteNotice::Phase::End && notice.succeeded) {
    Remember(notice.deviceId, notice.setting, now);
  }
}

void Keeper::OnCameraReadable(const std::string& node, Millis now) {
  const auto found = std::find_if(m_kept.begin(), m_kept.end(), [&](const std::unique_ptr<Kept>& kept) {
    return kept->node == node && kept->state == State::Open;
  });
  if (found == m_kept.end()) return;
  Kept& kept = **found;
  std::vector<ObservedChange> changes;
  // Changes collected before the loss are dropped with the camera. The erase below destroys the
  // entry that kept refers to, so nothing may use it afterwards.
  if (!kept.camera->TakeChanges(changes)) {
    // Unplugged: forgotten; the hotplug that follows finds it again if it comes back.
    m_kept.erase(found);
    return;
  }
  (void)now;
  for (const ObservedChange& change : changes) kept.rules.Changed(change.setting, change.at);
}

void Keeper::OnTime(Millis now) {
  for (const std::unique_ptr<Kept>& kept : m_kept) {
    if (kept->state != State::Open) continue;
    const std::optional<Millis> deadline = kept->rules.Deadline();
    if (deadline && *deadline <= now) Decide(*kept, now);
  }
}

void Keeper::Decide(Kept& kept, Millis now) {
  const Decision decision = kept.rules.Decide(now);
  // Own writes are remembered ahead of the KeepOn check, so they count for a later restore even
  // while keeping is off.
  for (const LastSetting& own : decision.own) Remember(kept.deviceId, own, now);
  // Controls are given up only in a decision that also puts back, so leaving here loses no log
  // line about them.
  if (decision.adopt.empty() && !decision.putBack) return;
  // The rules have already cleared the group, so changes made while keeping is off are not adopted
  // or undone once it is turned on.
  if (!profiles::ReadCameraMemory(m_services).KeepOn()) return;

  for (const LastSetting& adopted : decision.adopt) {
    // Held in memory besides being recorded, so that a put-back soon after does not depend on the
    // stored file having it.
    Remember(kept.deviceId, adopted, now);
    m_recorder.Record(kept.deviceId, adopted);
    m_log.Line(Label(kept) + ": another program set " + Describe(adopted) + ", kept as the user's");
  }
  for (const std::string& key : decision.givenUp) {
    m_log.Line(Label(kept) + ": another program keeps changing " + key +
               "; no longer put back until the camera is plugged in again");
  }
  if (!decision.putBack) return;
  const std::vector<LastSetting> settings = SettingsOf(kept.deviceId, now);
  std::vector<std::string> failed;
  const std::vector<std::string> written = Apply(kept, settings, decision.leave, failed);
  // Only controls really written get a put-back time; one that was refused or left alone does not
  // start a new fight window.
  kept.rules.PutBack(written, now);
  // Controls given up are left to the other program without a word each time.
  const bool onlyGivenUp = written.empty() && failed.empty() &&
                           std::all_of(decision.changedByOthers.begin(), decision.changedByOthers.end(),
                                       [&](const std::string& key) { return kept.rules.IsGivenUp(key); });
  if (onlyGivenUp) return;
  m_log.Line(Label(kept) + ": another program changed " + Join(decision.changedByOthers) + " at once; " +
             (written.empty() ? "nothing to put back" : "put back " + DescribeSettings(settings, written)) +
             (failed.empty() ? "" : "; refused: " + Join(failed)));
}

std::optional<Millis> Keeper::NextDeadline() const {
  std::optional<Millis> next;
  for (const std::unique_ptr<Kept>& kept : m_kept) {
    if (kept->state != State::Open) continue;
    const std::optional<Millis> deadline = kept->rules.Deadline();
    // The earliest deadline wins: with cameras due at 900 and 700 the caller is to wake at 700.
    if (deadline && (!next || *deadline < *next)) next = deadline;
  }
  return next;
}

std::vector<Keeper::Wait> Keeper::CameraDescriptors() const {
  std::vector<Wait> waits;
  for (const std::unique_ptr<Kept>& kept : m_kept) {
    // A camera without an event source has the descriptor -1 and is left out of the poll. The node
    // goes along because OnCameraReadable finds the camera by it.
    if (kept->state != State::Open || !kept->camera || kept->camera->Descriptor() < 0) continue;
    waits.push_back(Wait{kept->camera->Descriptor(), kept->camera->PollEvents(), kept->node});
  }
  return waits;
}

std::vector<std::string> Keeper::NodesWaitingForAccess() const {
  std::vector<std::string> nodes;
  for (const std::unique_ptr<Kept>& kept : m_kept) {
    // Waiting covers every failed opening, not only a denied permission.
    if (kept->state == State::Waiting) nodes.push_back(kept->node);
  }
  return nodes;
}

}  // namespace keeper
