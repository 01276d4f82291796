// The process's own environment variables, and the configuration folder
// they name.
#pragma once

#include <string>

#include "platform/environment.h"

namespace platform {

// The process's own environment.
EnvironmentLookup ProcessEnvironment();

// XDG_CONFIG_HOME when it is an absolute path other than "/", else $HOME/.config, else the
// user's home from the password database followed by /.config; without a
// final '/'. Empty when none of them gives a folder.
std::string XdgConfigHome(const EnvironmentLookup& environment);
// The same rule for XDG_CACHE_HOME and $HOME/.cache.
std::string XdgCacheHome(const EnvironmentLookup& environment);

}  // namespace platform
