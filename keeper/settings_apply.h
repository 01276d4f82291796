// The last settings of a camera as stored, and putting them on a camera:
// shared by the keeper and the command line's restore.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "keeper/kept_camera.h"
#include "platform/platform.h"
#include "profiles/last_settings.h"
#include "session/write_log.h"

namespace keeper {

struct StoredSettings {
  enum class Source {
    LastSettings,
    RememberedProfile,  // none yet: the program kept only a remembered profile before
    Nothing,            // neither
    ProfileGone,        // none, and the remembered profile is no longer stored
  };
  Source source = Source::Nothing;
  std::vector<profiles::LastSetting> settings;
  std::u16string remembered;  // the remembered profile's name, when it was looked for
};

// The camera's last settings, or for a camera that has none yet the
// remembered profile's.
StoredSettings ReadStoredSettings(const platform::Platform& services, std::u16string_view deviceId);

struct Applied {
  std::vector<std::string> written;
  std::vector<std::string> failed;
};

// Writes each setting the camera does not hold yet, as a profile is
// applied: values first (each leaves its automatic mode), then the
// automatic modes, then the mirror. Controls the camera lacks and those
// `skip` names are passed over. Each write goes through `log` (may be null)
// as a write of the camera of `deviceId`.
Applied ApplySettings(KeptCamera& camera, const std::vector<profiles::LastSetting>& settings,
                      const std::function<bool(const std::string& key)>& skip, session::WriteLog* log = nullptr,
                      std::u16string_view deviceId = {});

// "brightness=20, whitebalance=auto" of the settings whose keys are listed.
std::string DescribeSettings(const std::vector<profiles::LastSetting>& settings, const std::vector<std::string>& keys);

}  // namespace keeper
