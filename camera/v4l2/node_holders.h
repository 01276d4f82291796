// Which programs hold a device node open, from /proc: the user's own
// processes only (another user's descriptors are not this user's to read).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace camera::v4l2 {

// At most this many names are given.
inline constexpr std::size_t kMaxNodeHolders = 8;

// The program names (the executable's file name) of the processes under
// `procRoot` owned by `uid`, other than `self`, with a descriptor open on
// the file `path`; those that have it mapped (streaming from it) first,
// each name once.
std::vector<std::string> FindNodeHolders(const std::string& path, const std::string& procRoot,
                                         pid_t self, uid_t uid);

}  // namespace camera::v4l2
