/*
 * Keeps the last value or automatic mode set for each camera control, as INI text beside the
 * profile file. A read goes from the product folder's path through the file's bytes to Parse,
 * which keeps the good lines and reports the rest as damage. An update does the same under the
 * profile file's lock, lets the caller change the result, and compares the serialized text with
 * the bytes it read before it writes. Parse and Set keep the same bounds and key rules, so
 * Serialize can write keys as they are. The camera order in memory is the section order in the
 * file, and it decides which camera is dropped when the list is full.
 */
#include "profiles/last_settings.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/file_read.h"
#include "platform/text.h"
#include "profiles/camera_profile.h"
#include "profiles/ini_text.h"
#include "profiles/product_folder.h"
#include "profiles/profile_attribute_table.h"
#include "profiles/profile_store.h"

namespace profiles {
namespace {

constexpr char kHeader[] =
    "# VIveduza Property: what was last set for each camera, applied again when\n"
    "# it comes back and when another program resets it. Written by the program.\n";
constexpr std::string_view kAutomatic = "auto";

// Accepts "auto" or a whole decimal number that fits 32 bits. The number must use up the text:
// "12x" stops at the "x" and is refused, as is a value out of range. `setting` is changed only on
// success.
bool ParseValue(std::string_view text, LastSetting& setting) {
  if (text == kAutomatic) {
    setting.automatic = true;
    setting.value = 0;
    return true;
  }
  std::int32_t value = 0;
  if (!text.empty() && text.front() == '+') return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  setting.automatic = false;
  setting.value = value;
  return true;
}

// Joins the product data folder and `name` into a UTF-8 path. An empty result means that there is
// no usable folder, and GetLastSettingsPath turns it into false.
std::string FolderFile(const platform::Platform& platform, std::u16string_view name) {
  char16_t buffer[MaxPathUnits] = {};
  if (!GetProductDataFolder(platform, buffer)) return {};
  const std::u16string_view folder = platform::BufferText(buffer, MaxPathUnits);
  // Never a file name relative to wherever the program was started.
  if (folder.empty() || folder.front() != PathSeparator) return {};
  std::string path = platform::Utf16ToUtf8(folder);
  if (path.back() != '/') path.push_back('/');
  return path + platform::Utf16ToUtf8(name);
}

// Missing and Damaged both matter to UpdateLastSettings: the first may leave the file uncreated,
// the second makes it keep the old file before replacing it.
enum class FileState { Read, Missing, Damaged };

// Fills `settings` in every case: empty when the file is missing or could not be read whole,
// otherwise what Parse could keep. `bytes` gets the raw text, which UpdateLastSettings compares
// with its own output.
FileState ReadFile(const std::string& path, LastSettings& settings, std::string& bytes) {
  std::vector<char> raw;
  const platform::FileReadOutcome outcome = platform::ReadWholeFile(path, MaxLastSettingsBytes, raw);
  bytes.assign(raw.begin(), raw.end());
  if (outcome == platform::FileReadOutcome::Missing) {
    settings = LastSettings();
    return FileState::Missing;
  }
  if (outcome != platform::FileReadOutcome::Read) {
    settings = LastSettings();
    return FileState::Damaged;
  }
  bool damaged = false;
  settings = LastSettings::Parse(bytes, &damaged);
  return damaged ? FileState::Damaged : FileState::Read;
}

}  // namespace

// The permitted characters leave out "=", "[", "#", blanks and upper case, so a key needs no
// encoding in the INI line or in a notice, and keys can be compared byte for byte.
bool IsLastSettingKey(std::string_view key) {
  if (key.empty() || key.size() > MaxLastSettingKeyBytes) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
}

// Searches the attribute table for the entry whose cell belongs to `row`. Only ASCII letters are
// lowered, so the result does not depend on the locale.
std::string RowSettingKey(int row) {
  if (row < 0 || row >= static_cast<int>(ProfilePropertyCount)) return {};
  for (const ProfileAttribute& attribute : ProfileAttributeTable) {
    if (attribute.cell != CellValue(static_cast<std::size_t>(row))) continue;
    std::string key = platform::Utf16ToUtf8(attribute.name);
    for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return key;
  }
  return {};
}

// Asks RowSettingKey about each row instead of keeping a second table, so the two directions
// cannot disagree.
int RowOfSettingKey(std::string_view key) {
  for (int row = 0; row < static_cast<int>(ProfilePropertyCount); ++row) {
    if (RowSettingKey(row) == key) return row;
  }
  return -1;
}

std::vector<LastSetting> SettingsOfProfile(const CameraProfile& profile) {
  std::vector<LastSetting> settings;
  for (std::size_t row = 0; row < ProfilePropertyCount; ++row) {
    const bool automatic = profile.autoFlags[row] != 0;
    // The value is 0 in automatic mode, as ParseValue and Set also store it; equal settings
    // therefore compare equal whatever number the profile held there.
    settings.push_back(LastSetting{RowSettingKey(static_cast<int>(row)), automatic, automatic ? 0 : profile.values[row]});
  }
  settings.push_back(LastSetting{MirrorSettingKey, false, profile.MirrorFilp != 0 ? 1 : 0});
  return settings;
}

// The pointer goes into `settings` and is valid only until that list changes.
const LastSetting* CameraLastSettings::Find(std::string_view key) const {
  const auto found = std::find_if(settings.begin(), settings.end(), [&](const LastSetting& s) { return s.key == key; });
  return found == settings.end() ? nullptr : &*found;
}

// Goes through the text line by line with `current` as the section being filled. A bad line sets
// `bad` and is left out, but reading goes on, so one broken line does not cost the other settings.
LastSettings LastSettings::Parse(std::string_view bytes, bool* damaged) {
  LastSettings result;
  bool bad = false;
  CameraLastSettings* current = nullptr;
  bool skipping = false;  // the lines of a section beyond the bound
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = TrimIniText(bytes.substr(0, end));
    // Without a final line feed, `end` is npos and the rest is the last line. For "a=1\nb=2",
    // `end` is 3, the line is "a=1" and "b=2" remains.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (!platform::IsWellFormedUtf8(line) || line.find('\0') != std::string_view::npos) {
      bad = true;
      continue;
    }
    if (line.front() == '[') {
      // The previous section ends here even if this header turns out bad; otherwise the lines
      // below it would go to the wrong camera.
      current = nullptr;
      skipping = false;
      // The shortest header has one character between the brackets, so "[]" is refused.
      if (line.back() != ']' || line.size() < 3) {
        bad = true;
        skipping = true;
        continue;
      }
      const std::u16string name = DecodeIniText(TrimIniText(line.substr(1, line.size() - 2)));
      // The name must be shorter than the profile field, the form in which Set stores it and
      // Camera looks it up.
      if (name.empty() || name.size() >= DevVidPidUnits) {
        bad = true;
        skipping = true;
        continue;
      }
      // A second section for the same camera, in any letter case, continues the first one instead
      // of adding a duplicate.
      auto found = std::find_if(result.m_cameras.begin(), result.m_cameras.end(),
                                [&](const CameraLastSettings& c) { return platform::EqualsNoCase(c.camera, name); });
      if (found != result.m_cameras.end()) {
        current = &*found;
      } else if (result.m_cameras.size() < MaxLastSettingsCameras) {
        result.m_cameras.push_back(CameraLastSettings{name, {}});
        // Adding may move the elements, so the pointer is taken afterwards. The list does not grow
        // again until the next header has reset `current`.
        current = &result.m_cameras.back();
      } else {
        bad = true;
        skipping = true;
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    LastSetting setting;
    if (equals != std::string_view::npos) setting.key = std::string(TrimIniText(line.substr(0, equals)));
    // Splits at the first "=", so "a=b=c" has the value "b=c" and fails as a number. This check
    // comes before the skip below, so lines in a skipped section must be well formed too.
    if (equals == std::string_view::npos || !IsLastSettingKey(setting.key) ||
        !ParseValue(TrimIniText(line.substr(equals + 1)), setting)) {
      bad = true;
      continue;
    }
    if (skipping) continue;
    if (current == nullptr) {
      bad = true;  // a setting before any camera
      continue;
    }
    // A repeated key takes the later value in its old place, which also works when the camera
    // already has the maximum number of settings.
    auto existing = std::find_if(current->settings.begin(), current->settings.end(),
                                 [&](const LastSetting& s) { return s.key == setting.key; });
    if (existing != current->settings.end()) {
      *existing = setting;
    } else if (current->settings.size() < MaxLastSettingsPerCamera) {
      current->settings.push_back(std::move(setting));
    } else {
      bad = true;
    }
  }
  if (damaged != nullptr) *damaged = bad;
  return result;
}

// The output depends only on the settings and their order, with no time or counter in it.
// UpdateLastSettings needs this to recognise an unchanged file by comparing bytes.
std::string LastSettings::Serialize() const {
  std::string out = kHeader;
  for (const CameraLastSettings& camera : m_cameras) {
    // A header without lines would carry nothing, so such a camera disappears at the next write.
    if (camera.settings.empty()) continue;
    out += "\n[" + EncodeIniText(camera.camera) + "]\n";
    for (const LastSetting& setting : camera.settings) {
      out += setting.key + "=" + (setting.automatic ? std::string(kAutomatic) : std::to_string(setting.value)) + "\n";
    }
  }
  return out;
}

// The identifier is first brought to the form in which sections are stored. The pointer is valid
// only until the next Set, which may reorder or move the cameras.
const CameraLastSettings* LastSettings::Camera(std::u16string_view deviceId) const {
  const std::u16string_view key = ToDevVidPid(deviceId);
  if (key.empty()) return nullptr;
  const auto found = std::find_if(m_cameras.begin(), m_cameras.end(),
                                  [&](const CameraLastSettings& c) { return platform::EqualsNoCase(c.camera, key); });
  return found == m_cameras.end() ? nullptr : &*found;
}

bool LastSettings::Set(std::u16string_view deviceId, const LastSetting& setting) {
  const std::u16string_view key = ToDevVidPid(deviceId);
  if (key.empty() || !IsLastSettingKey(setting.key)) return false;
  LastSetting stored = setting;
  // Keeps the rule that an automatic setting has the value 0, whatever the caller passed.
  if (stored.automatic) stored.value = 0;
  auto found = std::find_if(m_cameras.begin(), m_cameras.end(),
                            [&](const CameraLastSettings& c) { return platform::EqualsNoCase(c.camera, key); });
  if (found == m_cameras.end()) {
    m_cameras.insert(m_cameras.begin(), CameraLastSettings{std::u16string(key), {}});
    // The new camera is already in front, so the cut removes the last one, which was set longest
    // ago.
    if (m_cameras.size() > MaxLastSettingsCameras) m_cameras.resize(MaxLastSettingsCameras);
    // The insertion invalidated `found`.
    found = m_cameras.begin();
  } else if (found != m_cameras.begin()) {
    // Moves one camera to the front and keeps the order of the others: with A, B, C and a setting
    // for C, the list becomes C, A, B.
    std::rotate(m_cameras.begin(), found, found + 1);
    found = m_cameras.begin();
  }
  std::vector<LastSetting>& settings = found->settings;
  const auto existing =
      std::find_if(settings.begin(), settings.end(), [&](const LastSetting& s) { return s.key == stored.key; });
  if (existing != settings.end()) {
    *existing = stored;
    return true;
  }
  if (settings.size() >= MaxLastSettingsPerCamera) return false;
  settings.push_back(std::move(stored));
  return true;
}

bool GetLastSettingsPath(const platform::Platform& platform, std::string& path) {
  path = FolderFile(platform, LastSettingsFileName);
  return !path.empty();
}

// Takes no lock and ignores the file's state, as `settings` already holds whatever could be read.
LastSettings ReadLastSettings(const platform::Platform& platform) {
  LastSettings settings;
  std::string path;
  std::string bytes;
  if (GetLastSettingsPath(platform, path)) ReadFile(path, settings, bytes);
  return settings;
}

bool UpdateLastSettings(const platform::Platform& platform, const std::function<void(LastSettings&)>& change) {
  std::string path;
  if (!GetLastSettingsPath(platform, path)) return false;
  // The profile file's lock: a profile applied or saved and the settings it
  // sets are one change for every other process.
  const platform::FileLock lock(FolderFile(platform, ProfileFileName));
  if (!lock.IsHeld()) return false;  // never written without the lock
  LastSettings settings;
  std::string before;
  const FileState state = ReadFile(path, settings, before);
  // The change is applied to what was read under the lock, not to an older copy, so settings that
  // another process wrote before are kept.
  change(settings);
  const std::string after = settings.Serialize();
  // Only an intact file can be left alone; a damaged one is always rewritten.
  if (state == FileState::Read && after == before) return true;
  // With no file and no camera to store, none is created just to hold the header.
  if (state == FileState::Missing && settings.Cameras().empty()) return true;
  return platform::ReplaceFileAtomically(path, after, [&path, state] {
           // Nothing the user set is dropped silently: what could not be read is kept.
           return state == FileState::Damaged ? platform::KeepFileAside(path) : platform::FileError::None;
         }) == platform::FileError::None;
}

}  // namespace profiles
