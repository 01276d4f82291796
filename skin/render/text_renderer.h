// Text with pango: one font map for the process, one context per window
// (its base direction follows the window), and layouts cached per control
// so that a redraw does not shape unchanged text again. Controls showing
// the same text the same way share one layout: a window of "Auto" boxes
// shapes the word once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/types.h"
#include "skin/render/theme.h"

using PangoContext = struct _PangoContext;
using PangoLayout = struct _PangoLayout;
using cairo_t = struct _cairo;

namespace skin::render {

// Absolute alignment on the screen; the painters turn reading-direction
// alignment into this.
enum class HAlign : std::uint8_t { Left, Centre, Right };
enum class VAlign : std::uint8_t { Top, Middle };

struct TextStyle {
  double pixels = theme::FontPixels;
  bool bold = false;
  std::string family;  // empty: the interface font with its fallbacks
  // One left-to-right run in a right-to-left window (ControlStyle).
  bool leftToRight = false;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextParams {
  TextStyle style;
  std::int32_t width = -1;  // -1: no limit
  HAlign align = HAlign::Left;
  bool wrap = false;        // else one line, ellipsised at `width`
  // In a right-to-left window, numbers keep their own direction ("-5" never
  // shows as "5-"). Off for text being edited, whose byte offsets the caret
  // follows.
  bool isolateNumbers = true;
  friend bool operator==(const TextParams&, const TextParams&) = default;
};

// `utf8` with every number (a sign that starts it, digits, and separators
// between digits) inside a left-to-right isolate, so that it reads as
// written in right-to-left text.
std::string IsolateNumbers(std::string_view utf8);

class TextRenderer {
 public:
  explicit TextRenderer(bool rightToLeft);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  bool RightToLeft() const { return m_rightToLeft; }

  // The layout of `text` for one owner and slot (an owner may show several
  // texts), built only when no owner shows the same text with the same
  // parameters. Valid until the next call for the same owner and slot;
  // callers only read it.
  PangoLayout* Layout(const void* owner, int slot, std::u16string_view text,
                      const TextParams& params);
  // A layout of the text as UTF-8, for measuring and hit testing.
  PangoLayout* LayoutUtf8(const void* owner, int slot, const std::string& utf8,
                          const TextParams& params);

  // Logical size in pixels.
  static platform::Size Measure(PangoLayout* layout);
  // Draws the layout in `box`: horizontally as the layout aligns it within
  // its width (or at the box's left or right for one unlimited line),
  // vertically at the top or centred.
  static void Draw(cairo_t* cr, PangoLayout* layout, const platform::Rect& box, HAlign align,
                   VAlign valign, const theme::Colour& colour);
  // Top-left corner where Draw puts the layout.
  static std::pair<double, double> Origin(PangoLayout* layout, const platform::Rect& box,
                                          HAlign align, VAlign valign);

  // Cache upkeep: layouts not used since MarkFrame are dropped by Sweep.
  void MarkFrame() { ++m_frame; }

  // A text drawn in the current frame that does not fit: cut with an
  // ellipsis, or, wrapped, taller than `height` allows. For checks of a
  // skin's layouts in every language.
  struct DrawnText {
    const void* owner = nullptr;
    int slot = 0;
    bool cut = false;        // ellipsised
    platform::Size size;     // of the whole text as laid out
  };
  std::vector<DrawnText> DrawnTexts() const;
  void Sweep();

 private:
  struct Content {
    std::string utf8;
    TextParams params;
    auto Key() const {
      // Everything that shapes the text: two controls share a layout only
      // when it would come out the same for both.
      return std::tie(utf8, params.style.pixels, params.style.bold, params.style.family,
                      params.style.leftToRight, params.width, params.align, params.wrap,
                      params.isolateNumbers);
    }
    friend bool operator<(const Content& a, const Content& b) { return a.Key() < b.Key(); }
  };
  struct Shape {
    PangoLayout* layout = nullptr;
    int users = 0;
  };
  using ShapeMap = std::map<Content, Shape>;
  struct Entry {
    ShapeMap::iterator shape;
    std::uint64_t frame = 0;
  };
  ShapeMap::iterator Shaped(const std::string& utf8, const TextParams& params);
  void Release(ShapeMap::iterator shape);

  bool m_rightToLeft;
  PangoContext* m_context = nullptr;
  ShapeMap m_shapes;
  std::map<std::pair<const void*, int>, Entry> m_layouts;
  std::uint64_t m_frame = 0;
};

}  // namespace skin::render
