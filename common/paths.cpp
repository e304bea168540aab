/*
 * Builds each path from an environment variable, or from the home directory when the variable
 * gives nothing usable. An empty path is the internal sign for "not usable", which each caller
 * tests before falling back. No directory is created here.
 */
#include "common/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace penlore::common {

namespace fs = std::filesystem;

namespace {
fs::path fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // A relative value counts as unset, so the result does not depend on the working directory.
  if (value && *value && value[0] == '/') return fs::path(value);
  return {};
}
}  // namespace

fs::path homeDirectory() {
  if (auto home = fromEnvironment("HOME"); !home.empty()) return home;
  // The entry belongs to the C library, so its directory is copied into a path at once.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
  return fs::current_path();
}

fs::path dataDirectory() {
  fs::path base = fromEnvironment("XDG_DATA_HOME");
  if (base.empty()) base = homeDirectory() / ".local" / "share";
  return base / kApplicationId;
}

fs::path configDirectory() {
  fs::path base = fromEnvironment("XDG_CONFIG_HOME");
  if (base.empty()) base = homeDirectory() / ".config";
  return base / kApplicationId;
}

fs::path keyValueStoreFile() { return configDirectory() / "local-storage.json"; }

fs::path downloadDirectory() {
  if (auto dir = fromEnvironment("XDG_DOWNLOAD_DIR"); !dir.empty()) return dir;
  return homeDirectory() / "Downloads";
}

}  // namespace penlore::common
