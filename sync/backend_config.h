#pragma once
// Where the hosted backend is and the publishable key the client presents. Both are settings of
// the build; the environment variables PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY, when set,
// take their place (a local development server, a test). Either one empty means that no backend
// is configured: nothing is ever sent and the program works on local data only.

#include <string>

namespace penlore::sync {

struct BackendConfig {
  std::string url;  // e.g. "https://abcdefgh.supabase.co", without a trailing slash
  std::string key;

  bool configured() const { return !url.empty() && !key.empty(); }

  // The values the program was built with.
  static BackendConfig fromBuild();
  // The build values, each replaced by its environment variable when that is set.
  static BackendConfig fromEnvironment();
};

}  // namespace penlore::sync
