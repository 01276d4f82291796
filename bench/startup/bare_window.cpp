// The floor the program's start-up is measured against: the least a window
// of the main window's size costs on the same stack. SDL2 without OpenGL, the
// window surface, one cairo image surface over it, one line of pango text and
// a few filled rectangles, one present, then exit.
#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>

namespace {

constexpr int kWidth = 680;
constexpr int kHeight = 540;

void FillRect(cairo_t* cr, double x, double y, double w, double h, double r, double g, double b) {
  cairo_set_source_rgb(cr, r, g, b);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void Draw(cairo_t* cr) {
  // Roughly the main window's shape: title bar, accent bar, body, command bar.
  FillRect(cr, 0, 0, kWidth, kHeight, 0.94, 0.94, 0.95);
  FillRect(cr, 0, 0, kWidth, 40, 0.16, 0.18, 0.22);
  FillRect(cr, 0, 40, kWidth, 2, 0.10, 0.45, 0.85);
  FillRect(cr, 0, 476, kWidth, 64, 0.88, 0.89, 0.91);
  FillRect(cr, 560, 492, 100, 32, 0.10, 0.45, 0.85);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans,Sans 12px");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, "Brightness, contrast and focus", -1);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, 12, 11);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

}  // namespace

int main() {
  // The same choices the program makes: a CPU-drawn window surface on X11,
  // never an OpenGL context.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                       kHeight, SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr || (surface->format->format != SDL_PIXELFORMAT_XRGB8888 &&
                             surface->format->format != SDL_PIXELFORMAT_ARGB8888)) {
    std::fprintf(stderr, "bare window: no 32-bit window surface: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }

  cairo_surface_t* target = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24, surface->w, surface->h,
      surface->pitch);
  cairo_t* cr = cairo_create(target);
  Draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);

  const int status = SDL_UpdateWindowSurface(window) == 0 ? 0 : 1;
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
