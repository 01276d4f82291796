/*
 * Finds the settings stored for a camera and puts them on an open one. Reading prefers the
 * camera's own last settings and falls back to the profile remembered for it; the source in the
 * result tells the caller which it got. Applying compares before it writes, so values already held
 * cost no write, and it reports the written and failed keys, which DescribeSettings can pick out
 * of the same list as text.
 */
#include "keeper/settings_apply.h"

#include <algorithm>

#include "camera/extra_controls.h"
#include "platform/text.h"
#include "profiles/camera_memory.h"
#include "profiles/camera_profile.h"
#include "profiles/extra_settings.h"
#include "profiles/profile_store.h"
#include "session/profile_book.h"

namespace keeper {

using profiles::LastSetting;

StoredSettings ReadStoredSettings(const platform::Platform& services, std::u16string_view deviceId) {
  StoredSettings stored;
  const profiles::LastSettings file = profiles::ReadLastSettings(services);
  // An entry with no settings counts as none, so the remembered profile is still tried.
  if (const profiles::CameraLastSettings* camera = file.Camera(deviceId); camera != nullptr && !camera->settings.empty()) {
    stored.source = StoredSettings::Source::LastSettings;
    stored.settings = camera->settings;
    return stored;
  }
  stored.remembered = profiles::ReadCameraMemory(services).LastProfile(deviceId);
  if (stored.remembered.empty()) return stored;
  // Set ahead of the search: it stands unless a stored profile has the remembered name.
  stored.source = StoredSettings::Source::ProfileGone;
  for (const profiles::CameraProfile& profile : session::ListProfiles(services, deviceId)) {
    if (!profiles::HasProfileName(profile, stored.remembered)) continue;
    std::vector<LastSetting> settings = profiles::SettingsOfProfile(profile);
    profiles::ExtraSettings extras;
    profiles::ProfileStore store(services);
    // Extras that cannot be loaded do not fail the profile; its other settings are still returned.
    if (store.LoadProfileExtras(profile, extras)) {
      for (const profiles::ExtraSetting& extra : extras) {
        const std::string key = camera::ExtraControlKey(extra.name);
        // Extras whose key is not one of a last setting are left out.
        if (profiles::IsLastSettingKey(key)) settings.push_back(LastSetting{key, false, extra.value});
      }
    }
    stored.source = StoredSettings::Source::RememberedProfile;
    stored.settings = std::move(settings);
    return stored;
  }
  return stored;
}

Applied ApplySettings(KeptCamera& camera, const std::vector<LastSetting>& settings,
                      const std::function<bool(const std::string& key)>& skip, session::WriteLog* log,
                      std::u16string_view deviceId) {
  Applied applied;
  // Goes through the whole list in order, taking the settings `wanted` picks. A failed write is
  // noted and the rest still go on.
  const auto pass = [&](auto wanted) {
    for (const LastSetting& setting : settings) {
      if (!wanted(setting) || (skip && skip(setting.key))) continue;
      // Read just before each write, so the comparison sees what earlier writes did to the camera.
      const std::optional<LastSetting> current = camera.Read(setting.key);
      if (!current || *current == setting) continue;
      const camera::Status status =
          session::LoggedWrite(log, deviceId, setting, [&] { return camera.Write(setting); });
      (camera::Succeeded(status) ? applied.written : applied.failed).push_back(setting.key);
    }
  };
  const auto isMirror = [](const LastSetting& s) { return s.key == profiles::MirrorSettingKey; };
  // The three passes do not overlap: the mirror is kept out of the first two whatever its
  // automatic flag, so each setting is tried in one pass.
  pass([&](const LastSetting& s) { return !isMirror(s) && !s.automatic; });
  pass([&](const LastSetting& s) { return !isMirror(s) && s.automatic; });
  pass(isMirror);
  return applied;
}

// The order is that of `settings`, not of `keys`, and a key without a setting adds nothing. With
// brightness 20 and gain 5, the key list {gain} gives "gain=5".
std::string DescribeSettings(const std::vector<LastSetting>& settings, const std::vector<std::string>& keys) {
  std::string out;
  for (const LastSetting& setting : settings) {
    if (std::find(keys.begin(), keys.end(), setting.key) == keys.end()) continue;
    out += (out.empty() ? "" : ", ") + setting.key + "=" +
           (setting.automatic ? std::string("auto") : std::to_string(setting.value));
  }
  return out;
}

}  // namespace keeper
