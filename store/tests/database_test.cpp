/*
 * Exercises the local database on real files, with a manually advanced clock in place of waiting.
 * Removed records stay behind as tombstones that ordinary reads hide, so several tests look at the
 * table through raw SQL to see what is physically there. Other tests close the database, alter or
 * reopen its file, and check that bad contents give errors without harming the rest. The provider
 * tests cover the step before that: opening once, sharing the result, and leaving a file it cannot
 * open untouched.
 */
#include "store/database.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "common/log.h"
#include "store/database_provider.h"
#include "store/schemas.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::StoreFixture;

// Fills the sync fields too, because these records go straight to the database and not through the
// record service.
json character(const std::string& id, const std::string& scriptId = "script-1") {
  return {{"id", id},
          {"name", "ANN"},
          {"scriptId", scriptId},
          {"syncStatus", "synced"},
          {"localModifiedAt", 1}};
}

TEST(Database, CreatesEveryCollectionAtItsVersionInWalMode) {
  StoreFixture f;
  for (const auto& schema : collectionSchemas()) {
    auto version = f.db->storedVersion(schema.name);
    ASSERT_TRUE(version.ok()) << schema.name;
    EXPECT_EQ(*version, schema.version) << schema.name;
  }
  EXPECT_EQ(f.db->file().filename(), "vozozavez.db");
  // SQLite keeps the -wal file beside the database while a connection is open and normally deletes
  // it on the last close, so this check has to run before the fixture closes.
  std::ifstream wal(f.db->file().string() + "-wal");
  EXPECT_TRUE(wal.good()) << "journal is not in WAL mode";
  // An unknown collection is an error, not a count of zero.
  EXPECT_FALSE(f.db->count("no_such_collection").ok());
}

TEST(Database, InsertConflictsOnLiveIdAndReplacesTombstone) {
  StoreFixture f;
  ASSERT_TRUE(f.db->insert("characters", character("char-1")).ok());
  auto again = f.db->insert("characters", character("char-1"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, kConflictError);

  // The result tells whether a live record was removed: true the first time, false once only the
  // tombstone is left.
  EXPECT_TRUE(*f.db->remove("characters", "char-1"));
  EXPECT_FALSE(*f.db->remove("characters", "char-1"));
  EXPECT_FALSE(f.db->findById("characters", "char-1")->has_value());
  EXPECT_EQ(*f.db->count("characters"), 0u);
  json reborn = character("char-1");
  reborn["name"] = "BOB";
  // The same insert that failed above now succeeds, because the id is held only by a tombstone,
  // which the new record replaces.
  ASSERT_TRUE(f.db->insert("characters", reborn).ok());
  EXPECT_EQ((**f.db->findById("characters", "char-1"))["name"], "BOB");
}

TEST(Database, BulkWriteRefusesInvalidDocumentsAndWritesTheOthers) {
  StoreFixture f;
  // The bad record stands between two good ones, so the test also shows that writing goes on after
  // a refusal. The call as a whole still succeeds and reports the refusal in its error list.
  json bad = character("char-bad");
  // Two separate faults in one record: both must appear in its single error message, so validation
  // may not stop at the first.
  bad["age"] = 40;
  bad["localModifiedAt"] = -5;
  auto result = f.db->bulkInsert("characters", {character("char-a"), bad, character("char-b")});
  ASSERT_TRUE(result.ok()) << result.errorMessage();
  EXPECT_EQ(result->written, (std::vector<std::string>{"char-a", "char-b"}));
  ASSERT_EQ(result->errors.size(), 1u);
  const auto& error = result->errors[0].error;
  EXPECT_EQ(error.code, kValidationError);
  EXPECT_NE(error.message.find("characters"), std::string::npos) << error.message;
  EXPECT_NE(error.message.find("char-bad"), std::string::npos) << error.message;
  EXPECT_NE(error.message.find("'age' is not part of the schema"), std::string::npos);
  EXPECT_NE(error.message.find("'localModifiedAt' must be at least 0"), std::string::npos);
  EXPECT_EQ(*f.db->count("characters"), 2u);
}

TEST(Database, QueriesFilterAndOrderWithoutInterpretingValues) {
  StoreFixture f;
  // The insertion order differs from the sorted order, so a query that ignored its ordering field
  // would fail below.
  for (int order : {3, 1, 2}) {
    ASSERT_TRUE(f.db->insert("scenes", [&] {
                      json s = testing::sceneRecord("scene-" + std::to_string(order), "s1",
                                                    order);
                      s["syncStatus"] = "synced";
                      s["localModifiedAt"] = 1;
                      return s;
                    }())
                    .ok());
  }
  // Ascending order, and a final 0 that sets no limit: all three scenes come back.
  Query query{"scriptId", "s1", "documentOrder", false, 0};
  auto found = f.db->find("scenes", query);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0]["id"], "scene-1");
  EXPECT_EQ((*found)[2]["id"], "scene-3");
  // The quote characters are compared as plain text. Pasted into the SQL they would make the
  // condition true for every row; here no scene matches and the result is empty.
  query.whereEquals = "s1' OR '1'='1";
  EXPECT_TRUE(f.db->find("scenes", query)->empty());
  // A field name is not a value that can be compared, so an unknown one makes the query fail
  // instead of returning nothing.
  query.whereField = "scriptId) OR (1";
  EXPECT_FALSE(f.db->find("scenes", query).ok());
}

TEST(Database, ObserversHearCommittedWritesOnly) {
  StoreFixture f;
  std::vector<std::string> heard;
  auto id = f.db->observe("characters", [&](const ChangeEvent& e) {
    heard.push_back(std::to_string(static_cast<int>(e.kind)) + ":" + e.id);
  });
  // This observer shares the list but watches another collection; an event sent to the wrong
  // observer would show up as an extra entry.
  f.db->observe("props", [&](const ChangeEvent& e) { heard.push_back("props:" + e.id); });
  ASSERT_TRUE(f.db->insert("characters", character("char-1")).ok());
  ASSERT_TRUE(f.db->upsert("characters", character("char-1")).ok());
  // Returning a failed status from the callback rolls the transaction back, along with the event
  // for char-2.
  common::Status failed = f.db->transaction([&]() -> common::Status {
    EXPECT_TRUE(f.db->insert("characters", character("char-2")).ok());
    // The two entries are the insert and the upsert of char-1; the insert just above must not have
    // been announced yet.
    EXPECT_TRUE(heard.size() == 2) << "notified before commit";
    return common::Status::failure("abandoned");
  });
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(f.db->findById("characters", "char-2")->has_value());
  ASSERT_TRUE(*f.db->remove("characters", "char-1"));
  f.db->unobserve(id);
  ASSERT_TRUE(f.db->insert("characters", character("char-3")).ok());
  // 0 is the insert, 1 the upsert over the live record and 2 the removal. char-2 was rolled back,
  // and char-3 came after the observer was detached.
  EXPECT_EQ(heard, (std::vector<std::string>{"0:char-1", "1:char-1", "2:char-1"}));
}

TEST(Database, TombstonesArePurgedAfterSevenDaysByThePeriodicPass) {
  StoreFixture f;
  const auto file = f.db->file();
  ASSERT_TRUE(f.db->insert("characters", character("char-1")).ok());
  ASSERT_TRUE(*f.db->remove("characters", "char-1"));
  // The raw count includes tombstones, which the database's own count leaves out.
  const std::string rows = "SELECT count(*) FROM characters";
  // The pass runs every five minutes; seven days are a whole number of intervals.
  f.clock.advance(kTombstoneRetention - 1);
  EXPECT_EQ(testing::rawQueryInt(file, rows), 1) << "purged before seven days";
  // Seven days are 2016 intervals of five minutes, so a pass falls exactly on the moment the
  // retention ends and this last step triggers it.
  f.clock.advance(1);
  EXPECT_EQ(testing::rawQueryInt(file, rows), 0) << "not purged by the periodic pass";
}

TEST(Database, CleanUpSkipsACollectionOpenedLessThanAMinuteAgo) {
  StoreFixture f;
  const auto file = f.db->file();
  ASSERT_TRUE(f.db->insert("characters", character("char-1")).ok());
  ASSERT_TRUE(*f.db->remove("characters", "char-1"));
  f.closeDatabase();
  // The time passes while the database is closed, so no periodic pass can purge the tombstone
  // first.
  f.clock.advance(kTombstoneRetention * 2);
  f.openDatabase();
  // The tombstone is long past its retention, yet nothing goes: the minimum age counts from this
  // opening, not from the deletion.
  EXPECT_EQ(*f.db->runCleanupPass(), 0u);
  f.clock.advance(kCleanupMinimumAge - 1);
  EXPECT_EQ(*f.db->runCleanupPass(), 0u);
  EXPECT_EQ(testing::rawQueryInt(file, "SELECT count(*) FROM characters"), 1);
  f.clock.advance(1);
  // The two skipped calls do not count as passes; otherwise this one would have to wait for the
  // interval too.
  EXPECT_EQ(*f.db->runCleanupPass(), 1u);
  // Another window that ran the pass just now makes this one skip until the interval passes.
  ASSERT_TRUE(f.db->insert("characters", character("char-2")).ok());
  ASSERT_TRUE(*f.db->remove("characters", "char-2"));
  // Backdates the deletion so that the tombstone has expired at once, leaving the recent pass as
  // the only reason to skip.
  testing::rawExec(file, "UPDATE characters SET deleted_at = 0 WHERE id = 'char-2'");
  EXPECT_EQ(*f.db->runCleanupPass(), 0u);
  f.clock.advance(kCleanupInterval);
  EXPECT_EQ(*f.db->runCleanupPass(), 1u);
}

TEST(Database, StoredTextThatIsNotARecordIsUnreadableAndBreaksNothing) {
  StoreFixture f;
  const auto file = f.db->file();
  f.closeDatabase();
  // Both texts are valid JSON, but an array and a string, not objects.
  testing::rawExec(file,
                   "INSERT INTO scenes (id, doc, updated_at) VALUES ('scene-list', '[1,2]', 0),"
                   " ('scene-text', '\"INT. ROOM\"', 0)");
  f.openDatabase();
  for (const char* id : {"scene-list", "scene-text"}) {
    // An unreadable row is an error, which differs from the empty optional given for a missing
    // record.
    EXPECT_FALSE(f.db->findById("scenes", id).ok()) << id;
    // Stays empty until the callback runs, so the check below also proves that a failed save still
    // reports its outcome.
    std::optional<common::Result<json>> outcome;
    f.records->saveRecord("scenes", testing::sceneRecord(id, "s", 0),
                          [&](common::Result<json> r) { outcome.emplace(std::move(r)); });
    ASSERT_TRUE(outcome) << id;
    EXPECT_FALSE(outcome->ok()) << id;
    EXPECT_FALSE(f.records->updateSceneColor(id, "red").ok()) << id;
  }
  // A search over the collection skips unreadable rows instead of failing as a whole.
  EXPECT_TRUE(f.db->find("scenes")->empty());
  // No transaction was left open by the failed saves.
  testing::saveOk(*f.records, "scenes", testing::sceneRecord("scene-1", "s", 0));
  EXPECT_EQ(f.records->loadScenes("s").size(), 1u);
  // The single item belongs to scene-1; the failed saves queued nothing.
  EXPECT_EQ(f.queueItems().size(), 1u);
}

TEST(Database, ReopeningKeepsRecords) {
  StoreFixture f;
  ASSERT_TRUE(f.db->insert("characters", character("char-1")).ok());
  f.closeDatabase();
  f.openDatabase();
  auto found = f.db->findById("characters", "char-1");
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ(**found, character("char-1"));
}

TEST(DatabaseProvider, OpensOnceAndRetriesAfterAFailedOpen) {
  testing::TempDir dir;
  common::ManualScheduler clock;
  const auto file = dir.path() / Database::kFileName;
  // Long enough to hold a full SQLite header, so the file is rejected for its contents and not for
  // being short or empty.
  const std::string garbage = "this is not a database, but the user's bytes\n" +
                              std::string(5000, 'z');
  { std::ofstream(file, std::ios::binary) << garbage; }

  DatabaseProvider provider(dir.path(), clock);
  common::LogCapture log;
  auto first = provider.get();
  EXPECT_FALSE(first.ok());
  EXPECT_TRUE(log.contains("[DB] Failed to create database: ")) << first.errorMessage();
  std::ifstream in(file, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, garbage) << "the unreadable file was changed";

  // The failure is not remembered: once the file is gone, the same provider opens a new database,
  // and later calls return that same one.
  std::filesystem::remove(file);
  auto second = provider.get();
  ASSERT_TRUE(second.ok()) << second.errorMessage();
  EXPECT_EQ(*provider.get(), *second);

  log.clear();
  EXPECT_TRUE(provider.close().ok());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Shutdown] Closing database...",
                                                    "[Shutdown] Database closed successfully"}));
}

TEST(DatabaseProvider, DamagedDatabaseFailsToOpenAndIsLeftAlone) {
  testing::TempDir dir;
  common::ManualScheduler clock;
  {
    // Creates a real database and closes it, so that its contents are in the main file before the
    // bytes are read.
    DatabaseProvider provider(dir.path(), clock);
    ASSERT_TRUE(provider.get().ok());
    ASSERT_TRUE(provider.close().ok());
  }
  const auto file = dir.path() / Database::kFileName;
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(in)), {});
  }
  // Bytes 100 to 4095 are overwritten next, so the file must be longer than that. SQLite's header
  // takes the first 100 bytes, and the schema table follows on the same page.
  ASSERT_GT(bytes.size(), 4096u);
  // Scramble the schema page, keeping the header.
  for (std::size_t i = 100; i < 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }
  DatabaseProvider provider(dir.path(), clock);
  common::LogCapture log;
  EXPECT_FALSE(provider.get().ok());
  EXPECT_TRUE(log.contains("[DB] Failed to create database: "));
  // Compares the whole file, so even a partial repair during the failed open would be noticed.
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), bytes);
}

}  // namespace
}  // namespace penlore::store
