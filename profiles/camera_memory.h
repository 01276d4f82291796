// The per-user memory beside the profile file: the profile each camera last
// had, whether it is applied again when a camera connects, and the camera
// the user chose (chosen_camera_file.h). The file is INI text in UTF-8; keys and
// values are percent-encoded where their characters would break a line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_lock.h"
#include "platform/platform.h"
#include "profiles/store_failure.h"

namespace profiles {

inline constexpr char16_t CameraMemoryFileName[] = u"Cameras.ini";
// Larger files are not read (kept aside at the next write).
inline constexpr std::size_t MaxCameraMemoryBytes = 64 * 1024;

inline constexpr char16_t RestoreSection[] = u"Restore";
inline constexpr char16_t RestoreOnConnectKey[] = u"OnConnect";
inline constexpr char16_t RestoreKeepKey[] = u"Keep";
inline constexpr char16_t LastProfileSection[] = u"LastProfile";

class CameraMemory {
 public:
  struct Entry {
    std::u16string key;
    std::u16string value;
  };
  struct Section {
    std::u16string name;
    std::vector<Entry> entries;
  };

  // Lines that are not a section, an entry or a comment are skipped; entries
  // before the first section are dropped; a text that is not UTF-8 or holds
  // control characters gives nothing. Any of these makes `damaged` (when
  // given) true: the file is not the program's own, and is kept aside
  // before it is replaced.
  static CameraMemory Parse(std::string_view bytes, bool* damaged = nullptr);
  std::string Serialize() const;

  // Sections and keys are matched ignoring letter case; null when absent.
  const std::u16string* Find(std::u16string_view section, std::u16string_view key) const;
  void Set(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool Remove(std::u16string_view section, std::u16string_view key);
  const std::vector<Section>& Sections() const { return m_sections; }

  // On unless "[Restore] OnConnect" is 0, off, no or false.
  bool RestoreOnConnect() const;
  void SetRestoreOnConnect(bool on);
  // Whether the keeper puts the last settings back when another program
  // resets a camera: on unless "[Restore] Keep" is 0, off, no or false.
  bool KeepOn() const;
  void SetKeepOn(bool on);

  // Cameras are keyed by the identifier their profiles carry, so a long
  // DeviceId finds its entry the way it finds its profiles.
  std::u16string LastProfile(std::u16string_view deviceId) const;
  void SetLastProfile(std::u16string_view deviceId, std::u16string_view name);
  // Forgets the camera's profile only when it is `name` (letter case ignored).
  bool ForgetLastProfile(std::u16string_view deviceId, std::u16string_view name);

 private:
  std::vector<Section> m_sections;
};

// The file's path in the product folder (created when missing); false when
// the folder cannot be worked out.
bool GetCameraMemoryPath(const platform::Platform& platform, std::string& path);

// A missing, unreadable or oversized file reads as an empty memory, and a
// damaged one as what could be read of it; `condition` (when given) says
// which it was.
CameraMemory ReadCameraMemory(const platform::Platform& platform, FileCondition* condition = nullptr);

// Reads, changes and writes back the file under its lock (waiting for
// another process's as `wait` says), so that another process's change made
// meanwhile is kept; the file is written only when its bytes change, and
// never without the lock. False when it had to be written and could not
// be, with the reason in `failure` when given.
bool UpdateCameraMemory(const platform::Platform& platform,
                        const std::function<void(CameraMemory&)>& change,
                        const platform::LockWait& wait = {}, FileFailure* failure = nullptr);

}  // namespace profiles
