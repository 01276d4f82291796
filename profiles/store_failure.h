// Why an operation on one of the per-user files failed, in the terms a user
// is told.
#pragma once

#include "platform/atomic_file.h"
#include "platform/file_lock.h"

namespace profiles {

enum class StoreFailure {
  None,
  Refused,            // a name or camera identifier of blanks only
  FolderNotWritable,  // the folder cannot be made or written to
  NotAFile,           // something that is no file stands in the file's place
  DiskFull,
  LockTimedOut,       // another program held the file's lock for the whole wait
  LockUnusable,       // the lock file cannot be used; the lock problem says why
  NotReadable,        // the file, or its folder, may not be read
  Other,
};

// What a read found in a file's place, besides what it could take from it.
enum class FileCondition {
  Sound,        // read whole, or there is no file yet
  Damaged,      // not the program's own: not well-formed, too large or nested
                // too deep; read as empty, and kept aside by the next change
  NotAFile,     // a folder or another non-regular file stands in its place;
                // read as empty, and changes fail until it is moved away
  NotReadable,  // the file, or its folder, may not be read
};

// What a failed operation ran into.
struct FileFailure {
  StoreFailure failure = StoreFailure::None;
  platform::LockProblem lockProblem = platform::LockProblem::None;
};

StoreFailure StoreFailureFromFileError(platform::FileError error);

// The failure of a lock that is not held, None when it is. A lock file that
// is missing and cannot be made is the folder's failure, as the write's
// would be.
FileFailure FailureOfLock(const platform::FileLock& lock);

}  // namespace profiles
