// The first capture device a camera backend lists, bound: where most camera
// tests start. A step that fails fails the test, and the filter is then null.
#pragma once

#include <gtest/gtest.h>

#include "camera/camera_backend.h"
#include "camera/capture_device.h"

namespace test_support {

inline camera::RefPtr<camera::IBaseFilter> BindFirstCamera(camera::CameraBackend& backend) {
  camera::RefPtr<camera::ICreateDevEnum> create;
  EXPECT_EQ(backend.CreateDeviceEnumerator(create), camera::StatusOk);
  if (!create) return {};
  camera::RefPtr<camera::IEnumMoniker> devices;
  EXPECT_EQ(create->CreateClassEnumerator(camera::DeviceCategory::VideoInput, devices, 0), camera::StatusOk);
  if (!devices) return {};
  camera::RefPtr<camera::IMoniker> device;
  EXPECT_EQ(devices->Next(device), camera::StatusOk);
  camera::RefPtr<camera::IBaseFilter> filter;
  if (device) {
    EXPECT_EQ(device->BindToObject(filter), camera::StatusOk);
  }
  return filter;
}

}  // namespace test_support
