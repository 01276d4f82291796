// The cameras present, as both front ends list and choose them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "camera/capture_device.h"

namespace camera {
class CameraBackend;
}

namespace platform {
struct Platform;
}

namespace session {

struct CameraEntry {
  std::u16string name;
  std::u16string deviceId;  // empty when the display name cannot be read
  std::string node;         // "/dev/video0"; empty when the backend names none
  // A virtual driver's device: the virtual-capture driver's own, a loopback
  // device, one with no bus of its own.
  bool isVirtual = false;
  bool isCaptureDriver = false;  // the virtual-capture driver's own: never adjusted
  bool isDefault = false;        // the camera the window takes (MarkWindowCamera)
  camera::RefPtr<camera::IMoniker> moniker;
};

// Every video-input device with a friendly name, in enumeration order.
std::vector<CameraEntry> ListCameras(camera::CameraBackend& backend);

// Marks the camera the window takes at its start: the one the user chose
// there while it is present, else the selection rule's.
void MarkWindowCamera(std::vector<CameraEntry>& cameras, camera::CameraBackend& backend,
                      const platform::Platform& services);

// The camera of `choice`: a node ("/dev/video0" or "video0") or a device id
// (letter case ignored, also in the shortened form profiles carry); empty
// takes the marked one. Null when none matches.
const CameraEntry* FindCamera(const std::vector<CameraEntry>& cameras, std::string_view choice);

}  // namespace session
