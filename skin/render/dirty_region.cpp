#include "skin/render/dirty_region.h"

#include "skin/render/geometry.h"

namespace skin::render {

namespace {
// Past this many pieces one present of their bounding box is cheaper.
constexpr std::size_t PieceLimit = 24;

bool Touches(const platform::Rect& a, const platform::Rect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
}  // namespace

void DirtyRegion::Add(const platform::Rect& rect) {
  if (m_all || rect.IsEmpty()) return;
  m_rects.push_back(rect);
}

void DirtyRegion::Clear() {
  m_all = false;
  m_rects.clear();
}

std::vector<platform::Rect> DirtyRegion::Take(const platform::Rect& bounds) {
  std::vector<platform::Rect> result;
  if (m_all) {
    if (!bounds.IsEmpty()) result.push_back(bounds);
    Clear();
    return result;
  }
  for (const platform::Rect& rect : m_rects) {
    platform::Rect piece = Intersect(rect, bounds);
    if (piece.IsEmpty()) continue;
    // Merging may make a piece touch ones merged before it: repeat until stable.
    bool merged = true;
    while (merged) {
      merged = false;
      for (auto it = result.begin(); it != result.end(); ++it) {
        if (Touches(*it, piece)) {
          piece = Union(*it, piece);
          result.erase(it);
          merged = true;
          break;
        }
      }
    }
    result.push_back(piece);
  }
  if (result.size() > PieceLimit) {
    platform::Rect all;
    for (const platform::Rect& piece : result) all = Union(all, piece);
    result.assign(1, all);
  }
  Clear();
  return result;
}

}  // namespace skin::render
