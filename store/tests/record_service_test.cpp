/*
 * Tests saving, deleting and loading records against a real SQLite database, together with the
 * sync queue those changes feed. A save merges the given fields into the stored record, marks it
 * pending and queues a create or an update, and the tests compare the stored record with the
 * queued one. Results of a save arrive through a completion, at once or after a retry. Retries
 * wait on the fixture's clock, so nothing moves until a test advances it.
 */
#include "store/record_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "common/log.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::saveFails;
using testing::saveOk;
using testing::sceneRecord;
using testing::StoreFixture;

// A project as a caller would hand it over, without syncStatus and localModifiedAt, since the save
// sets both.
json project(const std::string& id) {
  return {{"id", id}, {"name", "Heist"}, {"isPrivate", true}, {"userId", "user-1"}};
}

// Holds the database's write lock from a connection of its own, as another window would.
class WriterInAnotherWindow {
 public:
  // BEGIN IMMEDIATE takes the write lock straight away, where a plain BEGIN would wait for the
  // first write. From here on, writes through the fixture's own connection find the database
  // locked.
  explicit WriterInAnotherWindow(const std::filesystem::path& file) {
    sqlite3_open(file.c_str(), &db_);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // Can be called more than once: the handle is cleared after closing, so the destructor does
  // nothing when a test has already let go of the lock.
  void release() {
    if (db_) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~WriterInAnotherWindow() { release(); }

 private:
  sqlite3* db_ = nullptr;
};

// Keeps just the kind of change of each queued item, in queue order.
std::vector<std::string> operations(const std::vector<json>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item["operation"].get<std::string>());
  return out;
}

TEST(SaveRecord, CreateThenMergeMarksPendingAndQueuesTheFullRecord) {
  StoreFixture f;
  json fromServer = project("project-1");
  // The caller's sync fields claim the record is already synced, at time 5. Both have to be
  // overwritten, because a local save is by definition a change not yet sent.
  fromServer["syncStatus"] = "synced";
  fromServer["localModifiedAt"] = 5;
  json created = saveOk(*f.records, "projects", fromServer);
  EXPECT_EQ(created["syncStatus"], "pending");
  EXPECT_EQ(created["localModifiedAt"], f.clock.now());

  f.clock.advance(7);
  // Only the id and the new name are given. The expected record is the first one with two fields
  // changed, the name and the time, so any stored field lost in the merge shows up.
  json renamed = saveOk(*f.records, "projects", {{"id", "project-1"}, {"name", "Caper"}});
  json expected = created;
  expected["name"] = "Caper";
  expected["localModifiedAt"] = f.clock.now();
  EXPECT_EQ(renamed, expected) << "stored fields must survive a partial save";
  EXPECT_EQ(**f.db->findById("projects", "project-1"), expected);

  auto items = f.queueItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(operations(items), (std::vector<std::string>{"create", "update"}));
  // Each queue item holds the record as it was at its own save: the first still has the name Heist
  // although the stored record now says Caper.
  EXPECT_EQ(items[0]["data"], created);
  EXPECT_EQ(items[1]["data"], expected);
  EXPECT_EQ(items[1]["documentId"], "project-1");
  EXPECT_EQ(items[1]["collectionName"], "projects");
}

TEST(SaveRecord, ANullFieldIsRemovedFromTheStoredRecord) {
  StoreFixture f;
  saveOk(*f.records, "user_preferences", {{"id", "prefs-u"}, {"userId", "u"}, {"activeScriptId", "script-1"}});
  // A null asks for the field to be removed, while a field that is left out keeps its stored
  // value. The null itself is not stored in either case.
  json saved = saveOk(*f.records, "user_preferences", {{"id", "prefs-u"}, {"userId", "u"}, {"activeScriptId", nullptr}});
  EXPECT_FALSE(saved.contains("activeScriptId"));
  EXPECT_FALSE((**f.db->findById("user_preferences", "prefs-u")).contains("activeScriptId"));
  json created = saveOk(*f.records, "user_preferences", {{"id", "prefs-v"}, {"userId", "v"}, {"uiOrder", nullptr}});
  EXPECT_FALSE(created.contains("uiOrder")) << "a first save drops it too";
}

TEST(SaveRecord, TwoFirstSavesOfOneIdLeaveOneRecordAndCreateThenUpdate) {
  StoreFixture f;
  int completed = 0;
  // Adds one for each save that succeeds, so 2 below means that both completions ran and neither
  // reported an error.
  auto count = [&](common::Result<json> r) { completed += r.ok(); };
  f.records->saveRecord("scenes", sceneRecord("scene-1", "s", 0), count);
  f.records->saveRecord("scenes", sceneRecord("scene-1", "s", 4), count);
  // Leaves room for the longest run of retries, 10, 20 and 30 ms, should one of the saves need
  // them.
  f.clock.advance(100);
  EXPECT_EQ(completed, 2);
  EXPECT_EQ(*f.db->count("scenes"), 1u);
  EXPECT_EQ((**f.db->findById("scenes", "scene-1"))["documentOrder"], 4);
  EXPECT_EQ(operations(f.queueItems()), (std::vector<std::string>{"create", "update"}));
}

TEST(SaveRecord, RefusedRecordIsLoggedAndNeitherWrittenNorQueued) {
  StoreFixture f;
  saveOk(*f.records, "scenes", sceneRecord("scene-1", "s", 0));
  common::LogCapture log;
  // The id is already stored with documentOrder 0. The unknown field has to refuse the whole save,
  // so the valid change to 2 in the same record is not written either.
  json unknownField = sceneRecord("scene-1", "s", 2);
  unknownField["mood"] = "grim";
  std::string error = saveFails(*f.records, "scenes", unknownField);
  EXPECT_NE(error.find("scene-1"), std::string::npos) << error;
  EXPECT_NE(error.find("'mood' is not part of the schema"), std::string::npos) << error;
  EXPECT_TRUE(log.contains("[DB Service] Error saving to scenes: ")) << error;
  json tooLate = sceneRecord("scene-2", "s", 0);
  tooLate["localModifiedAt"] = 1;  // overwritten by the save, so only the order can break it
  tooLate["documentOrder"] = 100000000;
  saveFails(*f.records, "scenes", tooLate);
  EXPECT_EQ((**f.db->findById("scenes", "scene-1"))["documentOrder"], 0);
  EXPECT_FALSE(f.db->findById("scenes", "scene-2")->has_value());
  // The one create comes from the valid save at the top, so neither refused record reached the
  // queue.
  EXPECT_EQ(operations(f.queueItems()), (std::vector<std::string>{"create"}));
}

TEST(SaveRecord, InsertConflictIsRetriedAsUpdate) {
  StoreFixture f;
  bool injected = false;
  // Fails the first insert only, as if another writer had created the record between the lookup
  // and the insert. The flag lets everything after it through.
  f.db->setFaultInjector([&](std::string_view op, std::string_view) -> std::optional<common::Error> {
    if (op != "insert" || injected) return std::nullopt;
    injected = true;
    return common::Error{"Document exists", kConflictError};
  });
  common::LogCapture log;
  saveOk(*f.records, "scenes", sceneRecord("scene-1", "s", 0));
  EXPECT_TRUE(log.contains("[DB Service] Conflict on insert for scenes/scene-1, retrying as update"));
  EXPECT_EQ(*f.db->count("scenes"), 1u);
  // The retry takes the update path, and the queue says update even though this test never stored
  // the record before.
  EXPECT_EQ(operations(f.queueItems()), (std::vector<std::string>{"update"}));
}

TEST(SaveRecord, LockedDatabaseIsRetriedAfter10And20And30Ms) {
  StoreFixture f;
  WriterInAnotherWindow other(f.db->file());
  std::optional<common::Result<json>> outcome;
  common::LogCapture log;
  f.records->saveRecord("scenes", sceneRecord("scene-1", "s", 0),
                        [&](common::Result<json> r) { outcome.emplace(std::move(r)); });
  // The first attempt failed on the lock and the retry is waiting, so the save has returned
  // without calling its completion.
  EXPECT_FALSE(outcome);
  EXPECT_TRUE(log.contains("[DB Service] Conflict for scenes/scene-1, retrying (attempt 1)"));
  // The first wait is 10 ms. At 9 nothing has happened yet, and one more millisecond brings the
  // second failure and a wait of 20.
  f.clock.advance(9);
  EXPECT_FALSE(log.contains("(attempt 2)"));
  f.clock.advance(1);
  EXPECT_TRUE(log.contains("[DB Service] Conflict for scenes/scene-1, retrying (attempt 2)"));
  f.clock.advance(20);
  EXPECT_TRUE(log.contains("[DB Service] Conflict for scenes/scene-1, retrying (attempt 3)"));
  // The third wait started at 30 ms and lasts 30. The lock is released now, but the save must
  // finish at 60 and not before, which the steps of 29 and 1 check.
  other.release();
  f.clock.advance(29);
  EXPECT_FALSE(outcome);
  f.clock.advance(1);
  ASSERT_TRUE(outcome && outcome->ok());
  EXPECT_EQ(operations(f.queueItems()), (std::vector<std::string>{"update"}));

  // A lock that outlasts the three retries fails the save.
  WriterInAnotherWindow stubborn(f.db->file());
  outcome.reset();
  log.clear();
  f.records->saveRecord("scenes", sceneRecord("scene-2", "s", 1),
                        [&](common::Result<json> r) { outcome.emplace(std::move(r)); });
  // 10, 20 and 30 ms add up to 60, enough to use up all three retries. The save then reports the
  // busy error itself, and the log has three retry lines.
  f.clock.advance(60);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->error().code, kBusyError);
  EXPECT_EQ(log.count("retrying (attempt"), 3u);
  EXPECT_TRUE(log.contains("[DB Service] Error saving to scenes: "));
}

TEST(SaveRecord, StorageFailureIsNotRetried) {
  StoreFixture f;
  saveOk(*f.records, "scenes", sceneRecord("scene-1", "s", 0));
  // Failing at commit means the record was already changed inside the transaction. The stored
  // order must still be 0 afterwards, so the change has to be rolled back and not just reported.
  f.db->setFaultInjector([](std::string_view op, std::string_view) -> std::optional<common::Error> {
    if (op == "commit") return common::Error{"disk I/O error", kStorageError};
    return std::nullopt;
  });
  common::LogCapture log;
  EXPECT_EQ(saveFails(*f.records, "scenes", sceneRecord("scene-1", "s", 9)), "disk I/O error");
  EXPECT_TRUE(log.contains("[DB Service] Error saving to scenes: disk I/O error"));
  EXPECT_FALSE(log.contains("retrying"));
  f.db->setFaultInjector({});
  EXPECT_EQ((**f.db->findById("scenes", "scene-1"))["documentOrder"], 0) << "rolled back";
}

TEST(DeleteRecord, RemovesAndQueuesADeleteOnlyForAnExistingId) {
  StoreFixture f;
  saveOk(*f.records, "scenes", sceneRecord("scene-1", "s", 0));
  ASSERT_EQ(f.queueItems().size(), 1u);
  common::LogCapture log;
  // Deleting what is not there counts as success, but leaves no trace in the queue or the log,
  // since there is nothing to tell the server.
  EXPECT_TRUE(f.records->deleteRecord("scenes", "scene-missing").ok());
  EXPECT_EQ(f.queueItems().size(), 1u) << "a missing id queued something";
  EXPECT_TRUE(log.lines().empty());

  EXPECT_TRUE(f.records->deleteRecord("scenes", "scene-1").ok());
  EXPECT_TRUE(log.contains("[DB Service] Deleted scenes/scene-1"));
  EXPECT_FALSE(f.db->findById("scenes", "scene-1")->has_value());
  auto items = f.queueItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]["operation"], "delete");
  // A delete is sent by id alone, so the item has no data field at all.
  EXPECT_FALSE(items[1].contains("data"));

  // A collection the database does not know is an error, in contrast to an unknown id in a known
  // collection.
  EXPECT_FALSE(f.records->deleteRecord("scene_list", "x").ok());
  EXPECT_TRUE(log.contains("[DB Service] Error deleting from scene_list: "));
}

TEST(RecordWrappers, RefuseARecordWithoutAnId) {
  StoreFixture f;
  using Save = void (RecordService::*)(const json&, common::Completion<json>);
  // Pointers to the member functions let one loop call every wrapper in the table. A new wrapper
  // that requires an id needs a row here with its own message.
  const std::vector<std::pair<Save, std::string>> cases = {
      {&RecordService::saveProject, "Project ID is required"},
      {&RecordService::saveScript, "Script ID is required"},
      {&RecordService::saveScriptMetadata, "Metadata ID is required"},
      {&RecordService::saveCharacter, "Character ID is required"},
      {&RecordService::saveLocation, "Location ID is required"},
      {&RecordService::saveProp, "Prop ID is required"},
      {&RecordService::saveScene, "Scene ID is required"},
      {&RecordService::saveOutline, "Outline ID is required"},
      {&RecordService::saveNote, "Note ID is required"},
      {&RecordService::saveUserPreferences, "Preferences ID is required"},
  };
  for (const auto& [save, message] : cases) {
    // A missing id and an empty one must be refused alike, with the same message.
    for (json record : {json{{"name", "x"}}, json{{"id", ""}, {"name", "x"}}}) {
      std::optional<common::Result<json>> outcome;
      (f.records.get()->*save)(record, [&](common::Result<json> r) { outcome.emplace(r); });
      ASSERT_TRUE(outcome) << message;
      ASSERT_FALSE(outcome->ok()) << message;
      EXPECT_EQ(outcome->errorMessage(), message);
    }
  }
  std::optional<common::Result<json>> saved;
  f.records->saveScene(sceneRecord("scene-1", "s", 0),
                       [&](common::Result<json> r) { saved.emplace(r); });
  ASSERT_TRUE(saved && saved->ok());
  // One item, from the scene that was accepted, also shows that none of the refused records above
  // was queued.
  EXPECT_EQ(f.queueItems().size(), 1u);
}

TEST(Loaders, ReturnOneScriptsRecordsInTheirOrder) {
  StoreFixture f;
  // Saved as 2, 0, 1, so a loader that returned the scenes in the order of saving would fail. The
  // scene of script s2 has to stay out of the list altogether.
  for (int order : {2, 0, 1}) {
    saveOk(*f.records, "scenes", sceneRecord("scene-" + std::to_string(order), "s1", order));
  }
  saveOk(*f.records, "scenes", sceneRecord("scene-other", "s2", 0));
  for (const char* id : {"char-c", "char-a", "char-b"}) {
    saveOk(*f.records, "characters", {{"id", id}, {"name", id}, {"scriptId", "s1"}});
  }
  // Passing nullopt leaves isResolved out of the record, which is different from storing false.
  // Both kinds are needed to check how open notes are chosen.
  auto note = [](const std::string& id, int createdAt, std::optional<bool> resolved) {
    json n = {{"id", id},           {"scriptId", "s1"},         {"content", "c"},
              {"color", "red"},     {"inlineMarkId", "comment-" + id},
              {"createdBy", "u"},   {"createdByName", "U"},     {"createdAt", createdAt},
              {"updatedAt", createdAt}};
    if (resolved) n["isResolved"] = *resolved;
    return n;
  };
  saveOk(*f.records, "notes", note("note-old", 10, std::nullopt));
  saveOk(*f.records, "notes", note("note-done", 30, true));
  saveOk(*f.records, "notes", note("note-new", 20, false));

  auto ids = [](const std::vector<json>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r["id"].get<std::string>());
    return out;
  };
  EXPECT_EQ(ids(f.records->loadScenes("s1")),
            (std::vector<std::string>{"scene-0", "scene-1", "scene-2"}));
  EXPECT_EQ(ids(f.records->loadCharacters("s1")),
            (std::vector<std::string>{"char-a", "char-b", "char-c"}));
  // Open notes come newest first, so the one created at 20 stands before the one at 10. The
  // resolved note is left out, and a note without the field counts as open.
  EXPECT_EQ(ids(f.records->loadNotes("s1")), (std::vector<std::string>{"note-new", "note-old"}));
  EXPECT_TRUE(f.records->loadProps("s1").empty());
  EXPECT_FALSE(f.records->loadScriptMetadata("s1"));
  saveOk(*f.records, "script_metadata",
         {{"id", "metadata-s1"}, {"scriptId", "s1"}, {"title", "T"}, {"author", "A"},
          {"writtenBy", "W"}});
  auto metadata = f.records->loadScriptMetadata("s1");
  ASSERT_TRUE(metadata);
  EXPECT_EQ((*metadata)["id"], "metadata-s1");

  f.closeDatabase();
  f.openDatabase();
  (void)f.db->close();
  // With the database closed, the loaders do not throw. They return an empty list or no value and
  // log the reason, so a caller that must tell "nothing stored" from "could not read" will not
  // learn it from the result.
  common::LogCapture log;
  EXPECT_TRUE(f.records->loadScenes("s1").empty());
  EXPECT_FALSE(f.records->loadScriptMetadata("s1"));
  EXPECT_TRUE(log.contains("Error loading scenes: "));
  EXPECT_TRUE(log.contains("Error loading script metadata: "));
}

TEST(SingleFieldUpdates, MarkPendingAndQueueWhatEachChangeNeeds) {
  StoreFixture f;
  json scene = sceneRecord("scene-1", "s", 0);
  // The scene starts with a colour so that its removal can be seen.
  scene["color"] = "red";
  saveOk(*f.records, "scenes", scene);
  saveOk(*f.records, "scripts", {{"id", "script-1"}, {"title", "T"}, {"projectId", "p"}});
  saveOk(*f.records, "notes",
         {{"id", "note-1"}, {"scriptId", "s"}, {"content", "c"}, {"color", "red"},
          {"inlineMarkId", "comment-1"}, {"createdBy", "u"}, {"createdByName", "U"},
          {"createdAt", 1}, {"updatedAt", 1}});
  saveOk(*f.records, "script_versions",
         {{"id", "version-s-1-1"}, {"scriptId", "s"}, {"versionNumber", 1}, {"title", "Draft"},
          {"content", "{}"}, {"createdAt", 1}, {"createdBy", "u"}, {"isAutoSave", true}});
  ASSERT_EQ(f.queueItems().size(), 4u);
  // Written straight to the database and not through the service, so nothing is queued and the
  // record stays synced. Without this the scene would be pending from its first save, and the
  // later check for pending would prove nothing.
  ASSERT_TRUE(f.db->upsert("scenes", [&] {
                    json synced = **f.db->findById("scenes", "scene-1");
                    synced["syncStatus"] = "synced";
                    return synced;
                  }())
                  .ok());
  f.clock.advance(1000);
  const auto now = f.clock.now();

  // An empty colour means no colour: the field is removed from the record and not stored as an
  // empty string.
  auto colourless = f.records->updateSceneColor("scene-1", "");
  ASSERT_TRUE(colourless.ok()) << colourless.errorMessage();
  EXPECT_FALSE(colourless->contains("color"));
  EXPECT_EQ((*colourless)["syncStatus"], "pending");
  EXPECT_EQ((*colourless)["localModifiedAt"], now);
  ASSERT_TRUE(f.records->setScriptFavorite("script-1", true).ok());
  ASSERT_TRUE(f.records->updateNoteContent("note-1", "Tighten").ok());
  ASSERT_TRUE(f.records->updateVersionTitle("version-s-1-1", "Final").ok());
  EXPECT_EQ((**f.db->findById("notes", "note-1"))["updatedAt"], now);
  EXPECT_EQ((**f.db->findById("notes", "note-1"))["createdByName"], "U");

  auto items = f.queueItems();
  ASSERT_EQ(items.size(), 8u);
  // The first four items come from the saves that set up the records, so the four updates start at
  // index 4, in the order of the calls above.
  EXPECT_EQ(operations({items.begin() + 4, items.end()}),
            (std::vector<std::string>(4, "update")));
  EXPECT_EQ(items[4]["data"], *colourless);
  EXPECT_EQ(items[5]["data"], **f.db->findById("scripts", "script-1"));
  EXPECT_EQ(items[5]["data"]["isFavorite"], true);
  // Notes and versions queue only the id and the fields that changed, while the scene and the
  // script above queue their full records. The exact comparison fails if another field slips into
  // the smaller form.
  EXPECT_EQ(items[6]["data"], (json{{"id", "note-1"}, {"content", "Tighten"}, {"updatedAt", now}}));
  EXPECT_EQ(items[7]["data"], (json{{"id", "version-s-1-1"}, {"title", "Final"}}));

  // These updates need an existing record. With an unknown id the call fails, creates nothing to
  // update and leaves the queue at 8.
  EXPECT_FALSE(f.records->updateOutlineColor("outline-none", "red").ok());
  EXPECT_EQ(f.queueItems().size(), 8u);
}

}  // namespace
}  // namespace penlore::store
