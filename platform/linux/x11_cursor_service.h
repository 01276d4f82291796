// The pointer: its position from the X server, its confinement with XFixes
// pointer barriers.
#pragma once

#include <array>
#include <cstdint>

#include "platform/cursor.h"

namespace platform::x11 {

class X11Session;

class X11CursorService final : public CursorService {
 public:
  explicit X11CursorService(const X11Session& session);
  ~X11CursorService() override;
  X11CursorService(const X11CursorService&) = delete;
  X11CursorService& operator=(const X11CursorService&) = delete;

  bool GetCursorPos(Point* position) const override;
  // Barriers stop real pointer motion only: a warp or an absolute move by a
  // test tool passes through them.
  bool ClipCursor(const Rect* rect) override;

 private:
  void DestroyBarriers();

  const X11Session& m_session;
  std::array<std::uint64_t, 4> m_barriers{};
  bool m_haveBarriers = false;
};

}  // namespace platform::x11
