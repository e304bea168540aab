/*
 * Builds the on-disk environment that store tests run in and tears it down again. The fixture
 * creates a temporary directory, opens a database in it, and puts a sync queue and a record
 * service on top, all driven by a manual clock. Closing and reopening keeps the directory, clock
 * and key values, so a test can check what survives. The raw functions use their own SQLite
 * connection, and the save functions turn a callback result into a return value.
 */
#include "store/tests/store_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

namespace penlore::store::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the X characters in place, so it needs a writable string of our own.
  std::string pattern = (std::filesystem::temp_directory_path() / "penlore-store-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void rawExec(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases it; the pointer stays null on success. The check on rc
  // waits until the connection is closed.
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

long long rawQueryInt(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  long long value = -1;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
    }
    // Finalizing comes first because sqlite3_close refuses while a statement is open. A null
    // statement is accepted.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}

// Uses dir, which works because dir is declared before keyValues and so is constructed first.
StoreFixture::StoreFixture() : keyValues(dir.path() / "config" / "settings.json") {
  openDatabase();
}

StoreFixture::~StoreFixture() { closeDatabase(); }

void StoreFixture::openDatabase() {
  auto opened = Database::open(dir.path() / "data", clock);
  if (!opened) throw std::runtime_error(opened.errorMessage());
  db = std::move(opened).value();
  queue = std::make_unique<SyncQueue>(*db, clock, &keyValues);
  records = std::make_unique<RecordService>(*db, *queue);
}

void StoreFixture::closeDatabase() {
  // Teardown runs opposite to openDatabase, since the service refers to the queue and both refer
  // to the database. Calling it twice is harmless, so a test may close before the destructor does.
  records.reset();
  queue.reset();
  if (db) (void)db->close();
  db.reset();
}

std::vector<nlohmann::json> StoreFixture::queueItems() {
  EXPECT_TRUE(queue->flush().ok());
  auto items = queue->items();
  EXPECT_TRUE(items.ok());
  return items.ok() ? items.value() : std::vector<nlohmann::json>{};
}

nlohmann::json saveOk(RecordService& records, const std::string& collection,
                      const nlohmann::json& record) {
  std::optional<common::Result<nlohmann::json>> outcome;
  // The callback has to run before saveRecord returns, as outcome is a local and is checked right
  // after.
  records.saveRecord(collection, record, [&](common::Result<nlohmann::json> r) {
    outcome.emplace(std::move(r));
  });
  EXPECT_TRUE(outcome.has_value()) << "save did not complete";
  if (!outcome) return {};
  EXPECT_TRUE(outcome->ok()) << outcome->errorMessage();
  return outcome->ok() ? outcome->value() : nlohmann::json();
}

std::string saveFails(RecordService& records, const std::string& collection,
                      const nlohmann::json& record) {
  std::optional<common::Result<nlohmann::json>> outcome;
  records.saveRecord(collection, record, [&](common::Result<nlohmann::json> r) {
    outcome.emplace(std::move(r));
  });
  EXPECT_TRUE(outcome.has_value()) << "save did not complete";
  if (!outcome) return {};
  EXPECT_FALSE(outcome->ok());
  return outcome->ok() ? std::string() : outcome->errorMessage();
}

nlohmann::json sceneRecord(const std::string& id, const std::string& scriptId, int order) {
  return {{"id", id},
          {"number", order + 1},
          {"title", "INT. ROOM " + std::to_string(order)},
          {"documentOrder", order},
          {"scriptId", scriptId}};
}

}  // namespace penlore::store::testing
