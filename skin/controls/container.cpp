#include "skin/controls/container.h"

namespace skin {

Container::~Container() = default;

}  // namespace skin
