// Where windows are drawn: the window surface, or a 32-bit shadow of it on
// a display of another depth, and presenting what changed.
#include "platform/linux/x11_window_service.h"

#include <SDL.h>

#include <algorithm>

namespace platform::x11 {

namespace {

// Both accepted formats are 32 bits a pixel with red, green and blue in the same places, so
// callers can write either alike. A 32-bit surface in another channel order still fails this test
// and gets a shadow.
bool IsDrawableFormat(const SDL_Surface* surface) {
  const Uint32 format = surface->format->format;
  return format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

bool X11WindowService::GetSurface(NativeWindow window, Surface* surface) {
  WindowRecord* record = Find(window);
  if (record == nullptr || surface == nullptr) {
    return false;
  }
  // SDL recreates the surface after a resize; asking each time picks that up.
  SDL_Surface* target = SDL_GetWindowSurface(record->sdl);
  if (target == nullptr || target->pixels == nullptr) {
    return false;
  }
  if (IsDrawableFormat(target)) {
    // Present copies the shadow whenever one exists, so one left from an earlier format would
    // overwrite what was drawn straight on the window surface.
    if (record->shadow != nullptr) {
      SDL_FreeSurface(record->shadow);
      record->shadow = nullptr;
    }
  } else {
    // A resize drops the old shadow and its pixels, so pointers from an earlier GetSurface call
    // are dead and the window needs drawing again.
    if (record->shadow != nullptr &&
        (record->shadow->w != target->w || record->shadow->h != target->h)) {
      SDL_FreeSurface(record->shadow);
      record->shadow = nullptr;
    }
    if (record->shadow == nullptr) {
      record->shadow =
          SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (record->shadow == nullptr) {
        return false;
      }
      // SDL blends surfaces that have alpha by default; the blit in Present must copy pixels as
      // they are, whatever their alpha byte holds.
      SDL_SetSurfaceBlendMode(record->shadow, SDL_BLENDMODE_NONE);
    }
    target = record->shadow;
  }
  *surface = {static_cast<std::uint8_t*>(target->pixels), target->w, target->h, target->pitch};
  return true;
}

void X11WindowService::Present(NativeWindow window, const std::vector<Rect>& dirty) {
  WindowRecord* record = Find(window);
  if (record == nullptr) {
    return;
  }
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(record->sdl, &w, &h);
  const Rect bounds{0, 0, w, h};
  std::vector<SDL_Rect> rects;
  rects.reserve(dirty.size());
  for (const Rect& r : dirty) {
    const Rect clipped{std::max(r.left, bounds.left), std::max(r.top, bounds.top),
                       std::min(r.right, bounds.right), std::min(r.bottom, bounds.bottom)};
    // In an 800 by 600 window, {790, 590, 820, 610} becomes x 790, y 590, 10 by 10.
    if (!clipped.IsEmpty()) {
      rects.push_back({clipped.left, clipped.top, clipped.Width(), clipped.Height()});
    }
  }
  // An empty list means the whole window, whereas a list whose rectangles all fall outside it
  // presents nothing.
  if (dirty.empty()) {
    rects.push_back({0, 0, w, h});
  }
  if (rects.empty()) {
    return;
  }
  if (record->shadow != nullptr) {
    SDL_Surface* target = SDL_GetWindowSurface(record->sdl);
    if (target == nullptr) {
      return;
    }
    for (SDL_Rect& r : rects) {
      // SDL_BlitSurface writes the clipped result into its destination rectangle, so it gets a
      // copy and `rects` stays intact for the update below.
      SDL_Rect place = r;
      SDL_BlitSurface(record->shadow, &r, target, &place);
    }
  }
  SDL_UpdateWindowSurfaceRects(record->sdl, rects.data(), static_cast<int>(rects.size()));
  // Reached only after an update was issued, for a shown window without an owner; clearing the
  // flag first keeps later frames from posting another quit.
  if (m_quitAfterFirstFrame && record->owner == 0 && record->shown) {
    m_quitAfterFirstFrame = false;
    PostQuitMessage(0);
  }
}

void X11WindowService::InvalidateWindow(NativeWindow window) {
  WindowRecord* record = Find(window);
  // Repeated calls share one queued kPaint event until TakeEvent clears the flag.
  if (record == nullptr || record->paintPending) {
    return;
  }
  record->paintPending = true;
  // If the flag stayed set after a failed push, no event would ever clear it and the window would
  // stop repainting.
  if (!PushEvent(kPaint, 0, 0, window, 0)) {
    record->paintPending = false;
  }
}

}  // namespace platform::x11
