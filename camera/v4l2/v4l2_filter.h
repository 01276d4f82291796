// The capture filter of one V4L2 node and its property interfaces, pins and
// mirror control.
#pragma once

#include <cstdint>
#include <memory>

#include "camera/capture_device.h"

namespace camera::v4l2 {

class V4l2Device;

RefPtr<IBaseFilter> MakeV4l2Filter(std::shared_ptr<V4l2Device> device);

// True for the controls the property interfaces and the mirror stand for
// (each property's value and automatic-mode controls, the horizontal flip).
bool IsCatalogueControl(std::uint32_t id);

}  // namespace camera::v4l2
