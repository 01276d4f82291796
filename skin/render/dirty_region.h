// The parts of a window that need drawing before the next present.
#pragma once

#include <vector>

#include "platform/types.h"

namespace skin::render {

class DirtyRegion {
 public:
  void Add(const platform::Rect& rect);
  void AddAll() { m_all = true; }
  bool Empty() const { return !m_all && m_rects.empty(); }
  bool All() const { return m_all; }
  // Overlapping or touching rectangles merged, clipped to `bounds`; one
  // rectangle of the bounds when everything is dirty or the pieces are many.
  std::vector<platform::Rect> Take(const platform::Rect& bounds);
  void Clear();

 private:
  bool m_all = false;
  std::vector<platform::Rect> m_rects;
};

}  // namespace skin::render
