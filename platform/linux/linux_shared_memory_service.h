// Shared memory on POSIX shared-memory objects: the instance block every
// copy of the program of one user shares, and named read-only records
// published by other programs.
#pragma once

#include <string>
#include <string_view>

#include "platform/shared_memory.h"

namespace platform {

class LinuxSharedMemoryService final : public SharedMemoryService {
 public:
  // `instanceBlockName` is the POSIX object name ("/..."), see InstanceBlockName.
  explicit LinuxSharedMemoryService(std::string instanceBlockName);

  // The object belongs to the user and only the user may open it: one left
  // by anybody else, or open to others, is refused. The bytes are zeroed by
  // the copy that finds no other copy holding the block, so a handle left by
  // a copy that has ended is never read back.
  std::unique_ptr<SharedBlock> OpenInstanceBlock(std::size_t bytes) override;
  // "Global\Name" and "Local\Name" name the object "/Name". The view is a
  // copy taken when it is made, so a writer shrinking the object cannot
  // fault the reader, and the record does not change while it is read.
  std::unique_ptr<SharedMapping> OpenMapping(const std::u16string& name) override;

  // "/<bare program file name>-<uid>.instance", with characters outside
  // [A-Za-z0-9._-] replaced by '_'.
  static std::string InstanceBlockName(std::u16string_view programPath, unsigned int uid);
  // The POSIX object name for a record name; empty when it cannot be one.
  static std::string MappingObjectName(std::u16string_view name);

 private:
  std::string m_instanceBlockName;
};

}  // namespace platform
