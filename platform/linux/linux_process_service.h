// The program file and the current user's processes, from procfs.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/process.h"

namespace platform {

class LinuxProcessService final : public ProcessService {
 public:
  LinuxProcessService();
  // Reads another procfs tree and counts processes of `user` as the user's own.
  LinuxProcessService(std::string procRoot, uid_t user);

  std::u16string ModuleFileName() const override;
  std::uint32_t CurrentProcessId() const override;
  // Only processes whose procfs entry belongs to the user; entries whose
  // program cannot be read (kernel threads, zombies) are left out. A program
  // file replaced while it runs still counts under its own name.
  std::vector<ProcessEntry> SnapshotProcesses() const override;

 private:
  std::string m_procRoot;
  uid_t m_user;
};

}  // namespace platform
