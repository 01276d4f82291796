// The floor of the MJPEG preview: a bare loop that decodes a file of JPEG
// pictures with libjpeg-turbo straight into an SDL window surface (no
// OpenGL) at a camera's rate and shows each one, nothing else. Prints the
// frames shown and its processor time over the measured seconds.
//
// Usage: mjpeg_floor FRAMES_FILE WIDTH HEIGHT FPS WARMUP_S MEASURE_S
#include <SDL.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "camera/sim/sim_stream.h"

namespace {

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: mjpeg_floor FRAMES_FILE WIDTH HEIGHT FPS WARMUP_S MEASURE_S\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto pictures = camera::sim::SplitJpegPictures(bytes);
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const long fps = std::atol(argv[4]);
  const double warmup = std::atof(argv[5]);
  const double measure = std::atof(argv[6]);
  if (pictures.empty() || width <= 0 || height <= 0 || fps <= 0) return 2;

  // As the program: no OpenGL behind the window surface.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("mjpeg floor", 0, 0, width, height, SDL_WINDOW_SHOWN);
  if (window == nullptr) return 1;
  tjhandle decoder = tjInitDecompress();

  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  itimerspec period{};
  period.it_interval.tv_nsec = 1'000'000'000L / fps;
  period.it_value = period.it_interval;
  timerfd_settime(timer, 0, &period, nullptr);

  const long warmupFrames = static_cast<long>(warmup * static_cast<double>(fps));
  const long measuredFrames = static_cast<long>(measure * static_cast<double>(fps));
  double start = 0;
  long shown = 0;
  for (long frame = 0; frame < warmupFrames + measuredFrames; ++frame) {
    std::uint64_t ticks = 0;
    if (read(timer, &ticks, sizeof ticks) <= 0) break;
    if (frame == warmupFrames) start = ProcessorSeconds();
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) continue;
    const std::vector<std::uint8_t>& picture = pictures[static_cast<std::size_t>(frame) % pictures.size()];
    if (tjDecompress2(decoder, picture.data(), static_cast<unsigned long>(picture.size()),
                      static_cast<unsigned char*>(surface->pixels), width, surface->pitch, height,
                      TJPF_BGRA, 0) != 0) {
      continue;
    }
    SDL_UpdateWindowSurface(window);
    if (frame >= warmupFrames) ++shown;
  }
  const double used = ProcessorSeconds() - start;
  std::printf("floor shown %ld cpu_ms %.0f ms_per_frame %.3f\n", shown, used * 1000.0,
              shown > 0 ? used * 1000.0 / static_cast<double>(shown) : 0.0);
  tjDestroy(decoder);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
