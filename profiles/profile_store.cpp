#include "profiles/profile_store.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/text.h"
#include "profiles/profile_attribute_table.h"

namespace profiles {
namespace {

// Only the space character counts as blank here, as the name dialog gives it.
bool IsBlankOnly(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

const std::u16string* CellText(const ProfileElementMap& map, std::size_t cell) {
  return map.Cells()[cell].Text();
}

// Compares the element's texts in the form a record would hold them, so an
// overlong hand-edited text matches what a load of it gives.
bool SameRecord(const ProfileElementMap& map, const CameraProfile& profile) {
  const std::u16string* name = CellText(map, CellProfileName);
  const std::u16string* camera = CellText(map, CellDevVidPid);
  const std::u16string_view nameText = name != nullptr ? ToProfileName(*name) : std::u16string_view();
  const std::u16string_view cameraText = camera != nullptr ? ToDevVidPid(*camera) : std::u16string_view();
  return platform::EqualsNoCase(nameText, ProfileNameText(profile)) &&
         platform::EqualsNoCase(cameraText, DevVidPidText(profile));
}

// Reads each record under `root` into the map's cells, a fresh set per
// record: attributes a record lacks read as zero or empty, never as the
// previous record's values. Text a hand-edited file may hold between
// records is no record. Stops when `visit` returns false.
template <typename Visit>
void ForEachRecord(xml::XmlNode root, ProfileElementMap& map, Visit visit) {
  for (xml::XmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    map.ClearCells();
    map.Attach(child);
    if (xml::Failed(map.ReadAttributes()) || !visit(child)) return;
  }
}

}  // namespace

ProfileStore::ProfileStore(const platform::Platform& platform, platform::LockWait wait)
    : m_platform(platform), m_wait(std::move(wait)) {
  m_document.SetMaxElementDepth(ProfileFileDepth);
}

// Every change of the file is this one read-modify-write: the whole file is
// read, changed in memory and written back only when its bytes differ,
// under the file's lock, so that a change another process (the window, the
// command line) makes meanwhile is never written over. Nothing is written
// without the lock.
template <typename Change>
bool ProfileStore::ReadModifyWrite(Change&& change) {
  m_failure = {StoreFailure::Other, platform::LockProblem::None};
  std::optional<platform::FileLock> lock;
  if (!OpenProfileFile(&lock) || !change()) return false;
  if (!m_document.Commit()) {
    m_failure.failure = StoreFailureFromFileError(m_document.LastCommitError());
    if (m_failure.failure == StoreFailure::None) m_failure.failure = StoreFailure::Other;
    return false;
  }
  m_failure = {};
  return true;
}

bool ProfileStore::SaveProfile(const CameraProfile& profile) {
  m_failure = {StoreFailure::Refused, platform::LockProblem::None};
  if (IsBlankOnly(ProfileNameText(profile))) return false;
  if (IsBlankOnly(DevVidPidText(profile))) return false;
  return ReadModifyWrite([&] { return StoreProfileElement(profile, nullptr); });
}

bool ProfileStore::SaveProfile(const CameraProfile& profile, const ExtraSettings& extras) {
  m_failure = {StoreFailure::Refused, platform::LockProblem::None};
  if (IsBlankOnly(ProfileNameText(profile))) return false;
  if (IsBlankOnly(DevVidPidText(profile))) return false;
  return ReadModifyWrite([&] { return StoreProfileElement(profile, &extras); });
}

bool ProfileStore::LoadProfileExtras(const CameraProfile& profile, ExtraSettings& extras) {
  extras.clear();
  if (!OpenForReading()) return false;
  extras = ReadRecordExtras(FindProfileElement(profile));
  return true;
}

bool ProfileStore::DeleteProfile(const CameraProfile& profile) {
  return ReadModifyWrite([&] { return RemoveProfileElement(profile); });
}

bool ProfileStore::LoadAllProfiles(ProfileList& list, std::vector<ExtraSettings>* extras) {
  return OpenForReading() && ReadAllProfileElements(list, extras);
}

bool ProfileStore::Edit(const std::function<bool(ProfileEditor&)>& edit) {
  bool declined = false;
  const bool done = ReadModifyWrite([&] {
    ProfileEditor editor(*this);
    declined = !edit(editor);
    return !declined;
  });
  if (declined) m_failure = {StoreFailure::Refused, platform::LockProblem::None};
  return done;
}

ProfileList ProfileEditor::Records() {
  ProfileList list;
  m_store.ReadAllProfileElements(list);
  return list;
}

bool ProfileEditor::Store(const CameraProfile& profile, const ExtraSettings* extras) {
  if (IsBlankOnly(ProfileNameText(profile)) || IsBlankOnly(DevVidPidText(profile))) return false;
  return m_store.StoreProfileElement(profile, extras);
}

void ProfileEditor::Remove(const CameraProfile& profile) { m_store.RemoveProfileElement(profile); }

bool ProfileStore::ReadProfilesFromBytes(const void* data, std::size_t size, ProfileList& list) {
  return m_document.OpenBytes(data, size) && ReadAllProfileElements(list);
}

bool ProfileStore::ReadProfilesFromBytes(const void* data, std::size_t size, ProfileList& list,
                                         std::vector<ExtraSettings>& extras) {
  return m_document.OpenBytes(data, size) && ReadAllProfileElements(list, &extras);
}

// The file as it is, without its lock: every writer replaces it whole.
bool ProfileStore::OpenForReading() {
  m_failure = {StoreFailure::Other, platform::LockProblem::None};
  if (!OpenProfileFile(nullptr)) return false;
  if (m_condition == FileCondition::NotReadable) {
    m_failure.failure = StoreFailure::NotReadable;
    return false;
  }
  m_failure = {};
  return true;
}

// Binds the document to the profile file and reads it; with `lock`, first
// takes the file's lock into it.
bool ProfileStore::OpenProfileFile(std::optional<platform::FileLock>* lock) {
  m_condition = FileCondition::Sound;
  char16_t path[MaxPathUnits] = {};
  // A path that cannot be worked out must not fall back to a file name
  // relative to wherever the program was started.
  if (!GetProfileFilePath(path)) {
    // Mostly a folder that could not be made where it may not be written.
    m_failure.failure = StoreFailure::FolderNotWritable;
    return false;
  }
  const std::u16string_view pathText = platform::BufferText(path, MaxPathUnits);
  if (!m_document.SetPath(pathText)) return false;
  if (lock != nullptr) {
    lock->emplace(platform::Utf16ToUtf8(pathText), m_wait);
    if (!(*lock)->IsHeld()) {
      m_failure = FailureOfLock(**lock);
      // A folder that cannot be written may be one that cannot be read
      // either, which is what the user needs to hear.
      if (m_failure.failure == StoreFailure::FolderNotWritable && m_document.OpenFile() &&
          m_document.LastLoadOutcome() == xml::LoadOutcome::Unreadable) {
        m_condition = FileCondition::NotReadable;
        m_failure.failure = StoreFailure::NotReadable;
      }
      return false;
    }
  }
  if (!m_document.OpenFile()) return false;
  switch (m_document.LastLoadOutcome()) {
    case xml::LoadOutcome::Unreadable: m_condition = FileCondition::NotReadable; break;
    case xml::LoadOutcome::NotAFile: m_condition = FileCondition::NotAFile; break;
    case xml::LoadOutcome::Damaged: m_condition = FileCondition::Damaged; break;
    case xml::LoadOutcome::NotLoaded:
    case xml::LoadOutcome::Missing:
    case xml::LoadOutcome::Parsed: break;
  }
  return true;
}

bool ProfileStore::GetProfileFilePath(PathBuffer path) {
  const bool result = GetProductDataFolder(m_platform, path);
  const std::u16string_view folder = platform::BufferText(path.data(), path.size());
  const std::u16string_view name = ProfileFileName;
  if (!result || folder.empty() || folder.front() != PathSeparator || !AppendBackslash(path)) {
    std::fill(path.begin(), path.end(), u'\0');
    return false;
  }
  const std::size_t length = platform::BufferText(path.data(), path.size()).size();
  if (length + name.size() >= path.size()) {
    std::fill(path.begin(), path.end(), u'\0');
    return false;
  }
  std::copy(name.begin(), name.end(), path.begin() + static_cast<std::ptrdiff_t>(length));
  return true;
}

xml::XmlNode ProfileStore::FindProfileElement(const CameraProfile& profile) {
  ProfileElementMap map(ProfileFields::Identity);
  xml::XmlNode found;
  ForEachRecord(m_document.Root(), map, [&](xml::XmlNode record) {
    if (SameRecord(map, profile)) found = record;
    return !found;
  });
  return found;
}

bool ProfileStore::StoreProfileElement(const CameraProfile& profile, const ExtraSettings* extras) {
  const xml::XmlNode match = FindProfileElement(profile);
  ProfileElementMap map;
  map.SetDocument(&m_document);
  FillProfileCells(profile, map.Cells());
  const xml::XmlNode root = m_document.Root();
  const xml::Status stored =
      match ? m_document.ReplaceElement(root, map, match, xml::XmlDocument::OldChildren::Keep)
            : m_document.AppendElement(root, map);
  if (xml::Failed(stored)) return false;
  return extras == nullptr || xml::Succeeded(WriteRecordExtras(m_document, map.Element(), *extras));
}

bool ProfileStore::RemoveProfileElement(const CameraProfile& profile) {
  const xml::XmlNode match = FindProfileElement(profile);
  if (match) m_document.Root().RemoveChild(match);
  return true;
}

bool ProfileStore::ReadAllProfileElements(ProfileList& list, std::vector<ExtraSettings>* extras) {
  ProfileElementMap map;
  ForEachRecord(m_document.Root(), map, [&](xml::XmlNode record) {
    list.push_back(ReadProfileCells(map.Cells()));
    if (extras != nullptr) extras->push_back(ReadRecordExtras(record));
    return true;
  });
  return true;
}

}  // namespace profiles
