/*
 * Checks how the server's SQL files are found from the path of its executable: an installed data
 * folder wins, and otherwise the given fallback is returned. The single test grows a throwaway
 * install tree in the temp directory, so the order matters: the fallback check has to run before
 * the share folder exists.
 */
#include "backend/devserver/sql_location.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace penlore::backend {
namespace {

namespace fs = std::filesystem;

TEST(SqlLocation, AnInstalledServerReadsThePackageDataFolderElseTheFallback) {
  const fs::path prefix = fs::temp_directory_path() / ("penlore-sql-location-" + std::to_string(::getpid()));
  fs::remove_all(prefix);
  fs::create_directories(prefix / "lib/penlore");
  // The executable is never created; only its path matters.
  const fs::path executable = prefix / "lib/penlore/penlore-devserver";
  const BackendSql fallback{"/src/backend/devserver/bootstrap.sql", "/src/backend/supabase/migrations"};

  // Nothing installed beside the executable: the source tree it was built from.
  BackendSql found = locateBackendSql(executable, "../../share/penlore/backend", fallback);
  EXPECT_EQ(found.bootstrapFile, fallback.bootstrapFile);
  EXPECT_EQ(found.migrationsDirectory, fallback.migrationsDirectory);

  fs::create_directories(prefix / "share/penlore/backend/migrations");
  std::ofstream(prefix / "share/penlore/backend/bootstrap.sql") << "select 1;";
  // From lib/penlore the two ".." steps lead back to the prefix. Paths compare by their text, so
  // the result must come back with the ".." already resolved.
  found = locateBackendSql(executable, "../../share/penlore/backend", fallback);
  EXPECT_EQ(found.bootstrapFile, prefix / "share/penlore/backend/bootstrap.sql");
  EXPECT_EQ(found.migrationsDirectory, prefix / "share/penlore/backend/migrations");

  // The installed files exist by now, yet an empty executable path still yields the fallback.
  EXPECT_EQ(locateBackendSql({}, "../../share/penlore/backend", fallback).bootstrapFile, fallback.bootstrapFile);
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace penlore::backend
