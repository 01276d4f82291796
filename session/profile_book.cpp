/*
 * Edits a camera's stored profiles and the memory of its last one. SaveProfile and DeleteProfile
 * decide and change inside one store.Edit callback, which fills the captured outcome and returns
 * false when it has nothing to write. Both put the resulting list in order with ListOrder. They
 * touch the memory only after the edit has returned, so a failure there leaves the profile change
 * in place. The other functions pass their work on to the profiles library.
 */
#include "session/profile_book.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "profiles/camera_memory.h"

namespace session {
namespace {

using profiles::CameraProfile;
using profiles::ProfileList;

// Only names are compared, not cameras, so both records must already be known to belong to the
// same one.
bool SameName(const CameraProfile& a, const CameraProfile& b) {
  return profiles::HasProfileName(a, profiles::ProfileNameText(b));
}

// Returns copies in file order, so callers can keep using them while the editor stores or removes
// records.
ProfileList OfCamera(const ProfileList& records, std::u16string_view deviceId) {
  ProfileList camera;
  for (const CameraProfile& record : records) {
    if (profiles::BelongsToCamera(record, deviceId)) camera.push_back(record);
  }
  return camera;
}

}  // namespace

// Each record comes back exactly once. `shown` only supplies positions: a name in it that no
// record has any more adds nothing to the result.
ProfileList ListOrder(const ProfileList& records, const ProfileList& shown, const CameraProfile* first) {
  struct Ranked {
    std::size_t rank;
    // Points into `records`, which must stay unchanged until the copies are made at the end.
    const CameraProfile* record;
  };
  std::vector<Ranked> ranked;
  for (std::size_t index = 0; index < records.size(); ++index) {
    const CameraProfile& record = records[index];
    std::size_t rank = shown.size() + index;
    if (first != nullptr && SameName(record, *first)) {
      rank = 0;
    } else {
      const auto listed = std::find_if(shown.begin(), shown.end(),
                                       [&](const CameraProfile& s) { return SameName(record, s); });
      // With `shown` holding A then B, A ranks 1 and B ranks 2; rank 0 stays free for `first`.
      if (listed != shown.end()) rank = 1 + static_cast<std::size_t>(listed - shown.begin());
    }
    ranked.push_back({rank, &record});
  }
  // The sort must be stable: records of equal rank, such as two that match the same shown name,
  // keep their file order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
  ProfileList ordered;
  for (const Ranked& entry : ranked) ordered.push_back(*entry.record);
  return ordered;
}

SaveOutcome SaveProfile(const platform::Platform& services, const CameraProfile& profile, SaveRule rule,
                        const ProfileList& shown, const profiles::ExtraSettings& extras,
                        const platform::LockWait& wait) {
  SaveOutcome outcome;
  const std::u16string_view deviceId = profiles::DevVidPidText(profile);
  profiles::ProfileStore store(services, wait);
  const bool written = store.Edit([&](profiles::ProfileEditor& editor) {
    const ProfileList camera = OfCamera(editor.Records(), deviceId);
    const auto stored = std::find_if(camera.begin(), camera.end(),
                                     [&](const CameraProfile& p) { return SameName(p, profile); });
    const bool replacing = stored != camera.end();
    // The check sits inside the edit, so that no other program can store the name between the
    // check and the write.
    if (replacing && rule == SaveRule::KeepStored) {
      outcome.result = SaveOutcome::Result::NameTaken;
      return false;
    }
    CameraProfile record = profile;
    if (replacing) {
      record.LedOn = stored->LedOn;
      record.VidOff = stored->VidOff;
    }
    if (!editor.Store(record, &extras)) return false;
    outcome.result = replacing ? SaveOutcome::Result::Replaced : SaveOutcome::Result::Saved;
    // The records are read again because Store has just changed them. A replaced profile is not
    // passed as `first`, so it is placed by `shown`; a new one goes to the front.
    ProfileList ordered =
        ListOrder(OfCamera(editor.Records(), deviceId), shown, replacing ? nullptr : &record);
    // The limit never takes the profile just saved, wherever it stands:
    // until it is reached, one place is kept for it.
    ProfileList kept;
    bool savedSeen = false;
    for (const CameraProfile& entry : ordered) {
      const bool saved = SameName(entry, record);
      savedSeen = savedSeen || saved;
      // If the limit were 3 and the order A, B, C, S with S just saved, A and B pass (0+1 and 1+1
      // are below 3), C fails (2+1) and is removed, and S takes the last place.
      const std::size_t reserved = savedSeen ? 0 : 1;
      if (saved || kept.size() + reserved < static_cast<std::size_t>(profiles::MaxProfilesPerCamera)) {
        kept.push_back(entry);
      } else {
        editor.Remove(entry);
      }
    }
    outcome.list = std::move(kept);
    return true;
  });
  // Tested before `written`, because the callback also returned false for a taken name and the
  // next branch would report it as Failed.
  if (outcome.result == SaveOutcome::Result::NameTaken) {
    outcome.list = ListOrder(ListProfiles(services, deviceId), shown);
    return outcome;
  }
  if (!written) {
    // The callback may have set Saved or Replaced before the write itself failed, so the result is
    // set back.
    outcome.result = SaveOutcome::Result::Failed;
    outcome.failure = store.LastFailure();
    outcome.lockProblem = store.LastLockProblem();
    return outcome;
  }
  outcome.remembered =
      RememberProfile(services, deviceId, profiles::ProfileNameText(profile), wait, &outcome.memoryFailure);
  return outcome;
}

DeleteOutcome DeleteProfile(const platform::Platform& services, std::u16string_view deviceId,
                            std::u16string_view name, const ProfileList& shown, const platform::LockWait& wait) {
  DeleteOutcome outcome;
  profiles::ProfileStore store(services, wait);
  const bool written = store.Edit([&](profiles::ProfileEditor& editor) {
    ProfileList camera = OfCamera(editor.Records(), deviceId);
    const auto stored = std::find_if(camera.begin(), camera.end(), [&](const CameraProfile& p) {
      return profiles::HasProfileName(p, name);
    });
    if (stored == camera.end()) return false;
    outcome.found = true;
    // Remove comes before erase, which invalidates `stored`. The list is then built from the
    // reduced copy without another read.
    editor.Remove(*stored);
    camera.erase(stored);
    outcome.list = ListOrder(camera, shown);
    return true;
  });
  outcome.deleted = written;
  if (!written) {
    // Refused when the camera has no such profile; otherwise why the file
    // could not be read or changed (its lock, say), before anything was found.
    outcome.failure = store.LastFailure();
    outcome.lockProblem = store.LastLockProblem();
  }
  if (!outcome.found) {
    outcome.list = ListOrder(ListProfiles(services, deviceId), shown);
    // After any other failure it is unknown whether the profile exists, so the memory stays as it
    // is. When the camera surely has no such profile, control goes on and a memory that still
    // names it is cleared.
    if (outcome.failure != profiles::StoreFailure::Refused) return outcome;
  } else if (!written) {
    // Replaces the list made in the callback, which already lacks the profile although the file
    // was not changed.
    outcome.list = ListOrder(ListProfiles(services, deviceId), shown);
    return outcome;
  }
  const std::u16string camera(deviceId);
  const std::u16string forgotten(name);
  outcome.forgotten = profiles::UpdateCameraMemory(
      services, [&](profiles::CameraMemory& memory) { memory.ForgetLastProfile(camera, forgotten); }, wait,
      &outcome.memoryFailure);
  return outcome;
}

profiles::ExtraSettings ProfileExtras(const platform::Platform& services, const CameraProfile& profile) {
  profiles::ExtraSettings extras;
  profiles::ProfileStore(services).LoadProfileExtras(profile, extras);
  return extras;
}

ProfileList ListProfiles(const platform::Platform& services, std::u16string_view deviceId,
                         profiles::FileCondition* condition) {
  return profiles::ListCameraProfiles(services, deviceId, condition);
}

ProfileList ListProfiles(const platform::Platform& services, std::u16string_view deviceId,
                         std::vector<profiles::ExtraSettings>& extras) {
  return profiles::ListCameraProfiles(services, deviceId, extras);
}

// A null `failure` is allowed; the caller then learns only from the result that the write failed.
bool RememberProfile(const platform::Platform& services, std::u16string_view deviceId,
                     std::u16string_view name, const platform::LockWait& wait, profiles::FileFailure* failure) {
  const std::u16string camera(deviceId);
  const std::u16string remembered(name);
  return profiles::UpdateCameraMemory(
      services, [&](profiles::CameraMemory& memory) { memory.SetLastProfile(camera, remembered); }, wait, failure);
}

// Returns a string of its own rather than a view, so the result does not depend on the memory
// object read here.
std::u16string RememberedProfile(const platform::Platform& services, std::u16string_view deviceId,
                                 profiles::FileCondition* condition) {
  return profiles::ReadCameraMemory(services, condition).LastProfile(deviceId);
}

}  // namespace session
