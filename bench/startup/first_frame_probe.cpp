// Preloaded into a program under measurement (LD_PRELOAD): notes when the
// program first hands a frame to SDL and how long its main thread slept
// before that, so that a fixed wait inside start-up is measured rather than
// assumed. Writes one line to $VIVEDUZA_BENCH_PROBE_FILE at the first frame:
//   first_frame_us slept_before_frame_us
// both from $VIVEDUZA_BENCH_T0_NS (the launcher's clock just before it
// started the program). Adds nothing but a clock read to the calls it sees.
#include <SDL.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<std::int64_t> g_sleptNs{0};
std::atomic<bool> g_framed{false};

std::int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool OnMainThread() { return syscall(SYS_gettid) == getpid(); }

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void NoteFirstFrame() {
  if (g_framed.exchange(true)) {
    return;
  }
  const std::int64_t now = NowNanoseconds();
  const char* file = std::getenv("VIVEDUZA_BENCH_PROBE_FILE");
  const char* start = std::getenv("VIVEDUZA_BENCH_T0_NS");
  if (file == nullptr || start == nullptr) {
    return;
  }
  const std::int64_t t0 = std::strtoll(start, nullptr, 10);
  if (std::FILE* out = std::fopen(file, "w")) {
    std::fprintf(out, "%" PRId64 " %" PRId64 "\n", (now - t0) / 1000, g_sleptNs.load() / 1000);
    std::fclose(out);
  }
}

template <typename Call>
int TimedSleep(Call call) {
  if (g_framed.load(std::memory_order_relaxed) || !OnMainThread()) {
    return call();
  }
  const std::int64_t before = NowNanoseconds();
  const int result = call();
  g_sleptNs.fetch_add(NowNanoseconds() - before);
  return result;
}

}  // namespace

extern "C" {

// SDL copies the frame to the X server and waits for it (XSync) inside these.
__attribute__((visibility("default"))) int SDL_UpdateWindowSurface(SDL_Window* window) {
  static const auto next = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
  const int result = next(window);
  NoteFirstFrame();
  return result;
}

__attribute__((visibility("default"))) int SDL_UpdateWindowSurfaceRects(SDL_Window* window,
                                                                       const SDL_Rect* rects,
                                                                       int count) {
  static const auto next =
      Next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  const int result = next(window, rects, count);
  NoteFirstFrame();
  return result;
}

__attribute__((visibility("default"))) int nanosleep(const timespec* request, timespec* remaining) {
  static const auto next = Next<int (*)(const timespec*, timespec*)>("nanosleep");
  return TimedSleep([&] { return next(request, remaining); });
}

__attribute__((visibility("default"))) int clock_nanosleep(clockid_t clock, int flags,
                                                          const timespec* request,
                                                          timespec* remaining) {
  static const auto next =
      Next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
  return TimedSleep([&] { return next(clock, flags, request, remaining); });
}

}  // extern "C"
