// The check programs that run inside the kernel rig's VM: named suites of
// checks against real drivers, each printing one line per check, and one
// "N passed, M failed" line for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rig {

struct Options {
  std::string binDir;  // the build's bin/ folder, at the same path in the VM
  std::vector<std::string> arguments;  // after the suite name: "suite:a,b"
};

using SuiteFunction = void (*)(const Options&);

// Registers a suite at start-up; a case names it on the check program's
// command line.
struct SuiteRegistration {
  SuiteRegistration(const char* name, SuiteFunction function);
};

#define RIG_SUITE(name, function) \
  static const ::rig::SuiteRegistration rigSuite_##function(name, function)

// One check: "ok WHAT" or "FAIL WHAT: DETAIL". Returns `passed`.
bool Check(bool passed, std::string_view what, std::string_view detail = {});
// Equality with both values in the failure line.
bool CheckEqual(long long actual, long long expected, std::string_view what);
bool CheckEqual(std::string_view actual, std::string_view expected, std::string_view what);
// A line of its own, for context in the output.
void Note(std::string_view text);

// The output of a shell command (stdout and stderr) and its exit status.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunCommand(const std::string& command);

// The rig's guest control script ($UVC_CTL) with `arguments`, e.g. "unplug 0";
// `environment` goes in front ("UVC_CONTROLS='...'"). True when it succeeded.
bool UvcControl(const std::string& arguments, const std::string& environment = {});

// The lines of a text file; empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

double SecondsSinceStart();

}  // namespace rig
