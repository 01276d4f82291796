// The rules both front ends apply to a camera's profiles and to the memory
// beside them: a save of a stored name, the trim to MaxProfilesPerCamera in
// the order the list shows, the profile remembered for the camera. Each
// change of the profile file is one transaction of the store under its
// lock. These are file operations that may wait for another program; the
// session runs them on its file thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "profiles/camera_profile.h"
#include "profiles/profile_list.h"
#include "profiles/profile_store.h"

namespace session {

// What a save does with a name the camera already has a profile of (letter
// case ignored): the window refuses it, the command line replaces it only
// when asked.
enum class SaveRule { KeepStored, ReplaceStored };

struct SaveOutcome {
  enum class Result { Saved, Replaced, NameTaken, Failed };
  Result result = Result::Failed;
  profiles::StoreFailure failure = profiles::StoreFailure::None;  // of a failed save
  platform::LockProblem lockProblem = platform::LockProblem::None;  // for StoreFailure::LockUnusable
  // The camera's profiles after the save, in the order a list shows them.
  profiles::ProfileList list;
  bool remembered = false;  // the memory names the saved profile now
  profiles::FileFailure memoryFailure;  // why it does not

  bool Stored() const { return result == Result::Saved || result == Result::Replaced; }
};

// Stores `profile` for its camera by `rule` and trims the camera's profiles
// to MaxProfilesPerCamera, in one read-modify-write of the file: the new
// profile first, then the others in the order of `shown` (what the list
// showed), then any the list did not show (another program's) in file
// order; those beyond the limit are removed, never the one just saved. A
// replaced profile keeps its place and its LED and video-off states, which
// only profiles know. A stored profile is then remembered for the camera.
// `extras`, the camera's other controls, go with the record: each replaces
// the stored setting of the same control, others stored stay.
// Each change waits for another program's lock of the file as `wait` says.
SaveOutcome SaveProfile(const platform::Platform& services, const profiles::CameraProfile& profile,
                        SaveRule rule, const profiles::ProfileList& shown,
                        const profiles::ExtraSettings& extras = {}, const platform::LockWait& wait = {});

// The other controls' settings kept in the stored record of the profile's
// camera and name; none when it holds none or cannot be read.
profiles::ExtraSettings ProfileExtras(const platform::Platform& services,
                                      const profiles::CameraProfile& profile);

struct DeleteOutcome {
  bool found = false;    // the camera had a profile of that name
  bool deleted = false;  // and the file no longer holds it
  // Refused when the camera has no such profile; else why the file could
  // not be changed (or, before anything was found, read or locked).
  profiles::StoreFailure failure = profiles::StoreFailure::None;
  platform::LockProblem lockProblem = platform::LockProblem::None;
  profiles::ProfileList list;  // the camera's profiles after it, in list order
  bool forgotten = true;       // false: the memory named it and could not be written
  profiles::FileFailure memoryFailure;  // why it could not
};

// Removes the camera's profile `name` and forgets it when it is the one
// remembered.
DeleteOutcome DeleteProfile(const platform::Platform& services, std::u16string_view deviceId,
                            std::u16string_view name, const profiles::ProfileList& shown,
                            const platform::LockWait& wait = {});

// The camera's profiles in file order; `condition` (when given) says what
// the read found in the file's place.
profiles::ProfileList ListProfiles(const platform::Platform& services, std::u16string_view deviceId,
                                   profiles::FileCondition* condition = nullptr);
// The same, with the other controls' settings each record keeps at its
// place in `extras`, in one read of the file.
profiles::ProfileList ListProfiles(const platform::Platform& services, std::u16string_view deviceId,
                                   std::vector<profiles::ExtraSettings>& extras);

// The camera's records of `all` (file order) in the order a list shows them:
// `first` (when given) first, then those of `shown`, then the rest.
profiles::ProfileList ListOrder(const profiles::ProfileList& records, const profiles::ProfileList& shown,
                                const profiles::CameraProfile* first = nullptr);

// The memory: the profile last chosen or saved for a camera. False when the
// file had to be written and could not be.
bool RememberProfile(const platform::Platform& services, std::u16string_view deviceId,
                     std::u16string_view name, const platform::LockWait& wait = {},
                     profiles::FileFailure* failure = nullptr);
std::u16string RememberedProfile(const platform::Platform& services, std::u16string_view deviceId,
                                 profiles::FileCondition* condition = nullptr);

}  // namespace session
