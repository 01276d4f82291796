#include "profiles/profile_store.h"

#include <algorithm>

#include "platform/text.h"
#include "profiles/profile_attribute_table.h"
#include "profiles/xml/profile_element_map.h"

namespace profiles {
namespace {

// Only the space character counts as blank here, as the name dialog gives it.
bool IsBlankOnly(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

const std::u16string* CellText(const xml::ProfileElementMap& map, std::size_t cell) {
  return map.Cells()[cell].Text();
}

// Compares the element's texts in the form a record would hold them, so an
// overlong hand-edited text matches what a load of it gives.
bool SameRecord(const xml::ProfileElementMap& map, const CameraProfile& profile) {
  const std::u16string* name = CellText(map, CellProfileName);
  const std::u16string* camera = CellText(map, CellDevVidPid);
  const std::u16string_view nameText = name != nullptr ? ToProfileName(*name) : std::u16string_view();
  const std::u16string_view cameraText = camera != nullptr ? ToDevVidPid(*camera) : std::u16string_view();
  return platform::EqualsNoCase(nameText, ProfileNameText(profile)) &&
         platform::EqualsNoCase(cameraText, DevVidPidText(profile));
}

}  // namespace

ProfileStore::ProfileStore(const platform::Platform& platform) : m_platform(platform) {}

ProfileStore::~ProfileStore() = default;

bool ProfileStore::SaveProfile(const CameraProfile& profile) {
  if (IsBlankOnly(ProfileNameText(profile))) return false;
  if (IsBlankOnly(DevVidPidText(profile))) return false;
  if (!OpenProfileFile()) return false;
  xml::XmlNode match;
  if (!FindProfileElement(profile, &match)) return false;
  const bool changed = match ? ReplaceProfileElement(profile) : AppendProfileElement(profile);
  if (!changed) return false;
  return CommitProfileFile();
}

bool ProfileStore::DeleteProfile(const CameraProfile& profile) {
  return OpenProfileFile() && RemoveProfileElement(profile) && CommitProfileFile();
}

bool ProfileStore::LoadAllProfiles(ProfileList& list) {
  return OpenProfileFile() && ReadAllProfileElements(list) && CommitProfileFile();
}

bool ProfileStore::ReadProfilesFromBytes(const void* data, std::size_t size, ProfileList& list) {
  return OpenBytes(data, size) && ReadAllProfileElements(list);
}

bool ProfileStore::OpenProfileFile() {
  char16_t path[MaxPathUnits] = {};
  // A path that cannot be worked out must not fall back to a file name
  // relative to wherever the program was started.
  if (!GetProfileFilePath(path)) return false;
  if (!SetPath(platform::BufferText(path, MaxPathUnits))) return false;
  return OpenFile();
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

bool ProfileStore::FindProfileElement(const CameraProfile& profile, xml::XmlNode* found) {
  if (found == nullptr) return false;
  *found = xml::XmlNode();
  xml::ProfileElementMap map(xml::ProfileFields::Identity);
  map.SetDocument(this);
  for (xml::XmlNode child = Root().FirstChild(); child; child = child.NextSibling()) {
    // Text a hand-edited file may hold between records is no record.
    if (!child.IsElement()) continue;
    map.ClearCells();
    map.Attach(child);
    if (xml::Failed(map.ReadAttributes())) continue;
    if (SameRecord(map, profile)) {
      *found = child;
      return true;
    }
  }
  return true;
}

bool ProfileStore::AppendProfileElement(const CameraProfile& profile) {
  xml::ProfileElementMap map;
  map.SetDocument(this);
  FillProfileCells(profile, map.Cells());
  return xml::Succeeded(AppendElement(Root(), map));
}

bool ProfileStore::ReplaceProfileElement(const CameraProfile& profile) {
  xml::XmlNode match;
  if (!FindProfileElement(profile, &match)) return false;
  if (!match) return true;
  xml::ProfileElementMap map;
  map.SetDocument(this);
  FillProfileCells(profile, map.Cells());
  return xml::Succeeded(ReplaceElement(Root(), map, match));
}

bool ProfileStore::RemoveProfileElement(const CameraProfile& profile) {
  xml::XmlNode match;
  if (!FindProfileElement(profile, &match)) return false;
  if (match) Root().RemoveChild(match);
  return true;
}

bool ProfileStore::ReadAllProfileElements(ProfileList& list) {
  xml::ProfileElementMap map;
  map.SetDocument(this);
  for (xml::XmlNode child = Root().FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    // A fresh set of cells per record: attributes a record lacks read as
    // zero or empty, never as the previous record's values.
    map.ClearCells();
    map.Attach(child);
    if (xml::Failed(map.ReadAttributes())) break;
    list.push_back(ReadProfileCells(map.Cells()));
  }
  return true;
}

bool ProfileStore::CommitProfileFile() { return Commit(); }

}  // namespace profiles
