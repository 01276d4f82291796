/*
 * Counts nested starts and hands out a device enumerator only while that count is above zero.
 */
#include "camera/camera_backend.h"

namespace camera {

Status CameraBackend::Start() {
  ++m_starts;
  return StatusOk;
}

void CameraBackend::Stop() {
  // An unmatched Stop is ignored, so the count never goes negative.
  if (m_starts > 0) --m_starts;
}

Status CameraBackend::CreateDeviceEnumerator(RefPtr<ICreateDevEnum>& enumerator) {
  enumerator = nullptr;
  if (!IsStarted()) return StatusNotStarted;
  enumerator = NewDeviceEnumerator();
  return enumerator ? StatusOk : StatusFail;
}

std::unique_ptr<DeviceWatcher> CameraBackend::WatchDevices(DeviceChangeCallback /*changed*/) {
  return nullptr;
}

}  // namespace camera
