// What the user last set for each camera, without saving a profile: one
// value or automatic mode per control, kept beside the profile file so that
// a camera that lost power, or that another program reset, gets it back.
// The file is INI text in UTF-8: one section per camera (its identifier as
// profiles carry it, percent-encoded where it would break a line), one
// "control=value" line per control, "auto" for automatic mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace profiles {

inline constexpr char16_t LastSettingsFileName[] = u"LastSettings.ini";
// Bounds of outside input: larger files are treated as damaged, sections
// and lines beyond these counts are dropped (the least recently set
// cameras go first when a new one comes).
inline constexpr std::size_t MaxLastSettingsBytes = 256 * 1024;
inline constexpr std::size_t MaxLastSettingsCameras = 64;
inline constexpr std::size_t MaxLastSettingsPerCamera = 128;
inline constexpr std::size_t MaxLastSettingKeyBytes = 64;

struct LastSetting {
  // The control's name on the command line ("brightness", "mirror",
  // "power_line_frequency"): lower-case letters, digits, '_', '-' and '.'.
  std::string key;
  bool automatic = false;
  std::int32_t value = 0;  // the manual value; 0 and unused when automatic

  bool operator==(const LastSetting&) const = default;
};

// True for a key the file can carry.
bool IsLastSettingKey(std::string_view key);

inline constexpr char MirrorSettingKey[] = "mirror";
// The key of a catalogue row: the profile file's attribute name in lower
// case ("whitebalance"); empty when there is no such row.
std::string RowSettingKey(int row);
// The row a key names; -1 for the mirror and other controls.
int RowOfSettingKey(std::string_view key);

struct CameraProfile;
// What applying `profile` sets: every row, in automatic mode where its flag
// says so, and the mirror.
std::vector<LastSetting> SettingsOfProfile(const CameraProfile& profile);

struct CameraLastSettings {
  std::u16string camera;  // ToDevVidPid form
  std::vector<LastSetting> settings;  // in the order first set

  const LastSetting* Find(std::string_view key) const;
};

class LastSettings {
 public:
  // Reads what it can; `damaged` (may be null) becomes true when any line is
  // not a comment, a section or a valid setting, or a bound was passed.
  static LastSettings Parse(std::string_view bytes, bool* damaged = nullptr);
  std::string Serialize() const;

  // Cameras are matched as profiles match them (letter case ignored, long
  // identifiers cut to the profile field). Null when the camera has none.
  const CameraLastSettings* Camera(std::u16string_view deviceId) const;
  // Sets one control, and makes the camera the most recently set; false
  // (nothing changed) for a key the file cannot carry or a camera without
  // identifier.
  bool Set(std::u16string_view deviceId, const LastSetting& setting);
  // Most recently set first.
  const std::vector<CameraLastSettings>& Cameras() const { return m_cameras; }

 private:
  std::vector<CameraLastSettings> m_cameras;
};

// The file's path in the product folder (created when missing); false when
// the folder cannot be worked out.
bool GetLastSettingsPath(const platform::Platform& platform, std::string& path);

// A missing or unreadable file reads as empty; a damaged one as what could
// be read of it.
LastSettings ReadLastSettings(const platform::Platform& platform);

// Reads, changes and writes the file back atomically, under the profile
// file's lock; unchanged bytes are not written. A damaged file is kept
// aside ("<file>.damaged-<time>") before it is replaced. False when the
// file had to be written and could not be.
bool UpdateLastSettings(const platform::Platform& platform, const std::function<void(LastSettings&)>& change);

}  // namespace profiles
