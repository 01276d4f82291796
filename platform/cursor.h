// The pointer: its screen position and its confinement.
#pragma once

#include "platform/types.h"

namespace platform {

class CursorService {
 public:
  virtual ~CursorService() = default;

  virtual bool GetCursorPos(Point* position) const = 0;
  // Confines the pointer to `rect`; nullptr releases it.
  virtual bool ClipCursor(const Rect* rect) = 0;
};

}  // namespace platform
