// The running program and the machine's processes as the test describes
// them. The snapshot lists the current user's processes only, starting with
// the current process itself, named after the bare file name of the program
// path, as a real snapshot would list it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace platform::fake {

class FakeProcessService final : public ProcessService {
 public:
  std::u16string ModuleFileName() const override { return m_moduleFileName; }
  std::uint32_t CurrentProcessId() const override { return m_pid; }
  std::vector<ProcessEntry> SnapshotProcesses() const override;

  // An empty path stands for a program path that cannot be had.
  void SetModuleFileName(std::u16string path) { m_moduleFileName = std::move(path); }
  void SetCurrentProcessId(std::uint32_t pid) { m_pid = pid; }
  void SetCurrentUser(std::uint32_t uid) { m_uid = uid; }
  std::uint32_t CurrentUser() const { return m_uid; }
  // Another process, of the current user unless `uid` says otherwise.
  void AddProcess(std::uint32_t pid, std::u16string exeFile);
  void AddProcess(std::uint32_t pid, std::u16string exeFile, std::uint32_t uid);
  void RemoveProcess(std::uint32_t pid);

 private:
  std::u16string m_moduleFileName = u"/usr/bin/viveduza-property";
  std::uint32_t m_pid = 4242;
  std::uint32_t m_uid = 1000;
  struct Other {
    ProcessEntry entry;
    std::uint32_t uid = 0;
  };
  std::vector<Other> m_others;
};

}  // namespace platform::fake
