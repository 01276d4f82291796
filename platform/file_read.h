// Reading a whole file of outside input with a bound on its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FileReadOutcome {
  Read,        // the bytes are the whole file (possibly none)
  Missing,     // no such file
  Unreadable,  // the file, or a folder on its path, may not be read, or
               // reading it failed
  NotAFile,    // something that is no regular file stands there (a folder,
               // a FIFO, a device)
  Damaged,     // a file larger than the bound
};

// Opens a regular file for reading, never blocking on a FIFO put in its
// place nor taking a terminal; the descriptor (closed by the caller) and
// the file's size, or -1 with errno set (EINVAL for other kinds of file).
int OpenRegularFile(const std::string& path, std::uint64_t* size);

// The whole file at `path` when it holds at most `maxBytes`. The size is
// not trusted: a file that grows meanwhile is read up to the bound, and
// kernel files that report a page as their size are read as they are.
FileReadOutcome ReadWholeFile(const std::string& path, std::size_t maxBytes, std::vector<char>& bytes);

}  // namespace platform
