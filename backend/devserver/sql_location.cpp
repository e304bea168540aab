/*
 * Picks the installed SQL when its bootstrap file exists and the caller's fallback otherwise; the
 * migrations folder itself is not checked.
 */
#include "backend/devserver/sql_location.h"

namespace penlore::backend {

namespace fs = std::filesystem;

BackendSql locateBackendSql(const fs::path& executable, const fs::path& installedData, const BackendSql& fallback) {
  if (executable.empty()) return fallback;
  // "/usr/bin/x" with "../share/y" becomes "/usr/share/y" by text alone.
  const fs::path data = (executable.parent_path() / installedData).lexically_normal();
  std::error_code ec;
  if (!fs::is_regular_file(data / "bootstrap.sql", ec)) return fallback;
  return {data / "bootstrap.sql", data / "migrations"};
}

fs::path currentExecutable() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

}  // namespace penlore::backend
