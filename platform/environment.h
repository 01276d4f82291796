// Environment variables behind a seam, so that what reads them can be tested
// without changing the test process's own environment. The process's own
// environment is platform/linux/environment.h's ProcessEnvironment.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// The value of a variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

}  // namespace platform
