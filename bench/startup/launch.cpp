// Runs one command and reports what a start-up measurement needs: the wall
// time from just before the program is started to its exit, its peak
// resident set, its exit status and the processor time it used (user and
// system; the X server's share is not in it). One line on standard output:
//   wall_us maxrss_kib status cpu_us [probe fields]
// The probe fields are the line the first-frame probe wrote, when
// --probe FILE names its file (see first_frame_probe.cpp). With --timeout
// SECONDS a program that never reaches its first frame is killed (status
// 128 + SIGKILL) instead of holding up the run.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace {

volatile sig_atomic_t g_child = 0;

void KillChild(int) {
  if (g_child > 0) {
    kill(static_cast<pid_t>(g_child), SIGKILL);
  }
}

std::int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int Usage() {
  std::fprintf(stderr,
               "usage: viveduza-bench-launch [--probe FILE] [--timeout SECONDS] -- COMMAND "
               "[ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* probeFile = nullptr;
  unsigned int timeout = 0;
  int first = 1;
  while (first < argc && std::strcmp(argv[first], "--") != 0) {
    if (std::strcmp(argv[first], "--probe") == 0 && first + 1 < argc) {
      probeFile = argv[first + 1];
      first += 2;
    } else if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
      timeout = static_cast<unsigned int>(std::strtoul(argv[first + 1], nullptr, 10));
      first += 2;
    } else {
      return Usage();
    }
  }
  if (first + 1 >= argc) {
    return Usage();
  }
  char** command = argv + first + 1;
  if (probeFile != nullptr) {
    std::remove(probeFile);
    setenv("VIVEDUZA_BENCH_PROBE_FILE", probeFile, 1);
  }

  // The probe measures its first frame from this same instant.
  const std::int64_t start = NowNanoseconds();
  setenv("VIVEDUZA_BENCH_T0_NS", std::to_string(start).c_str(), 1);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, command[0], nullptr, nullptr, command, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "viveduza-bench-launch: %s: %s\n", command[0], std::strerror(spawned));
    return 127;
  }
  if (timeout > 0) {
    g_child = child;
    struct sigaction action {};
    action.sa_handler = KillChild;
    sigaction(SIGALRM, &action, nullptr);
    alarm(timeout);
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  const std::int64_t end = NowNanoseconds();
  if (waited != child) {
    std::perror("viveduza-bench-launch: wait4");
    return 1;
  }
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::string probe;
  if (probeFile != nullptr) {
    std::ifstream in(probeFile);
    std::getline(in, probe);
  }
  const auto micros = [](const timeval& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_usec;
  };
  const std::int64_t cpu = micros(usage.ru_utime) + micros(usage.ru_stime);
  std::printf("%" PRId64 " %ld %d %" PRId64 "%s%s\n", (end - start) / 1000, usage.ru_maxrss,
              exitCode, cpu, probe.empty() ? "" : " ", probe.c_str());
  return 0;
}
