/*
 * Translates platform file and lock results into the failure reasons a user is told, keeping the
 * lock's own problem beside a lock failure.
 */
#include "profiles/store_failure.h"

namespace profiles {

StoreFailure StoreFailureFromFileError(platform::FileError error) {
  switch (error) {
    case platform::FileError::None: return StoreFailure::None;
    case platform::FileError::AccessDenied:
    case platform::FileError::PathNotFound: return StoreFailure::FolderNotWritable;
    case platform::FileError::NotAFile: return StoreFailure::NotAFile;
    case platform::FileError::DiskFull: return StoreFailure::DiskFull;
    // Leaves the switch for the shared return below, which also takes any value the cases do not
    // list.
    case platform::FileError::InvalidPath:
    case platform::FileError::Other: break;
  }
  return StoreFailure::Other;
}

FileFailure FailureOfLock(const platform::FileLock& lock) {
  switch (lock.Outcome()) {
    case platform::LockOutcome::Held: return {};
    case platform::LockOutcome::TimedOut: return {StoreFailure::LockTimedOut, platform::LockProblem::None};
    case platform::LockOutcome::CannotLock: break;
  }
  // Reached only when locking failed outright, not on a timeout. A missing folder becomes
  // FolderNotWritable, but lockProblem still tells it from an unwritable one.
  switch (lock.Problem()) {
    case platform::LockProblem::FolderNotWritable:
    case platform::LockProblem::FolderMissing: return {StoreFailure::FolderNotWritable, lock.Problem()};
    default: return {StoreFailure::LockUnusable, lock.Problem()};
  }
}

}  // namespace profiles
