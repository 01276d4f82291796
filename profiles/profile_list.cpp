#include "profiles/profile_list.h"

#include "profiles/profile_store.h"

namespace profiles {
namespace {

ProfileList LoadList(const platform::Platform& platform, FileCondition* condition) {
  ProfileList list;
  ProfileStore store(platform);
  // A failed load leaves the list with what could be read, possibly nothing.
  store.LoadAllProfiles(list);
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

bool FindProfile(const platform::Platform& platform, std::u16string_view deviceId, std::u16string_view name,
                 CameraProfile& profile, FileCondition* condition) {
  if (condition != nullptr) *condition = FileCondition::Sound;
  if (name.empty()) return false;
  const ProfileList all = LoadList(platform, condition);
  bool found = false;
  for (const CameraProfile& record : all) {
    if (BelongsToCamera(record, deviceId) && HasProfileName(record, name)) {
      profile = record;
      found = true;
    }
  }
  return found;
}

}  // namespace profiles
