/*
 * Exchanges clipboard text with SDL, converting between UTF-16 and UTF-8, and fails or returns
 * empty text without an open session.
 */
#include "platform/linux/x11_window_service.h"

#include <SDL.h>

#include "platform/linux/x11_session.h"
#include "platform/text.h"

namespace platform::x11 {

bool X11WindowService::SetClipboardText(const std::u16string& text) {
  if (!m_session.IsOpen()) {
    return false;
  }
  return SDL_SetClipboardText(Utf16ToUtf8(text).c_str()) == 0;
}

std::u16string X11WindowService::GetClipboardText() {
  if (!m_session.IsOpen()) {
    return {};
  }
  char* text = SDL_GetClipboardText();
  if (text == nullptr) {
    return {};
  }
  std::u16string result = Utf8ToUtf16(text);
  // SDL allocated this text; the conversion has finished reading it.
  SDL_free(text);
  return result;
}

}  // namespace platform::x11
