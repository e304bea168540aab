#pragma once
// The process-wide access to the local database: the first request opens it and every later
// request gets the same handle. A failed open is logged and reported, and the next request
// tries again from the start.

#include <filesystem>
#include <memory>

#include "common/result.h"
#include "common/scheduler.h"

namespace penlore::store {

class Database;

class DatabaseProvider {
 public:
  // `directory` holds the database file (the user's data directory in the application).
  DatabaseProvider(std::filesystem::path directory, common::Scheduler& scheduler);
  ~DatabaseProvider();
  DatabaseProvider(const DatabaseProvider&) = delete;
  DatabaseProvider& operator=(const DatabaseProvider&) = delete;

  // The shared handle, opening the database on the first call (or after a failed one).
  common::Result<Database*> get();
  bool isOpen() const { return database_ != nullptr; }

  // Closes the database at shutdown, logging the shutdown lines; records are kept. A later
  // get() opens it again.
  common::Status close();

  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
  common::Scheduler& scheduler_;
  std::unique_ptr<Database> database_;
};

}  // namespace penlore::store
