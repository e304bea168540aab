#pragma once
// Shared test fixtures: a throw-away directory, a database on the manual clock with its queue
// and record service, and raw SQLite access for setting up stored states.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "common/key_value_store.h"
#include "common/scheduler.h"
#include "store/database.h"
#include "store/record_service.h"
#include "store/sync_queue.h"

namespace penlore::store::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs SQL on the database file through a connection of its own; fails the test on error.
void rawExec(const std::filesystem::path& file, const std::string& sql);
// The first column of the first row of a query, or -1.
long long rawQueryInt(const std::filesystem::path& file, const std::string& sql);

struct StoreFixture {
  StoreFixture();
  ~StoreFixture();

  // Opens the database in dir (again after closeDatabase), with its queue and service.
  void openDatabase();
  void closeDatabase();
  // Queue items as stored, oldest first (flushes the buffer first).
  std::vector<nlohmann::json> queueItems();

  common::ManualScheduler clock;
  TempDir dir;
  common::KeyValueStore keyValues;
  std::unique_ptr<Database> db;
  std::unique_ptr<SyncQueue> queue;
  std::unique_ptr<RecordService> records;
};

// Saves and expects success; returns the record as saved.
nlohmann::json saveOk(RecordService& records, const std::string& collection,
                      const nlohmann::json& record);
// Saves and expects failure; returns the error message.
std::string saveFails(RecordService& records, const std::string& collection,
                      const nlohmann::json& record);

nlohmann::json sceneRecord(const std::string& id, const std::string& scriptId, int order);

}  // namespace penlore::store::testing
