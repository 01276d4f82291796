/*
 * Builds the list of cameras, marks one as the default and finds an entry from a text choice.
 * ListCameras makes the entries, MarkWindowCamera then sets isDefault on the entry that device
 * selection settles on, and FindCamera relies on that mark when the choice is empty.
 */
#include "session/camera_list.h"

#include "camera/camera_backend.h"
#include "camera/device_selection.h"
#include "platform/text.h"
#include "profiles/camera_profile.h"
#include "profiles/chosen_camera_file.h"

namespace session {

std::vector<CameraEntry> ListCameras(camera::CameraBackend& backend) {
  std::vector<CameraEntry> cameras;
  for (camera::CaptureDeviceEntry& device :
       camera::ListCaptureDevices(backend, camera::CaptureDriverDevices::Include)) {
    CameraEntry entry;
    // The name is tested before it is moved into the entry below; after the move its content could
    // not be relied on.
    entry.isCaptureDriver = camera::IsVirtualDeviceName(device.friendlyName);
    // The virtual-capture driver's devices by name, other virtual drivers'
    // as the backend tells them.
    entry.isVirtual = entry.isCaptureDriver || device.isVirtual;
    entry.name = std::move(device.friendlyName);
    entry.deviceId = std::move(device.deviceId);
    entry.node = std::move(device.node);
    entry.moniker = std::move(device.moniker);
    cameras.push_back(std::move(entry));
  }
  return cameras;
}

void MarkWindowCamera(std::vector<CameraEntry>& cameras, camera::CameraBackend& backend,
                      const platform::Platform& services) {
  camera::RefPtr<camera::IBaseFilter> chosen;
  char16_t chosenId[camera::kDeviceIdCapacity] = {};
  camera::SelectCaptureDevice(backend, services, chosen, chosenId, camera::kDeviceIdCapacity,
                              profiles::ReadChosenCamera(services));
  const std::u16string_view chosenText = platform::BufferText(chosenId, camera::kDeviceIdCapacity);
  if (!chosen || chosenText.empty()) return;
  for (CameraEntry& entry : cameras) {
    // A virtual device is never marked, so no entry becomes the default if the selection fell on
    // one.
    if (!entry.isVirtual && entry.deviceId == chosenText) {
      entry.isDefault = true;
      return;
    }
  }
}

// The result points into `cameras`, so it holds only while that vector is left unchanged.
const CameraEntry* FindCamera(const std::vector<CameraEntry>& cameras, std::string_view choice) {
  if (choice.empty()) {
    for (const CameraEntry& entry : cameras) {
      if (entry.isDefault) return &entry;
    }
    return nullptr;
  }
  const std::u16string wanted = platform::Utf8ToUtf16(choice);
  // The directory may be left out: "video2" and "/dev/video2" both look for "/dev/video2".
  const std::string node = choice.starts_with("/") ? std::string(choice) : "/dev/" + std::string(choice);
  for (const CameraEntry& entry : cameras) {
    if (!entry.node.empty() && entry.node == node) return &entry;
  }
  for (const CameraEntry& entry : cameras) {
    if (entry.deviceId.empty()) continue;
    // Ids that differ only in what ToDevVidPid drops also match.
    if (platform::EqualsNoCase(entry.deviceId, wanted) ||
        platform::EqualsNoCase(profiles::ToDevVidPid(entry.deviceId), profiles::ToDevVidPid(wanted))) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace session
