/*
 * Turns SDL key codes into virtual keys and SDL's modifier mask into KeyMod bits. A key code is
 * tried against contiguous ranges first, then against a table, and only when both miss does the
 * scan code decide, so what the layout says wins over where the key sits. Neither function keeps
 * state.
 */
#include "platform/linux/x11_key_map.h"

#include <SDL_keyboard.h>

#include "platform/window.h"

namespace platform::x11 {

namespace {

// Several SDL keys may share one `vk`, as both Shift keys do, so the table cannot be read
// backwards to find the key pressed.
struct KeyPair {
  SDL_Keycode sdl;
  std::uint32_t vk;
};

// Classic virtual-key values for keys that are not letters or digits.
constexpr KeyPair kKeys[] = {
    {SDLK_BACKSPACE, VkBack},  {SDLK_TAB, VkTab},
    {SDLK_RETURN, VkReturn},   {SDLK_KP_ENTER, VkReturn},
    {SDLK_RETURN2, VkReturn},  {SDLK_LSHIFT, VkShift},
    {SDLK_RSHIFT, VkShift},    {SDLK_LCTRL, VkControl},
    {SDLK_RCTRL, VkControl},   {SDLK_LALT, VkMenu},
    {SDLK_RALT, VkMenu},       {SDLK_PAUSE, 0x13},
    {SDLK_CAPSLOCK, 0x14},     {SDLK_ESCAPE, VkEscape},
    {SDLK_SPACE, VkSpace},     {SDLK_PAGEUP, VkPrior},
    {SDLK_PAGEDOWN, VkNext},   {SDLK_END, VkEnd},
    {SDLK_HOME, VkHome},       {SDLK_LEFT, VkLeft},
    {SDLK_UP, VkUp},           {SDLK_RIGHT, VkRight},
    {SDLK_DOWN, VkDown},       {SDLK_PRINTSCREEN, 0x2C},
    {SDLK_INSERT, 0x2D},       {SDLK_DELETE, VkDelete},
    {SDLK_HELP, 0x2F},         {SDLK_LGUI, 0x5B},
    {SDLK_RGUI, 0x5C},         {SDLK_APPLICATION, 0x5D},
    {SDLK_KP_MULTIPLY, 0x6A},  {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},     {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DECIMAL, 0x6E},   {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},
    {SDLK_SEMICOLON, 0xBA},    {SDLK_EQUALS, 0xBB},
    {SDLK_PLUS, 0xBB},         {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},        {SDLK_PERIOD, 0xBE},
    {SDLK_SLASH, 0xBF},        {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB},  {SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

}  // namespace

std::uint32_t VirtualKeyFromSdl(std::int32_t keycode, std::int32_t scancode) {
  // SDL's letter codes are lower-case ASCII while virtual keys use the capitals: 'c' is 2 past 'a'
  // and gives 'C'.
  if (keycode >= SDLK_a && keycode <= SDLK_z) {
    return static_cast<std::uint32_t>(keycode - SDLK_a) + 'A';
  }
  if (keycode >= SDLK_0 && keycode <= SDLK_9) {
    return static_cast<std::uint32_t>(keycode - SDLK_0) + '0';
  }
  // The results run on from F12 (0x7B) to F13 (0x7C), but SDL's codes have other keys between
  // those two, so each dozen needs its own range.
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
    return static_cast<std::uint32_t>(keycode - SDLK_F1) + 0x70;
  }
  if (keycode >= SDLK_F13 && keycode <= SDLK_F24) {
    return static_cast<std::uint32_t>(keycode - SDLK_F13) + 0x7C;
  }
  // SDL places keypad 0 after keypad 9, hence the separate test below; keypad 5 gives 0x61 + 4 =
  // 0x65.
  if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) {
    return static_cast<std::uint32_t>(keycode - SDLK_KP_1) + 0x61;
  }
  if (keycode == SDLK_KP_0) {
    return 0x60;
  }
  for (const KeyPair& pair : kKeys) {
    if (pair.sdl == keycode) {
      return pair.vk;
    }
  }
  // Letters of non-Latin layouts arrive as their own code points; the key's
  // place on the keyboard still names the Latin letter shortcuts refer to.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    // On a Russian layout the key in the C position sends a Cyrillic letter that matches nothing
    // above; its scan code is 2 past A, which gives 'C'.
    return static_cast<std::uint32_t>(scancode - SDL_SCANCODE_A) + 'A';
  }
  // Serves layouts such as French, whose unshifted top row sends signs: '&' is not in the table,
  // so its key becomes '1'. Scan codes also put 0 after 9.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<std::uint32_t>(scancode - SDL_SCANCODE_1) + '1';
  }
  if (scancode == SDL_SCANCODE_0) {
    return '0';
  }
  return 0;
}

std::uint32_t KeyModsFromSdl(std::uint32_t sdlMod) {
  std::uint32_t mods = 0;
  // Each KMOD mask covers the left and right keys, so either one sets the bit; lock states and the
  // GUI keys are dropped.
  if ((sdlMod & KMOD_SHIFT) != 0) {
    mods |= KeyModShift;
  }
  if ((sdlMod & KMOD_CTRL) != 0) {
    mods |= KeyModControl;
  }
  if ((sdlMod & KMOD_ALT) != 0) {
    mods |= KeyModAlt;
  }
  return mods;
}

}  // namespace platform::x11
