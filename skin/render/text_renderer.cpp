/*
 * Turns text into Pango layouts, then places and draws them. Layouts are kept on two levels:
 * m_layouts maps an owner and slot to an entry, and each entry points to a shape in m_shapes,
 * keyed by text and parameters and counted by its users, so equal texts share one layout. A
 * request stamps its entry with m_frame, and Sweep drops the entries with another stamp. It
 * therefore has to run after the frame's layouts were requested, or it would discard those still
 * in use.
 */
#include "skin/render/text_renderer.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "platform/text.h"

namespace skin::render {

namespace {

// DejaVu Sans covers Latin, Greek, Cyrillic, Hebrew and Arabic; the CJK
// languages fall back to WenQuanYi; fontconfig finds the rest.
constexpr char InterfaceFamilies[] = "DejaVu Sans,WenQuanYi Micro Hei,Sans";

PangoFontMap* SharedFontMap() {
  // Created on first use and kept for the process: building a font map
  // loads fontconfig's configuration, which is the costly part of text.
  static PangoFontMap* map = pango_cairo_font_map_new();
  return map;
}

// The caller frees the result.
PangoFontDescription* NewDescription(const TextStyle& style) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description,
                                    style.family.empty() ? InterfaceFamilies
                                                         : style.family.c_str());
  pango_font_description_set_weight(description,
                                    style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // An absolute size is in device units, so the context's resolution does not scale it: 13 pixels
  // become 13 * 1024 Pango units.
  pango_font_description_set_absolute_size(description, style.pixels * PANGO_SCALE);
  return description;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Wraps each number in isolate marks so that right-to-left text around it cannot reorder its
// parts. In "a 12:30 b" the run 12:30 gets one pair of marks. Scanning byte by byte is fine for
// UTF-8, since the bytes of longer characters never equal an ASCII digit or sign.
std::string IsolateNumbers(std::string_view utf8) {
  static constexpr std::string_view kLeftToRightIsolate = "\u2066";
  static constexpr std::string_view kPopDirectionalIsolate = "\u2069";
  std::string out;
  out.reserve(utf8.size() + 8);
  std::size_t i = 0;
  while (i < utf8.size()) {
    // A sign belongs to the number only if a digit follows and none comes before: -5 is isolated
    // whole, while 10+5 gives two numbers with a bare plus between them.
    const bool signed_ = (utf8[i] == '-' || utf8[i] == '+') && i + 1 < utf8.size() &&
                         IsDigit(utf8[i + 1]) && (i == 0 || !IsDigit(utf8[i - 1]));
    if (!signed_ && !IsDigit(utf8[i])) {
      out += utf8[i++];
      continue;
    }
    std::size_t end = i + 1;
    while (end < utf8.size()) {
      if (IsDigit(utf8[end])) {
        // A separator joins only when a digit follows, so the full stop in "at 12." stays outside
        // the isolate.
        ++end;
      } else if ((utf8[end] == '.' || utf8[end] == ',' || utf8[end] == ':' ||
                  utf8[end] == '/' || utf8[end] == '-') &&
                 end + 1 < utf8.size() && IsDigit(utf8[end + 1])) {
        // One isolate for 1.0.0.1, 12:30 or a range 10-20, which would
        // otherwise read backwards as two numbers.
        end += 2;
      } else {
        break;
      }
    }
    out += kLeftToRightIsolate;
    out.append(utf8.substr(i, end - i));
    out += kPopDirectionalIsolate;
    i = end;
  }
  return out;
}

TextRenderer::TextRenderer(bool rightToLeft) : m_rightToLeft(rightToLeft) {
  m_context = pango_font_map_create_context(SharedFontMap());
  pango_context_set_base_dir(m_context, rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
  pango_cairo_context_set_resolution(m_context, 96.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(m_context, options);
  // The context keeps its own copy of the options.
  cairo_font_options_destroy(options);
}

TextRenderer::~TextRenderer() {
  // Each layout is released once through its shape; the entries in m_layouts hold no reference of
  // their own.
  for (auto& [content, shape] : m_shapes) g_object_unref(shape.layout);
  g_object_unref(m_context);
}

TextRenderer::ShapeMap::iterator TextRenderer::Shaped(const std::string& utf8,
                                                      const TextParams& params) {
  // Counts a user for every call, also when the shape exists already, so each call needs a
  // matching Release.
  auto [it, added] = m_shapes.try_emplace(Content{utf8, params});
  ++it->second.users;
  if (!added) return it;
  PangoLayout* layout = pango_layout_new(m_context);
  it->second.layout = layout;
  PangoFontDescription* description = NewDescription(params.style);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  // Marked text is isolated as a whole, other text number by number; a left-to-right window takes
  // the text unchanged.
  if (m_rightToLeft && params.isolateNumbers && params.style.leftToRight) {
    const std::string isolated = "\u2066" + utf8 + "\u2069";
    pango_layout_set_text(layout, isolated.data(), static_cast<int>(isolated.size()));
  } else if (m_rightToLeft && params.isolateNumbers) {
    const std::string isolated = IsolateNumbers(utf8);
    pango_layout_set_text(layout, isolated.data(), static_cast<int>(isolated.size()));
  } else {
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  }
  // A negative width means no limit; 0 is a real limit and is passed on as 0.
  pango_layout_set_width(layout, params.width < 0 ? -1 : params.width * PANGO_SCALE);
  if (params.wrap) {
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  } else {
    // Shortening needs a width to shorten to, so unlimited lines have none.
    pango_layout_set_ellipsize(layout,
                               params.width < 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
  }
  // Every paragraph takes the window's direction, as a right-to-left
  // interface reads: a Latin text or a number in a Hebrew window still
  // aligns to its control's start, and alignment stays absolute.
  pango_layout_set_auto_dir(layout, FALSE);
  PangoAlignment alignment = PANGO_ALIGN_CENTER;
  if (params.align == HAlign::Left) alignment = PANGO_ALIGN_LEFT;
  if (params.align == HAlign::Right) alignment = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout, alignment);
  return it;
}

// The last user frees the layout and erases the shape. Entries store iterators into m_shapes, so
// that container must keep them valid while other shapes come and go.
void TextRenderer::Release(ShapeMap::iterator shape) {
  if (--shape->second.users > 0) return;
  g_object_unref(shape->second.layout);
  m_shapes.erase(shape);
}

PangoLayout* TextRenderer::LayoutUtf8(const void* owner, int slot, const std::string& utf8,
                                      const TextParams& params) {
  auto [it, added] = m_layouts.try_emplace({owner, slot});
  Entry& entry = it->second;
  if (added) {
    entry.shape = Shaped(utf8, params);
  } else if (entry.shape->first.utf8 != utf8 || !(entry.shape->first.params == params)) {
    // Shaped before releasing, so that text a control shows again keeps
    // its layout when no other control shares it.
    const ShapeMap::iterator previous = entry.shape;
    entry.shape = Shaped(utf8, params);
    Release(previous);
  }
  // Stamped on reuse too, or Sweep would drop a layout whose text did not change.
  entry.frame = m_frame;
  return entry.shape->second.layout;
}

PangoLayout* TextRenderer::Layout(const void* owner, int slot, std::u16string_view text,
                                  const TextParams& params) {
  return LayoutUtf8(owner, slot, platform::Utf16ToUtf8(text), params);
}

std::vector<TextRenderer::DrawnText> TextRenderer::DrawnTexts() const {
  std::vector<DrawnText> texts;
  for (const auto& [key, entry] : m_layouts) {
    // Skips what was not requested in this frame. A layout that was only measured counts as well,
    // because the stamp is set on request.
    if (entry.frame != m_frame) continue;
    PangoLayout* layout = entry.shape->second.layout;
    texts.push_back({key.first, key.second, pango_layout_is_ellipsized(layout) != FALSE,
                     Measure(layout)});
  }
  return texts;
}

void TextRenderer::Sweep() {
  for (auto it = m_layouts.begin(); it != m_layouts.end();) {
    if (it->second.frame != m_frame) {
      Release(it->second.shape);
      // Erase returns the next entry, so the loop advances only in the other branch.
      it = m_layouts.erase(it);
    } else {
      ++it;
    }
  }
}

platform::Size TextRenderer::Measure(PangoLayout* layout) {
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  return {width, height};
}

std::pair<double, double> TextRenderer::Origin(PangoLayout* layout, const platform::Rect& box,
                                               HAlign align, VAlign valign) {
  const platform::Size size = Measure(layout);
  double x = box.left;
  // With a width set, Pango already aligns the lines inside it, so x stays at the box's left edge;
  // this relies on the layout width matching the box.
  if (pango_layout_get_width(layout) < 0) {
    // One unlimited line: place its extent by hand.
    if (align == HAlign::Right) x = box.right - size.width;
    if (align == HAlign::Centre) x = box.left + (box.Width() - size.width) / 2.0;
  }
  double y = box.top;
  if (valign == VAlign::Middle) y = box.top + (box.Height() - size.height) / 2.0;
  // Whole pixels keep the glyphs sharp: text 45 wide centred in a box from 0 to 100 starts at 28,
  // not 27.5.
  return {std::round(x), std::round(y)};
}

void TextRenderer::Draw(cairo_t* cr, PangoLayout* layout, const platform::Rect& box,
                        HAlign align, VAlign valign, const theme::Colour& colour) {
  const auto [x, y] = Origin(layout, box, align, valign);
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
  // Pango draws with the layout's top left corner at the current point.
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
}

}  // namespace skin::render
