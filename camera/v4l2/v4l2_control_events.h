// Control events of one open V4L2 node (VIDIOC_SUBSCRIBE_EVENT with
// V4L2_EVENT_CTRL, VIDIOC_DQEVENT), on the descriptor its filter writes
// through.
#pragma once

#include <memory>

#include "camera/control_events.h"

namespace camera::v4l2 {

class V4l2Device;

RefPtr<IControlEvents> MakeV4l2ControlEvents(std::shared_ptr<V4l2Device> device);

}  // namespace camera::v4l2
