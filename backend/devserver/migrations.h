#pragma once
// Brings a database up to date: the bootstrap SQL (the hosted service's auth essentials) once,
// then every file of the migrations folder in name order, each in its own transaction and
// recorded in supabase_migrations.schema_migrations so a reused database skips it.

#include <filesystem>

#include "common/result.h"

namespace penlore::backend {

class Database;

common::Status applyMigrations(Database& db, const std::filesystem::path& bootstrapFile,
                               const std::filesystem::path& migrationsDirectory);

}  // namespace penlore::backend
