// The camera's other controls on a V4L2 node: the user and camera classes'
// controls that no property interface or the mirror stands for.
#pragma once

#include <memory>

#include "camera/extra_controls.h"

namespace camera::v4l2 {

class V4l2Device;

RefPtr<IExtraControls> MakeV4l2ExtraControls(std::shared_ptr<V4l2Device> device);

}  // namespace camera::v4l2
