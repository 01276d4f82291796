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
// changed), renames it over `path` and flushes the folder. Leftover
// temporary files of earlier interrupted writes are removed afterwards.
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                             const std::function<Status()>& beforeReplace = {});

// Removes what writes of `path` that were killed before their rename left
// behind; ReplaceFileAtomically does this after every write.
void RemoveLeftoverTemporaries(const std::string& path);

// Keeps the file at `path` under a name of its own beside it,
// "<path>.damaged-<UTC time>[-N]", never replacing an existing file.
// `keptPath` receives the new name.
Status KeepFileAside(const std::string& path, std::string* keptPath = nullptr);

}  // namespace profiles::xml
