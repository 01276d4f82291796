/*
 * Works out the user's configuration and cache folders from an environment lookup the caller
 * passes in. Both go through XdgHome, which tries the named variable, then HOME, then the password
 * database, and takes absolute paths only. ProcessEnvironment supplies the lookup for the real
 * environment.
 */
#include "platform/linux/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// "/data//" becomes "/data"; "/" and "//" become empty.
std::string WithoutFinalSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path == "/" ? std::string() : path;
}

std::string PasswordHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return {};
  }
  // pw_dir points into buffer, so it is copied into the result before buffer goes away.
  return found->pw_dir;
}

std::string XdgHome(const EnvironmentLookup& environment, const char* variable,
                    const char* underHome) {
  // Relative paths in these variables are invalid and ignored.
  // The root folder cannot be written without a final '/', and is no place
  // for settings anyway.
  if (const auto given = environment(variable); given && given->starts_with('/')) {
    if (std::string folder = WithoutFinalSlash(*given); !folder.empty()) return folder;
  }
  std::string home;
  if (const auto value = environment("HOME"); value && value->starts_with('/')) {
    home = *value;
  } else {
    home = PasswordHome();
    if (!home.starts_with('/')) return {};
  }
  // A home of "/" turns empty here, giving "/.config" and not "//.config".
  home = WithoutFinalSlash(home);
  return home + underHome;
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied, since a later change of the environment may invalidate getenv's pointer.
    return std::string(value);
  };
}

std::string XdgConfigHome(const EnvironmentLookup& environment) {
  return XdgHome(environment, "XDG_CONFIG_HOME", "/.config");
}

std::string XdgCacheHome(const EnvironmentLookup& environment) {
  return XdgHome(environment, "XDG_CACHE_HOME", "/.cache");
}

}  // namespace platform
