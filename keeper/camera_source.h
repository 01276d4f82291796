// The keeper's cameras over the camera library: the devices a backend
// lists, and of one device its filter's interfaces and the events of that
// filter's own handle (no stream is ever started on it).
#pragma once

#include <memory>

#include "camera/camera_backend.h"
#include "keeper/kept_camera.h"

namespace keeper {

std::unique_ptr<CameraSource> MakeCameraSource(camera::CameraBackend& backend);

// One camera already opened; null for a null filter.
std::unique_ptr<KeptCamera> MakeKeptCamera(camera::RefPtr<camera::IBaseFilter> filter);

}  // namespace keeper
