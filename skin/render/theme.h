// The light, flat look: colours and metrics every painter shares.
#pragma once

#include <cstdint>

namespace skin::render::theme {

// Channels are fractions from 0 to 1, not bytes. A default Colour is opaque black, since only the
// alpha starts at 1.
struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
};

// Takes 0xRRGGBB: each channel is shifted down, masked to one byte and divided by 255. 0x2F6FDE
// gives r = 47/255 (0.184), g = 111/255 (0.435) and b = 222/255 (0.871). Bits above the low 24 are
// masked away, so an alpha byte passed here has no effect; alpha comes only from the second
// argument.
constexpr Colour Rgb(std::uint32_t rgb, double alpha = 1.0) {
  return {static_cast<double>((rgb >> 16) & 0xFF) / 255.0,
          static_cast<double>((rgb >> 8) & 0xFF) / 255.0, static_cast<double>(rgb & 0xFF) / 255.0,
          alpha};
}

// Takes 0xAARRGGBB, with alpha from the top byte: 0x80FFFFFF is white at 128/255, about half
// opaque. A plain 0xRRGGBB value has a zero top byte and so comes out fully transparent; such
// values belong in Rgb.
constexpr Colour Argb(std::uint32_t argb) {
  return Rgb(argb & 0xFFFFFF, static_cast<double>(argb >> 24) / 255.0);
}

// PaintWindow fills the whole window with this first when the root control does not cover it.
inline constexpr Colour WindowBackground = Rgb(0xF5F6F8);
inline constexpr Colour Panel = Rgb(0xFFFFFF);
inline constexpr Colour PanelBorder = Rgb(0xDDE1E6);
inline constexpr Colour WindowBorder = Rgb(0xC3C9D0);
inline constexpr Colour TitleBar = Rgb(0xE8EBEF);
inline constexpr Colour SectionHeader = Rgb(0xF0F2F5);
inline constexpr Colour CommandBar = Rgb(0xEEF0F3);
// Around and behind a camera picture.
inline constexpr Colour PictureBackground = Rgb(0x16181C);

inline constexpr Colour Text = Rgb(0x1F2328);
inline constexpr Colour TextSecondary = Rgb(0x59636E);
inline constexpr Colour TextDisabled = Rgb(0xA2A9B1);
inline constexpr Colour TextWarning = Rgb(0xB42318);
inline constexpr Colour TextOnAccent = Rgb(0xFFFFFF);

inline constexpr Colour Accent = Rgb(0x2F6FDE);
inline constexpr Colour AccentHover = Rgb(0x2A63C7);
inline constexpr Colour AccentPressed = Rgb(0x2456AD);
inline constexpr Colour AccentDisabled = Rgb(0xB9C7DE);
// The accent colour at 55 percent, so what lies beneath the ring shows through. The other colours
// here are opaque.
inline constexpr Colour FocusRing = Rgb(0x2F6FDE, 0.55);
inline constexpr Colour Selection = Rgb(0xC9DCFA);

inline constexpr Colour ControlFill = Rgb(0xFFFFFF);
inline constexpr Colour ControlHover = Rgb(0xF2F4F7);
inline constexpr Colour ControlPressed = Rgb(0xE4E8ED);
inline constexpr Colour ControlBorder = Rgb(0xC3C9D0);
inline constexpr Colour ControlBorderHover = Rgb(0x9AA3AD);
inline constexpr Colour ControlDisabled = Rgb(0xF0F1F3);
inline constexpr Colour ControlBorderDisabled = Rgb(0xDADDE1);
inline constexpr Colour ReadOnlyFill = Rgb(0xF7F8FA);

inline constexpr Colour TitleButtonHover = Rgb(0xD9DDE3);
inline constexpr Colour TitleButtonPressed = Rgb(0xC9CED6);
inline constexpr Colour CloseHover = Rgb(0xE0343A);
inline constexpr Colour ClosePressed = Rgb(0xB8272C);

inline constexpr Colour Track = Rgb(0xD5D9DF);
inline constexpr Colour TrackDisabled = Rgb(0xE6E8EB);
inline constexpr Colour ThumbBorderDisabled = Rgb(0xC3C9D0);

inline constexpr Colour ScrollThumb = Rgb(0xC1C7CF);
inline constexpr Colour ScrollThumbHover = Rgb(0x9EA6B0);

inline constexpr Colour PopupHot = Rgb(0xE8F0FE);
inline constexpr Colour TooltipFill = Rgb(0x2B3036);
inline constexpr Colour TooltipText = Rgb(0xF5F6F8);

// Sizes in pixels.
inline constexpr double FontPixels = 13.0;        // about 10 pt at 96 dpi
// 16 * 72 / 96 = 12 pt at 96 dpi; SmallPixels comes to 9 pt.
inline constexpr double HeadingPixels = 16.0;
inline constexpr double SmallPixels = 12.0;
inline constexpr double CornerRadius = 4.0;
inline constexpr double CardRadius = 6.0;
inline constexpr int TextPadding = 8;
inline constexpr int CheckBoxSize = 16;
inline constexpr int CheckBoxGap = 8;
// A radius: the thumb is 16 pixels across, on a track 4 pixels high.
inline constexpr int SliderThumbRadius = 8;
inline constexpr int SliderTrackHeight = 4;
inline constexpr int ScrollBarWidth = 8;
inline constexpr int ScrollBarMargin = 3;
inline constexpr int PopupItemHeight = 28;
inline constexpr int PopupMaxItems = 8;
inline constexpr int TooltipPadding = 6;
inline constexpr int TooltipMaxWidth = 320;

}  // namespace skin::render::theme
