// Preloaded into a program under measurement (LD_PRELOAD): notes when the
// program first hands a frame to SDL and how long its main thread slept
// before that, so that a fixed wait inside start-up is measured rather than
// assumed. Writes one line to $VIVEDUZA_BENCH_PROBE_FILE at the first frame:
//   first_frame_us slept_before_frame_us longest_sleep_us
// all from $VIVEDUZA_BENCH_T0_NS (the launcher's clock just before it
// started the program). With VIVEDUZA_BENCH_TRACE=1 it also keeps the start
// and end of the main thread's big start-up steps (entry to main, SDL and
// Xlib set-up, windows, fonts, sleeps) in memory and prints them on standard
// error at the first frame. With VIVEDUZA_BENCH_SNAPSHOT=FILE it saves that
// first frame as a BMP, to check that what was timed is the whole window.
// Otherwise it adds only a clock read to the calls it sees.
#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pango/pangocairo.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The launcher's start value must come from this same monotonic clock, because the two are
// subtracted from each other.
std::int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The value is fixed at the first call. Without the variable, that first call itself becomes time
// zero, so it has to happen as early as possible; __libc_start_main below makes sure of that.
std::int64_t StartNanoseconds() {
  static const std::int64_t start = [] {
    const char* text = std::getenv("VIVEDUZA_BENCH_T0_NS");
    return text != nullptr ? std::strtoll(text, nullptr, 10) : NowNanoseconds();
  }();
  return start;
}

// Read from the environment once and then kept. Only the exact text "1" turns tracing on.
bool Tracing() {
  static const bool tracing = [] {
    const char* text = std::getenv("VIVEDUZA_BENCH_TRACE");
    return text != nullptr && std::strcmp(text, "1") == 0;
  }();
  return tracing;
}

// On Linux the main thread's thread id equals the process id. This costs system calls, so callers
// test g_framed first and skip it once the first frame is out.
bool OnMainThread() { return syscall(SYS_gettid) == getpid(); }

// RTLD_NEXT searches the libraries after this one, which yields the real function. An ordinary
// lookup could return the wrapper of the same name and make it call itself. Each wrapper keeps the
// result in a static, so the search runs once.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Both sleep figures are in nanoseconds and are added to only by the main thread before the first
// frame.
std::atomic<std::int64_t> g_sleptNs{0};
std::atomic<std::int64_t> g_longestSleepNs{0};
// Set once, by NoteFirstFrame, and not cleared again. From then on the wrappers pass calls
// straight through without recording.
std::atomic<bool> g_framed{false};

// Main-thread steps only, so no locking. A step called more than once keeps
// its first start, its last end, its count and its total time.
struct Step {
  // The pointer is kept, not the text, so it must outlive the trace; the callers here pass string
  // literals.
  const char* name;
  // Both first and last are raw clock readings; the start time is subtracted only when they are
  // printed.
  std::int64_t first;
  std::int64_t last;
  std::int64_t total;
  int count;
};
// A fixed array keeps recording free of memory allocation. Once 64 different names are held, new
// names are dropped, while steps already in the table go on being updated.
constexpr int kMaxSteps = 64;
Step g_steps[kMaxSteps];
int g_stepCount = 0;

// Calls are merged by name. Two calls of one step, from 10 to 12 ms and from 20 to 25 ms, leave
// first 10, last 25, total 7 and count 2, so the gap between them is not in the total.
void Record(const char* name, std::int64_t begin, std::int64_t end) {
  if (!Tracing() || g_framed.load(std::memory_order_relaxed)) {
    return;
  }
  Step* step = std::find_if(g_steps, g_steps + g_stepCount,
                            [name](const Step& s) { return std::strcmp(s.name, name) == 0; });
  if (step == g_steps + g_stepCount) {
    if (g_stepCount == kMaxSteps) {
      return;
    }
    *step = {name, begin, end, 0, 0};
    ++g_stepCount;
  }
  // New and repeated steps both pass through here, which is why a new entry starts with a total
  // and count of zero.
  step->last = end;
  step->total += end - begin;
  ++step->count;
}

// Times one call on the main thread before the first frame.
template <typename Call>
auto Timed(const char* name, Call call) {
  // Whichever path is taken, the call runs exactly once. Its result is stored in a variable, so it
  // must return a value. If one timed call runs inside another, its time counts in both rows, and
  // the totals can then add up to more than the time that passed.
  if (!Tracing() || g_framed.load(std::memory_order_relaxed) || !OnMainThread()) {
    return call();
  }
  const std::int64_t begin = NowNanoseconds();
  auto result = call();
  Record(name, begin, NowNanoseconds());
  return result;
}

double Milliseconds(std::int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

// Rows appear in the order in which steps first finished, because Record runs after the call. A
// step nested in another is therefore listed before the one around it.
void PrintTrace(std::int64_t frame) {
  const std::int64_t t0 = StartNanoseconds();
  std::fprintf(stderr, "trace: %9s %9s %9s %6s  step\n", "first ms", "last ms", "total ms",
               "calls");
  for (int i = 0; i < g_stepCount; ++i) {
    const Step& step = g_steps[i];
    std::fprintf(stderr, "trace: %9.2f %9.2f %9.2f %6d  %s\n", Milliseconds(step.first - t0),
                 Milliseconds(step.last - t0), Milliseconds(step.total), step.count, step.name);
  }
  std::fprintf(stderr, "trace: %9.2f %9s %9s %6s  first frame presented\n",
               Milliseconds(frame - t0), "", "", "");
}

// After the timing is taken; SDL is found in the process, not linked.
void SaveSnapshot(SDL_Window* window) {
  const char* file = std::getenv("VIVEDUZA_BENCH_SNAPSHOT");
  if (file == nullptr) {
    return;
  }
  // This library exports its own SDL_GetWindowSurface, so the real one is looked up with Next. The
  // two functions below have no wrapper here, and a process-wide search is enough for them.
  static const auto surfaceOf = Next<SDL_Surface* (*)(SDL_Window*)>("SDL_GetWindowSurface");
  static const auto open =
      reinterpret_cast<SDL_RWops* (*)(const char*, const char*)>(dlsym(RTLD_DEFAULT, "SDL_RWFromFile"));
  static const auto save = reinterpret_cast<int (*)(SDL_Surface*, SDL_RWops*, int)>(
      dlsym(RTLD_DEFAULT, "SDL_SaveBMP_RW"));
  SDL_Surface* surface = surfaceOf != nullptr ? surfaceOf(window) : nullptr;
  if (surface != nullptr && open != nullptr && save != nullptr) {
    // The final 1 tells SDL to close the stream after writing.
    save(surface, open(file, "wb"), 1);
  }
}

// The first present on the main thread wins; later ones, and those from other threads, return at
// once.
void NoteFirstFrame(SDL_Window* window) {
  if (g_framed.load() || !OnMainThread()) {
    return;
  }
  // The clock is read before anything else, and the flag is set before the snapshot. The time
  // spent saving files thus stays out of the reported frame time, and calls made while saving are
  // not recorded as start-up steps.
  const std::int64_t now = NowNanoseconds();
  g_framed.store(true);
  SaveSnapshot(window);
  if (const char* file = std::getenv("VIVEDUZA_BENCH_PROBE_FILE")) {
    if (std::FILE* out = std::fopen(file, "w")) {
      // Nanoseconds become whole microseconds with the remainder cut off: 1,234,567 ns is written
      // as 1234.
      std::fprintf(out, "%" PRId64 " %" PRId64 " %" PRId64 "\n", (now - StartNanoseconds()) / 1000,
                   g_sleptNs.load() / 1000, g_longestSleepNs.load() / 1000);
      std::fclose(out);
    }
  }
  if (Tracing()) {
    PrintTrace(now);
  }
}

// Unlike Timed, this measures even when tracing is off, since the probe line needs the sleep
// figures. It counts the time that really passed, not the time asked for, so an interrupted sleep
// adds only its actual length. Sleeps of 5 and 20 ms give a sum of 25 and a longest of 20.
template <typename Call>
int TimedSleep(Call call) {
  if (g_framed.load(std::memory_order_relaxed) || !OnMainThread()) {
    return call();
  }
  const std::int64_t before = NowNanoseconds();
  const int result = call();
  const std::int64_t after = NowNanoseconds();
  g_sleptNs.fetch_add(after - before);
  // Reading, comparing and storing are separate steps here, not one atomic update. That holds up
  // because only the main thread gets this far.
  g_longestSleepNs.store(std::max(g_longestSleepNs.load(), after - before));
  Record("(asleep)", before, after);
  return result;
}

using MainFunction = int (*)(int, char**, char**);
// Filled in by __libc_start_main before the C library can call TracedMain.
MainFunction g_main = nullptr;

// Runs in place of the program's main. The step it records begins at the launcher's start time, so
// it also covers creating the process, before calling the real main with unchanged arguments.
int TracedMain(int argc, char** argv, char** env) {
  Record("dynamic loading and constructors, to main", StartNanoseconds(), NowNanoseconds());
  return g_main(argc, argv, env);
}

}  // namespace

extern "C" {

// A preloaded function replaces another only if its symbol is exported, so this keeps the wrappers
// visible even in a build that hides symbols by default. The extern "C" block keeps their names
// unmangled for the same reason.
#define VIVEDUZA_PROBE_EXPORT __attribute__((visibility("default")))

// The C library's entry point receives the address of main as an argument, so swapping that
// argument for TracedMain is enough to get control just before main. Everything else is handed on
// untouched.
VIVEDUZA_PROBE_EXPORT int __libc_start_main(MainFunction main, int argc, char** argv,
                                            void (*init)(), void (*fini)(), void (*rtldFini)(),
                                            void* stackEnd) {
  static const auto next =
      Next<int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*)>(
          "__libc_start_main");
  StartNanoseconds();
  g_main = main;
  return next(TracedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

// SDL copies the frame to the X server and waits for it (XSync) inside these.
VIVEDUZA_PROBE_EXPORT int SDL_UpdateWindowSurface(SDL_Window* window) {
  static const auto next = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
  const int result = next(window);
  NoteFirstFrame(window);
  return result;
}

VIVEDUZA_PROBE_EXPORT int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects,
                                                       int count) {
  static const auto next =
      Next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  // Timed finishes before NoteFirstFrame sets the flag, so the very first present still gets its
  // own row in the trace.
  const int result = Timed("SDL_UpdateWindowSurfaceRects", [&] { return next(window, rects, count); });
  NoteFirstFrame(window);
  return result;
}

VIVEDUZA_PROBE_EXPORT int SDL_Init(Uint32 flags) {
  static const auto next = Next<int (*)(Uint32)>("SDL_Init");
  return Timed("SDL_Init", [&] { return next(flags); });
}

VIVEDUZA_PROBE_EXPORT SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h,
                                                   Uint32 flags) {
  static const auto next =
      Next<SDL_Window* (*)(const char*, int, int, int, int, Uint32)>("SDL_CreateWindow");
  return Timed("SDL_CreateWindow", [&] { return next(title, x, y, w, h, flags); });
}

// The real function returns nothing, but Timed needs a value to keep, so the lambda returns a 0
// that is then ignored. The other void wrappers do the same.
VIVEDUZA_PROBE_EXPORT void SDL_ShowWindow(SDL_Window* window) {
  static const auto next = Next<void (*)(SDL_Window*)>("SDL_ShowWindow");
  Timed("SDL_ShowWindow", [&] {
    next(window);
    return 0;
  });
}

VIVEDUZA_PROBE_EXPORT void SDL_SetWindowPosition(SDL_Window* window, int x, int y) {
  static const auto next = Next<void (*)(SDL_Window*, int, int)>("SDL_SetWindowPosition");
  Timed("SDL_SetWindowPosition", [&] {
    next(window, x, y);
    return 0;
  });
}

VIVEDUZA_PROBE_EXPORT void SDL_SetWindowSize(SDL_Window* window, int w, int h) {
  static const auto next = Next<void (*)(SDL_Window*, int, int)>("SDL_SetWindowSize");
  Timed("SDL_SetWindowSize", [&] {
    next(window, w, h);
    return 0;
  });
}

VIVEDUZA_PROBE_EXPORT SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
  static const auto next = Next<SDL_Surface* (*)(SDL_Window*)>("SDL_GetWindowSurface");
  return Timed("SDL_GetWindowSurface", [&] { return next(window); });
}

VIVEDUZA_PROBE_EXPORT Display* XOpenDisplay(const char* name) {
  static const auto next = Next<Display* (*)(const char*)>("XOpenDisplay");
  return Timed("XOpenDisplay", [&] { return next(name); });
}

VIVEDUZA_PROBE_EXPORT PangoFontMap* pango_cairo_font_map_new() {
  static const auto next = Next<PangoFontMap* (*)()>("pango_cairo_font_map_new");
  return Timed("pango_cairo_font_map_new", [&] { return next(); });
}

VIVEDUZA_PROBE_EXPORT PangoFontMap* pango_cairo_font_map_get_default() {
  static const auto next = Next<PangoFontMap* (*)()>("pango_cairo_font_map_get_default");
  return Timed("pango_cairo_font_map_get_default", [&] { return next(); });
}

// Repeated calls share one row. A wide span from first to last with a small total means the calls
// were spread out, not slow.
VIVEDUZA_PROBE_EXPORT void pango_layout_get_pixel_extents(PangoLayout* layout, PangoRectangle* ink,
                                                          PangoRectangle* logical) {
  static const auto next = Next<void (*)(PangoLayout*, PangoRectangle*, PangoRectangle*)>(
      "pango_layout_get_pixel_extents");
  Timed("pango_layout_get_pixel_extents", [&] {
    next(layout, ink, logical);
    return 0;
  });
}

VIVEDUZA_PROBE_EXPORT void pango_cairo_show_layout(cairo_t* cr, PangoLayout* layout) {
  static const auto next = Next<void (*)(cairo_t*, PangoLayout*)>("pango_cairo_show_layout");
  Timed("pango_cairo_show_layout", [&] {
    next(cr, layout);
    return 0;
  });
}

VIVEDUZA_PROBE_EXPORT PangoLayout* pango_layout_new(PangoContext* context) {
  static const auto next = Next<PangoLayout* (*)(PangoContext*)>("pango_layout_new");
  return Timed("pango_layout_new", [&] { return next(context); });
}

VIVEDUZA_PROBE_EXPORT void pango_layout_get_pixel_size(PangoLayout* layout, int* width,
                                                       int* height) {
  static const auto next =
      Next<void (*)(PangoLayout*, int*, int*)>("pango_layout_get_pixel_size");
  Timed("pango_layout_get_pixel_size", [&] {
    next(layout, width, height);
    return 0;
  });
}

VIVEDUZA_PROBE_EXPORT cairo_surface_t* cairo_image_surface_create_from_png(const char* file) {
  static const auto next =
      Next<cairo_surface_t* (*)(const char*)>("cairo_image_surface_create_from_png");
  return Timed("cairo_image_surface_create_from_png", [&] { return next(file); });
}

// XSync sends the queued requests and waits until the X server has handled them, so this row shows
// waiting on the server. The label is only for the trace; the lookup uses the plain name.
VIVEDUZA_PROBE_EXPORT int XSync(Display* display, Bool discard) {
  static const auto next = Next<int (*)(Display*, Bool)>("XSync");
  return Timed("XSync (a round trip)", [&] { return next(display, discard); });
}

// Waiting for the disk is recorded as a step of its own and is not added to the sleep figures.
VIVEDUZA_PROBE_EXPORT int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  return Timed("fsync", [&] { return next(fd); });
}

VIVEDUZA_PROBE_EXPORT int nanosleep(const timespec* request, timespec* remaining) {
  static const auto next = Next<int (*)(const timespec*, timespec*)>("nanosleep");
  return TimedSleep([&] { return next(request, remaining); });
}

// With TIMER_ABSTIME the request is a point in time rather than a length, so reading the clock
// around the call is what gives the true duration. The function reports errors through its return
// value, which TimedSleep passes back.
VIVEDUZA_PROBE_EXPORT int clock_nanosleep(clockid_t clock, int flags, const timespec* request,
                                          timespec* remaining) {
  static const auto next =
      Next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
  return TimedSleep([&] { return next(clock, flags, request, remaining); });
}

}  // extern "C"
