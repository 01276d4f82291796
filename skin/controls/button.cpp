#include "skin/controls/button.h"

namespace skin {

Button::~Button() = default;

}  // namespace skin
