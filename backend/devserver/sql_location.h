#pragma once
// Where penlore-devserver finds the SQL it applies: the bootstrap file and the migrations folder.
// An installed server reads them from the package's data folder (share/penlore/backend/, found
// relative to its own executable); a server run from the build tree falls back to the source
// folder it was built from.

#include <filesystem>

namespace penlore::backend {

struct BackendSql {
  std::filesystem::path bootstrapFile;
  std::filesystem::path migrationsDirectory;
};

// `installedData` is the data folder relative to the executable's folder; the fallback is used
// when no bootstrap file lies there.
BackendSql locateBackendSql(const std::filesystem::path& executable, const std::filesystem::path& installedData,
                            const BackendSql& fallback);

// This process's executable (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path currentExecutable();

}  // namespace penlore::backend
