/*
 * Keeps a registry of named suites and one pass/fail tally, and runs the suites named on the
 * command line. Registrations fill the registry before main starts; main then looks up each entry,
 * hands the suite its own Options and turns the tally into the exit status. The CheckEqual forms
 * and UvcControl report through Check, which alone counts. The tally has no lock, so checks belong
 * on one thread at a time.
 */
#include "tests/rig/rig_check.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace rig {
namespace {

struct Counts {
  int passed = 0;
  int failed = 0;
};

Counts& Totals() {
  static Counts counts;
  return counts;
}

// Built on first use: registrations run during the static initialisation of other source files,
// whose order relative to this one is not fixed, so a plain global map might not exist yet.
std::map<std::string, SuiteFunction>& Suites() {
  static std::map<std::string, SuiteFunction> suites;
  return suites;
}

const auto kStart = std::chrono::steady_clock::now();

}  // namespace

SuiteRegistration::SuiteRegistration(const char* name, SuiteFunction function) {
  // Of two suites registered under one name, the later one replaces the earlier.
  Suites()[name] = function;
}

bool Check(bool passed, std::string_view what, std::string_view detail) {
  if (passed) {
    ++Totals().passed;
    // The precision bounds the print, as a string_view need not end in a null character.
    std::printf("ok   %.*s\n", static_cast<int>(what.size()), what.data());
  } else {
    ++Totals().failed;
    std::printf("FAIL %.*s%s%.*s\n", static_cast<int>(what.size()), what.data(),
                detail.empty() ? "" : ": ", static_cast<int>(detail.size()), detail.data());
  }
  // Flushed line by line, so the results so far are still out if a later check crashes the
  // process.
  std::fflush(stdout);
  return passed;
}

bool CheckEqual(long long actual, long long expected, std::string_view what) {
  return Check(actual == expected, what,
               "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

bool CheckEqual(std::string_view actual, std::string_view expected, std::string_view what) {
  return Check(actual == expected, what,
               "got \"" + std::string(actual) + "\", expected \"" + std::string(expected) + "\"");
}

void Note(std::string_view text) {
  std::printf("     %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  std::fflush(stdout);
  // The added redirection binds to the last command of a list: with "a; b" only b's errors join
  // the output.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = pclose(pipe);
  // A shell ended by a signal has no exit code and gives -1, the same as when popen fails.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool UvcControl(const std::string& arguments, const std::string& environment) {
  const char* control = std::getenv("UVC_CTL");
  if (control == nullptr) return Check(false, "the rig's $UVC_CTL is set");
  // With environment "A=1" and arguments "unplug 0" the shell sees A=1, the script's path, then
  // unplug 0, so the variable holds for this one command.
  const CommandResult result =
      RunCommand(environment + (environment.empty() ? "" : " ") + control + " " + arguments);
  return Check(result.status == 0, "rig: " + arguments, result.output);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

double SecondsSinceStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
}

}  // namespace rig

// viveduza-rig-check [--bin DIR] SUITE[:ARG,ARG...]...
int main(int argc, char** argv) {
  rig::Options options;
  std::vector<std::string> suites;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--bin" && i + 1 < argc) {
      options.binDir = argv[++i];
    } else if (argument == "--list") {
      for (const auto& [name, function] : rig::Suites()) std::printf("%s\n", name.c_str());
      return 0;
    } else {
      suites.push_back(argument);
    }
  }
  for (const std::string& entry : suites) {
    const std::size_t colon = entry.find(':');
    const std::string name = entry.substr(0, colon);
    // A fresh copy for each entry, so one suite's arguments do not reach the next.
    rig::Options suiteOptions = options;
    if (colon != std::string::npos) {
      // For "suite:a,b" the loop pushes "a" and erases through the comma; the "b" that remains is
      // pushed after it. "suite:" therefore gives one empty argument, while "suite" gives none.
      std::string rest = entry.substr(colon + 1);
      for (std::size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1))
        suiteOptions.arguments.push_back(rest.substr(0, comma));
      suiteOptions.arguments.push_back(rest);
    }
    const auto found = rig::Suites().find(name);
    std::printf("== %s (%.1f s)\n", entry.c_str(), rig::SecondsSinceStart());
    if (found == rig::Suites().end()) {
      rig::Check(false, "suite " + name + " exists");
      continue;
    }
    found->second(suiteOptions);
  }
  const rig::Counts& totals = rig::Totals();
  std::printf("%d passed, %d failed\n", totals.passed, totals.failed);
  // A run in which nothing was checked also exits with 1, so an empty command line cannot pass for
  // success.
  return totals.failed == 0 && totals.passed > 0 ? 0 : 1;
}
