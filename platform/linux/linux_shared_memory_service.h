// Shared memory between processes: the instance block every copy of the
// program of one user shares, a file in a folder only the user can write,
// and named read-only records published by other programs.
#pragma once

#include <string>
#include <string_view>

#include "platform/linux/environment.h"
#include "platform/shared_memory.h"

namespace platform {

class LinuxSharedMemoryService final : public SharedMemoryService {
 public:
  // The instance block of the program file `programPath` for user `uid`, in
  // the file InstanceBlockPath names when the block is first opened.
  LinuxSharedMemoryService(std::u16string programPath, unsigned int uid,
                           EnvironmentLookup environment);

  // The file, opened without following a symlink, must be a regular file of
  // the user's that nobody else may open; nullptr when it is not, or when
  // there is no folder for it. The copy that takes its lock first holds it
  // for as long as the block is open, and zeroes the bytes, so a handle left
  // by a copy that has ended is never read back.
  std::unique_ptr<SharedInstanceBlock> OpenInstanceBlock(std::size_t bytes) override;
  // "Global\Name" and "Local\Name" name the object "/Name". The view is a
  // copy taken when it is made, so a writer shrinking the object cannot
  // fault the reader, and the record does not change while it is read.
  std::unique_ptr<SharedMapping> OpenMapping(const std::u16string& name) override;

  // Where the block of `programPath` for user `uid` lives: in the user's
  // runtime folder ($XDG_RUNTIME_DIR, else /run/user/UID), else in the
  // user's cache folder (made when missing) under a name that adds `host`,
  // since a home folder may be shared by several machines. A folder counts
  // only when it belongs to the user and nobody else may write to it: no
  // other user can then create, replace or remove the block. Empty when no
  // folder will do.
  static std::string InstanceBlockPath(std::u16string_view programPath, unsigned int uid,
                                       const EnvironmentLookup& environment,
                                       std::string_view host);
  // "<bare program file name, letter case folded>-<uid>.instance": copies
  // whose names differ only in letter case are copies of one program.
  static std::string InstanceBlockName(std::u16string_view programPath, unsigned int uid);
  // True when `folder` is a directory of user `uid` that no one else may
  // write to.
  static bool IsPrivateFolder(const std::string& folder, unsigned int uid);
  // The POSIX object name for a record name; empty when it cannot be one.
  static std::string MappingObjectName(std::u16string_view name);

 private:
  std::u16string m_programPath;
  unsigned int m_uid;
  EnvironmentLookup m_environment;
};

}  // namespace platform
