/*
 * Applies SQL files to a database over one connection and stops at the first failure. A catalog
 * probe decides whether the bootstrap file runs; then the folder's files are sorted, and those
 * whose version is not yet recorded go through the same transactional helper. Files committed
 * before a failure stay applied, so a later run resumes at the one that failed.
 */
#include "backend/devserver/migrations.h"

#include <algorithm>
#include <vector>

#include "backend/devserver/database.h"
#include "common/key_value_store.h"
#include "common/log.h"

namespace penlore::backend {

namespace fs = std::filesystem;
using common::Status;

namespace {

// The recording statement shares the file's transaction, so the schema change and its record are
// kept or dropped together. An empty recordSql skips recording, which the bootstrap uses.
Status runFile(Database& db, const fs::path& file, const std::string& recordSql,
               const std::vector<SqlValue>& recordParams) {
  auto text = common::readFile(file);
  if (!text) return Status::failure("Cannot read " + file.string() + ": " + text.errorMessage());
  if (!db.run("begin")) return Status::failure("Cannot start a transaction");
  auto outcome = db.runScript(*text);
  if (!outcome) {
    (void)db.run("rollback");
    std::string message = "Migration " + file.filename().string() + " failed: " + outcome.error.message;
    if (outcome.error.detail) message += " (" + *outcome.error.detail + ")";
    return Status::failure(message);
  }
  if (!recordSql.empty()) {
    auto recorded = db.run(recordSql, recordParams);
    if (!recorded) {
      (void)db.run("rollback");
      return Status::failure("Cannot record migration: " + recorded.error.message);
    }
  }
  auto committed = db.run("commit");
  if (!committed) return Status::failure("Cannot commit " + file.filename().string() + ": " + committed.error.message);
  return Status::success();
}

}  // namespace

Status applyMigrations(Database& db, const fs::path& bootstrapFile, const fs::path& migrationsDirectory) {
  auto bootstrapped = db.run("select to_regclass('supabase_migrations.schema_migrations') is not null");
  if (!bootstrapped) return Status::failure("Cannot inspect the database: " + bootstrapped.error.message);
  // to_regclass gives null for a missing table instead of an error, so a new database answers "f"
  // here. The bootstrap is not recorded; the existence of this table is what stops it from running
  // again.
  if (bootstrapped.rows.scalar() != SqlValue("t")) {
    if (auto status = runFile(db, bootstrapFile, "", {}); !status) return status;
  }

  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(migrationsDirectory, ec))
    if (entry.is_regular_file() && entry.path().extension() == ".sql") files.push_back(entry.path());
  if (ec) return Status::failure("Cannot list " + migrationsDirectory.string() + ": " + ec.message());
  // Directory iteration has no defined order. Paths compare as text, so 10_b.sql sorts before
  // 9_a.sql; version prefixes need equal width.
  std::sort(files.begin(), files.end());

  for (const auto& file : files) {
    std::string stem = file.stem().string();
    auto underscore = stem.find('_');
    // 0012_add_notes.sql gives version 0012 and name add_notes. Without an underscore the whole
    // stem is the version and the name is empty.
    std::string version = stem.substr(0, underscore);
    std::string name = underscore == std::string::npos ? "" : stem.substr(underscore + 1);
    auto applied = db.run("select 1 from supabase_migrations.schema_migrations where version = $1", {version});
    if (!applied) return Status::failure("Cannot read applied migrations: " + applied.error.message);
    // Only the version is compared, so editing or renaming an applied file does not run it again.
    if (!applied.rows.empty()) continue;
    if (auto status = runFile(db, file,
                              "insert into supabase_migrations.schema_migrations (version, name) values ($1, $2)",
                              {version, name});
        !status)
      return status;
    common::logInfo("[Devserver] Applied migration " + file.filename().string());
  }
  return Status::success();
}

}  // namespace penlore::backend
