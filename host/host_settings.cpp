/*
 * Fills in the policy's three endpoints, each from an environment variable read at call time, with
 * a value fixed at compile time as the fallback.
 */
#include "host/host_settings.h"

#include <cstdlib>

#ifndef PENLORE_BUILD_BACKEND_URL
#define PENLORE_BUILD_BACKEND_URL ""
#endif
#ifndef PENLORE_BUILD_FORM_SERVICE_URL
#define PENLORE_BUILD_FORM_SERVICE_URL ""
#endif
#ifndef PENLORE_BUILD_ANTISPAM_API_URL
#define PENLORE_BUILD_ANTISPAM_API_URL ""
#endif

namespace penlore::host {

namespace {
std::string setting(const char* variable, const char* built) {
  const char* value = std::getenv(variable);
  // A variable set to an empty string counts as unset, so it cannot blank out the built value.
  return value && *value ? value : built;
}
}  // namespace

ContentSecuritySettings contentSecuritySettings() {
  ContentSecuritySettings settings;
  settings.backendUrl = setting("PENLORE_BACKEND_URL", PENLORE_BUILD_BACKEND_URL);
  settings.formServiceUrl = setting("PENLORE_FEEDBACK_URL", PENLORE_BUILD_FORM_SERVICE_URL);
  settings.antiSpamUrl = setting("PENLORE_ANTISPAM_URL", PENLORE_BUILD_ANTISPAM_API_URL);
  return settings;
}

}  // namespace penlore::host
