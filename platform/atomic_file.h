// File replacement that never leaves a half-written file behind, and
// keeping a damaged file aside.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Why a file could not be written, in the terms a user is told.
enum class FileError {
  None,
  InvalidPath,   // empty, or no file name in it
  AccessDenied,  // the folder (or the file) may not be written
  PathNotFound,  // a part of the path is missing or no folder
  NotAFile,      // something that is no file stands in the file's place
  DiskFull,
  Other,
};

// The error of a failed write's errno.
FileError FileErrorFromErrno(int error);

// Whether a replacement waits until the bytes are on the disk. Files that
// only tests and demos read need a whole file, not one that survives a
// power cut.
enum class Flush { ToDisk, No };

// Writes `bytes` to a new private file beside `path`, flushes it to disk,
// runs `beforeReplace` (when given; a failure there aborts with nothing
// changed), renames it over `path` and flushes the folder. Leftover
// temporary files of earlier interrupted writes are removed afterwards.
FileError ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                const std::function<FileError()>& beforeReplace = {},
                                Flush flush = Flush::ToDisk);

// Removes what writes of `path` that were killed before their rename left
// behind; ReplaceFileAtomically does this after every write.
void RemoveLeftoverTemporaries(const std::string& path);

// Keeps the file at `path` under a name of its own beside it,
// "<path>.damaged-<UTC time>[-N]", never replacing an existing file.
// `keptPath` receives the new name, and stays empty when there was no file
// to keep (which is no failure).
FileError KeepFileAside(const std::string& path, std::string* keptPath = nullptr);

}  // namespace platform
