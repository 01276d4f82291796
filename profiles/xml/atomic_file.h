// File replacement that never leaves a half-written file behind, and
// keeping a damaged file aside.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "profiles/xml/xml_status.h"

namespace profiles::xml {

// Writes `bytes` to a new private file beside `path`, flushes it to disk,
// runs `beforeReplace` (when given; a failure there aborts with nothing
// changed), renames it over `path` and flushes the folder. A failure says
// why (StatusFromErrno). Leftover
// temporary files of earlier interrupted writes are removed afterwards.
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                             const std::function<Status()>& beforeReplace = {});

// The status for an errno of a failed write: E_ACCESSDENIED,
// E_PATH_NOT_FOUND, E_NOT_A_FILE, E_DISK_FULL, or E_FAIL for any other.
Status StatusFromErrno(int error);

// Removes what writes of `path` that were killed before their rename left
// behind; ReplaceFileAtomically does this after every write.
void RemoveLeftoverTemporaries(const std::string& path);

// Keeps the file at `path` under a name of its own beside it,
// "<path>.damaged-<UTC time>[-N]", never replacing an existing file.
// `keptPath` receives the new name.
Status KeepFileAside(const std::string& path, std::string* keptPath = nullptr);

}  // namespace profiles::xml
