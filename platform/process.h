// The program file and the processes of the current user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::u16string exeFile;  // bare file name of the process's program file
};

class ProcessService {
 public:
  virtual ~ProcessService() = default;

  // Full path of the running program file; empty when unknown.
  virtual std::u16string ModuleFileName() const = 0;
  virtual std::uint32_t CurrentProcessId() const = 0;
  // Processes of the current user only; another user's copy of the program
  // must not count as a running instance.
  virtual std::vector<ProcessEntry> SnapshotProcesses() const = 0;
};

}  // namespace platform
