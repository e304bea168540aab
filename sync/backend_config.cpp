/*
 * Takes the backend address and key from build macros, then lets the environment replace each one
 * separately.
 */
#include "sync/backend_config.h"

#include <cstdlib>

#include "sync/backend_build_config.h"

namespace penlore::sync {

namespace {

std::string trimmedUrl(std::string url) {
  while (!url.empty() && (url.back() == '/' || url.back() == ' ')) url.pop_back();
  while (!url.empty() && url.front() == ' ') url.erase(url.begin());
  return url;
}

}  // namespace

BackendConfig BackendConfig::fromBuild() {
  return BackendConfig{trimmedUrl(PENLORE_BUILD_BACKEND_URL), PENLORE_BUILD_BACKEND_KEY};
}

BackendConfig BackendConfig::fromEnvironment() {
  BackendConfig config = fromBuild();
  // A variable that is set but empty still replaces the build value, so configured() then turns
  // false.
  if (const char* url = std::getenv("PENLORE_BACKEND_URL")) config.url = trimmedUrl(url);
  if (const char* key = std::getenv("PENLORE_BACKEND_KEY")) config.key = key;
  return config;
}

}  // namespace penlore::sync
