/*
 * Answers look-ups by reading every stored record through a short-lived ProfileStore and filtering
 * the result in memory by camera, and for FindProfile also by name. The file's condition travels
 * back through an optional pointer, which lets a caller tell an empty result from an unreadable
 * file.
 */
#include "profiles/profile_list.h"

#include "profiles/profile_store.h"

namespace profiles {
namespace {

ProfileList LoadList(const platform::Platform& platform, FileCondition* condition,
                     std::vector<ExtraSettings>* extras = nullptr) {
  ProfileList list;
  ProfileStore store(platform);
  // A failed load leaves the list with what could be read, possibly nothing.
  store.LoadAllProfiles(list, extras);
  // Read after the load, because opening the file is what sets it.
  if (condition != nullptr) *condition = store.LastCondition();
  return list;
}

}  // namespace

ProfileList ListCameraProfiles(const platform::Platform& platform, std::u16string_view deviceId,
                               FileCondition* condition) {
  ProfileList all = LoadList(platform, condition);
  ProfileList result;
  for (const CameraProfile& record : all) {
    if (BelongsToCamera(record, deviceId)) result.push_back(record);
  }
  return result;
}

ProfileList ListCameraProfiles(const platform::Platform& platform, std::u16string_view deviceId,
                               std::vector<ExtraSettings>& extras, FileCondition* condition) {
  std::vector<ExtraSettings> allExtras;
  const ProfileList all = LoadList(platform, condition, &allExtras);
  ProfileList result;
  extras.clear();
  // One pass over the file appends to both lists, so index i means the same record in each.
  for (std::size_t i = 0; i < all.size() && i < allExtras.size(); ++i) {
    if (!BelongsToCamera(all[i], deviceId)) continue;
    result.push_back(all[i]);
    // Pushed together with its record, so extras[k] belongs to result[k]; moving is fine because
    // allExtras is local.
    extras.push_back(std::move(allExtras[i]));
  }
  return result;
}

bool FindProfile(const platform::Platform& platform, std::u16string_view deviceId, std::u16string_view name,
                 CameraProfile& profile, FileCondition* condition) {
  // Set before the early return, so an empty name also leaves the caller a defined condition.
  if (condition != nullptr) *condition = FileCondition::Sound;
  if (name.empty()) return false;
  const ProfileList all = LoadList(platform, condition);
  bool found = false;
  for (const CameraProfile& record : all) {
    if (BelongsToCamera(record, deviceId) && HasProfileName(record, name)) {
      // The scan goes on after a match, so with matches at positions 1 and 4 the one at 4 remains.
      profile = record;
      found = true;
    }
  }
  return found;
}

}  // namespace profiles
