// The running program file and process, from procfs.
#pragma once

#include <string>

#include "platform/process.h"

namespace platform {

class LinuxProcessService final : public ProcessService {
 public:
  LinuxProcessService();
  // Reads another procfs tree.
  explicit LinuxProcessService(std::string procRoot);

  std::u16string ModuleFileName() const override;
  std::uint32_t CurrentProcessId() const override;

 private:
  std::string m_procRoot;
};

}  // namespace platform
