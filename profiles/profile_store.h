// Saves, deletes and loads camera profiles in the user's profile file; each
// change reads the whole file and writes it back whole under the file's
// lock, and a load only reads.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/file_lock.h"
#include "platform/platform.h"
#include "profiles/camera_profile.h"
#include "profiles/extra_settings.h"
#include "profiles/profile_element_map.h"
#include "profiles/product_folder.h"
#include "profiles/profile_list.h"
#include "profiles/store_failure.h"
#include "profiles/xml/xml_file_document.h"

namespace profiles {

inline constexpr char16_t ProfileFileName[] = u"WebCamSetting.xml";
// The deepest the file's elements nest: the root, its records, their
// other-control children. A deeper file is damaged.
inline constexpr std::size_t ProfileFileDepth = 3;

class ProfileStore;

// The records of the file inside one read-modify-write (ProfileStore::Edit).
class ProfileEditor {
 public:
  // Every record, of every camera, in file order.
  ProfileList Records();
  // As SaveProfile: replaces the record of the same camera and name in
  // place, or appends it, with `extras` when given; false for a name or
  // camera of blanks only.
  bool Store(const CameraProfile& profile, const ExtraSettings* extras = nullptr);
  // Removes the first record of the profile's camera and name.
  void Remove(const CameraProfile& profile);

 private:
  friend class ProfileStore;
  explicit ProfileEditor(ProfileStore& store) : m_store(store) {}
  ProfileStore& m_store;
};

// One store serves one operation: construct, call one of them, destroy.
class ProfileStore {
 public:
  // A save or delete waits for another process's lock as `wait` says.
  explicit ProfileStore(const platform::Platform& platform, platform::LockWait wait = {});

  // Replaces the stored record of the same camera and name (letter case
  // ignored) in place, or appends it. A name or camera identifier of blanks
  // only is refused before the file is touched.
  // A record that is replaced keeps the camera's other controls it held.
  bool SaveProfile(const CameraProfile& profile);
  // The same, with the camera's other controls as they are now: each
  // replaces the stored setting of the same control; stored settings of
  // controls `extras` does not name (a control the camera no longer has)
  // are kept.
  bool SaveProfile(const CameraProfile& profile, const ExtraSettings& extras);
  // Removes the first record of the profile's camera and name; true also
  // when none matched.
  bool DeleteProfile(const CameraProfile& profile);
  // Appends every stored record, of every camera, behind what `list` holds.
  // Only reads: no lock is taken and nothing is written, a damaged file
  // included (the next save keeps it aside; LastCondition() tells). False,
  // with StoreFailure::NotReadable, when the file or its folder may not be
  // read. With `extras`, each record's other-control settings are appended
  // there alongside it, from the same read.
  bool LoadAllProfiles(ProfileList& list, std::vector<ExtraSettings>* extras = nullptr);
  // The other controls' settings of the first record of the profile's camera
  // and name; empty when there is no such record or it holds none. Only
  // reads, as LoadAllProfiles does.
  bool LoadProfileExtras(const CameraProfile& profile, ExtraSettings& extras);
  // Several changes as one read-modify-write: `edit` looks at and changes
  // the records, and what it leaves is written back when the file changed.
  // When `edit` returns false nothing is written and the result is false
  // with StoreFailure::Refused.
  bool Edit(const std::function<bool(ProfileEditor&)>& edit);

  // Reads the records of a profile file's bytes as LoadAllProfiles reads
  // the file, without touching any file; for checks of outside input.
  bool ReadProfilesFromBytes(const void* data, std::size_t size, ProfileList& list);
  // The same, with each record's other-control settings appended to
  // `extras` alongside the record appended to `list`.
  bool ReadProfilesFromBytes(const void* data, std::size_t size, ProfileList& list,
                             std::vector<ExtraSettings>& extras);

  // Why the last save or delete failed.
  StoreFailure LastFailure() const { return m_failure.failure; }
  // Why its lock could not be taken, for StoreFailure::LockUnusable.
  platform::LockProblem LastLockProblem() const { return m_failure.lockProblem; }
  // What the last operation found in the file's place.
  FileCondition LastCondition() const { return m_condition; }

  // The document of the last operation, for checks of what it read or wrote.
  xml::XmlFileDocument& Document() { return m_document; }

 private:
  friend class ProfileEditor;
  template <typename Change>
  bool ReadModifyWrite(Change&& change);
  bool OpenProfileFile(std::optional<platform::FileLock>* lock);
  bool OpenForReading();
  bool GetProfileFilePath(PathBuffer path);
  xml::XmlNode FindProfileElement(const CameraProfile& profile);
  bool StoreProfileElement(const CameraProfile& profile, const ExtraSettings* extras);
  bool RemoveProfileElement(const CameraProfile& profile);
  bool ReadAllProfileElements(ProfileList& list, std::vector<ExtraSettings>* extras = nullptr);

  const platform::Platform& m_platform;
  platform::LockWait m_wait;
  FileFailure m_failure;
  FileCondition m_condition = FileCondition::Sound;
  xml::XmlFileDocument m_document{ProfileRootName};
};

}  // namespace profiles
