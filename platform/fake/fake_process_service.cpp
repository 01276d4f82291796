/*
 * Builds process snapshots from the program itself, listed first, and the other processes the test
 * has added, limited to those with the program's own user id.
 */
#include "platform/fake/fake_process_service.h"

#include <algorithm>

namespace platform::fake {

std::vector<ProcessEntry> FakeProcessService::SnapshotProcesses() const {
  std::vector<ProcessEntry> snapshot;
  const std::size_t slash = m_moduleFileName.rfind(u'/');
  snapshot.push_back(
      {m_pid, slash == std::u16string::npos ? m_moduleFileName : m_moduleFileName.substr(slash + 1)});
  for (const Other& other : m_others) {
    // Compared at snapshot time, so an entry with a different uid stays stored but is not listed.
    if (other.uid == m_uid) snapshot.push_back(other.entry);
  }
  return snapshot;
}

void FakeProcessService::AddProcess(std::uint32_t pid, std::u16string exeFile) {
  // The current m_uid is copied into the entry, which keeps it from then on.
  AddProcess(pid, std::move(exeFile), m_uid);
}

void FakeProcessService::AddProcess(std::uint32_t pid, std::u16string exeFile, std::uint32_t uid) {
  m_others.push_back({{pid, std::move(exeFile)}, uid});
}

void FakeProcessService::RemoveProcess(std::uint32_t pid) {
  std::erase_if(m_others, [pid](const Other& o) { return o.entry.pid == pid; });
}

}  // namespace platform::fake
