// An environment given as a table, for the services that read variables.
#pragma once

#include <map>
#include <string>

#include "platform/linux/environment.h"

namespace platform::testing {

inline EnvironmentLookup Environment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    const auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace platform::testing
