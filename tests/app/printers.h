// Readable failure messages for the platform's value types.
#pragma once

#include <ostream>

#include "platform/types.h"

namespace platform {
inline void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const Point& p, std::ostream* out) { *out << "{" << p.x << ", " << p.y << "}"; }
}  // namespace platform
