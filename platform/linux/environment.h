// Environment variables behind a seam, so the services that read them can
// be tested without changing the test process's own environment.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The value of a variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
EnvironmentLookup ProcessEnvironment();

// XDG_CONFIG_HOME when it is an absolute path other than "/", else $HOME/.config, else the
// user's home from the password database followed by /.config; without a
// final '/'. Empty when none of them gives a folder.
std::string XdgConfigHome(const EnvironmentLookup& environment);

}  // namespace platform
