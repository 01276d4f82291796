// The keeper of one user: keeps each camera whose seat this user's session
// is active on as the user left it. It applies the last settings when such
// a camera appears, when the user's session becomes the seat's, and when
// the user can first open it; it holds a handle on it (no stream) to hear
// of other programs' changes and answers them by the change rules. It runs
// on one thread, woken by its loop (keeper_loop.h) for each descriptor and
// deadline, and never waits for anything itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "keeper/change_rules.h"
#include "keeper/kept_camera.h"
#include "platform/platform.h"
#include "platform/seats.h"
#include "profiles/last_settings.h"
#include "profiles/last_settings_recorder.h"
#include "profiles/own_writes.h"

namespace keeper {

struct KeeperOptions {
  std::uint32_t uid = 0;  // the user this keeper is
  ChangeTiming timing;
  // This program's own writes and the changes taken from others are kept
  // in memory this long, for the file may not have them yet.
  Millis recentWindow = 10000;
};

class Keeper {
 public:
  // Every argument must outlive the keeper.
  Keeper(const platform::Platform& services, platform::SeatService& seats, CameraSource& cameras,
         profiles::LastSettingsRecorder& recorder, KeeperLog& log, KeeperOptions options);
  ~Keeper();
  Keeper(const Keeper&) = delete;
  Keeper& operator=(const Keeper&) = delete;

  // Looks at every camera again: at start, after a hotplug, a seat change or
  // a change of a node's access list.
  void Reconcile(Millis now);
  // A notice of this program's own write, from connection `peer`.
  void OnNotice(std::uint64_t peer, const profiles::OwnWriteNotice& notice, Millis now);
  // A camera's descriptor became readable.
  void OnCameraReadable(const std::string& node, Millis now);
  // Decides what is due; call with every notice and change read first.
  void OnTime(Millis now);

  std::optional<Millis> NextDeadline() const;
  struct Wait {
    int fd;
    short events;
    std::string node;
  };
  std::vector<Wait> CameraDescriptors() const;
  // Nodes of this user's cameras that cannot be opened yet: their access
  // list changes when the user may.
  std::vector<std::string> NodesWaitingForAccess() const;

 private:
  enum class State { NotOurs, Waiting, Open };
  struct Kept {
    std::string node;
    std::u16string deviceId;
    std::u16string name;
    State state = State::NotOurs;
    std::unique_ptr<KeptCamera> camera;
    ChangeRules rules;
    bool applied = false;   // the last settings were applied since it became this user's
    bool toldWaiting = false;
    bool toldNotOurs = false;
  };
  struct Recent {
    profiles::LastSetting setting;
    Millis at;
  };

  enum class Owner { Us, Others, NotKnownYet };
  Owner OwnerOf(const std::string& node);
  std::string Label(const Kept& kept) const;
  void Close(Kept& kept);
  void OpenAndApply(Kept& kept, const CameraInfo& info, Millis now);
  // Closes and waits for the next look; says so once when access is denied.
  void WaitForAccess(Kept& kept, camera::Status status);
  // The file's last settings with what is newer in memory on top.
  std::vector<profiles::LastSetting> SettingsOf(const std::u16string& deviceId, Millis now);
  // Writes each setting the camera does not hold yet (values before
  // automatic modes), except `leave`; the keys written.
  std::vector<std::string> Apply(Kept& kept, const std::vector<profiles::LastSetting>& settings,
                                 const std::set<std::string>& leave, std::vector<std::string>& failed);
  void Remember(const std::u16string& deviceId, const profiles::LastSetting& setting, Millis now);
  void Decide(Kept& kept, Millis now);

  const platform::Platform m_services;
  platform::SeatService& m_seats;
  CameraSource& m_cameras;
  profiles::LastSettingsRecorder& m_recorder;
  KeeperLog& m_log;
  KeeperOptions m_options;
  std::vector<std::unique_ptr<Kept>> m_kept;
  // By camera (ToDevVidPid form, lower case) and key.
  std::map<std::u16string, std::map<std::string, Recent>> m_recent;
};

}  // namespace keeper
