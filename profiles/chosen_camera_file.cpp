/*
 * Keeps one device id as an entry of the camera memory, reading the file afresh each time and
 * writing through the locked update.
 */
#include "profiles/chosen_camera_file.h"

#include "camera/device_selection.h"
#include "profiles/camera_memory.h"

namespace profiles {

std::u16string ReadChosenCamera(const platform::Platform& platform) {
  const CameraMemory memory = ReadCameraMemory(platform);
  const std::u16string* id = memory.Find(ChosenCameraSection, ChosenCameraKey);
  if (id == nullptr || id->size() >= camera::kDeviceIdCapacity) return {};
  return *id;
}

bool WriteChosenCamera(const platform::Platform& platform, std::u16string_view deviceId) {
  if (deviceId.empty() || deviceId.size() >= camera::kDeviceIdCapacity) return false;
  return UpdateCameraMemory(platform, [deviceId](CameraMemory& memory) {
    // The id is stored whole, unlike the keys of the last profiles, which are cut to the record's
    // field.
    memory.Set(ChosenCameraSection, ChosenCameraKey, deviceId);
  });
}

}  // namespace profiles
