#include "skin/controls/frame.h"

namespace skin {

Frame::~Frame() = default;

}  // namespace skin
