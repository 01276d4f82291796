// The last-settings file on any bytes: what it reads is written back in a
// form that reads the same again, within the file's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profiles/last_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > profiles::MaxLastSettingsBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const profiles::LastSettings settings = profiles::LastSettings::Parse(bytes);
  if (settings.Cameras().size() > profiles::MaxLastSettingsCameras) std::abort();
  for (const profiles::CameraLastSettings& camera : settings.Cameras()) {
    if (camera.settings.size() > profiles::MaxLastSettingsPerCamera) std::abort();
  }
  const std::string written = settings.Serialize();
  bool damaged = true;
  const profiles::LastSettings again = profiles::LastSettings::Parse(written, &damaged);
  if (damaged || again.Serialize() != written) std::abort();
  settings.Camera(u"\\\\?\\usb#vid_046d&pid_0825&mi_00#A1");
  return 0;
}
