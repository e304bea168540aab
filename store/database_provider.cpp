/*
 * Hands out one lazily opened database. get() fills the empty pointer and close() empties it
 * again, so the pointer alone tells open from closed.
 */
#include "store/database_provider.h"

#include "common/log.h"
#include "store/database.h"

namespace penlore::store {

DatabaseProvider::DatabaseProvider(std::filesystem::path directory, common::Scheduler& scheduler)
    : directory_(std::move(directory)), scheduler_(scheduler) {}

// Defined here, where Database is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
DatabaseProvider::~DatabaseProvider() = default;

common::Result<Database*> DatabaseProvider::get() {
  if (database_) return database_.get();
  auto opened = Database::open(directory_, scheduler_);
  if (!opened) {
    common::logError("[DB] Failed to create database: " + opened.errorMessage());
    return opened.error();
  }
  database_ = std::move(opened).value();
  return database_.get();
}

common::Status DatabaseProvider::close() {
  if (!database_) return {};
  common::logInfo("[Shutdown] Closing database...");
  common::Status status = database_->close();
  // On failure the handle is kept, so get() still returns it and close() can be called again.
  if (!status) {
    common::logError("[Shutdown] Error closing database: " + status.errorMessage());
    return status;
  }
  database_.reset();
  common::logInfo("[Shutdown] Database closed successfully");
  return status;
}

}  // namespace penlore::store
