/*
 * Checks the stepwise upgrade of stored documents, first on single JSON values and then through a
 * real database. migrateDocument takes a collection, a document, the versions to go from and to,
 * and the current time; it returns the new document, or nothing when the document is to be
 * dropped. The last test sets the stored versions back with raw SQL and reopens the database,
 * which must run the same steps on the rows and record the new versions.
 */
#include "store/migrations.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/schemas.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
// A fixed time, so that a stamp written by a migration can be compared exactly.
constexpr common::Millis kNow = 1'700'000'123'000;

TEST(Migrations, VersionOnePreferencesReachVersionThirteen) {
  json old = {{"id", "prefs-u1"},          {"userId", "u1"},       {"syncStatus", "synced"},
              {"localModifiedAt", 5},      {"showMainSidebar", false},
              {"mainSidebarWidth", 40},    {"focusModeEnabled", true}};
  auto migrated = migrateDocument("user_preferences", old, 1, 13, kNow);
  ASSERT_TRUE(migrated);
  // Starting from the old document means the id, the user and the envelope must come through
  // unchanged, localModifiedAt still 5. The three old settings are replaced rather than kept: a
  // width of 40 becomes 13.
  json expected = old;
  expected.update({{"showMainSidebar", true},      {"showSceneSidebar", true},
                   {"mainSidebarWidth", 13},       {"sceneSidebarWidth", 20},
                   {"focusModeEnabled", false},    {"paginationEnabled", false},
                   {"showSceneNotes", true},       {"scrollSyncEnabled", true},
                   {"outlineVisible", true},       {"showOutlinesInSidebar", true},
                   {"editorFontSize", 16},         {"lockScriptToolbar", true}});
  EXPECT_EQ(*migrated, expected);
  EXPECT_TRUE(validateDocument(*findCollectionSchema("user_preferences"), *migrated).empty());
}

TEST(Migrations, NotesWithoutMarkAreDroppedOthersLoseOldFields) {
  json note = {{"id", "note-1"},      {"scriptId", "s"},          {"content", "c"},
               {"color", "red"},      {"createdBy", "u"},         {"createdByName", "U"},
               {"createdAt", 1},      {"updatedAt", 1},           {"syncStatus", "synced"},
               {"localModifiedAt", 1}, {"type", "inline"},        {"targetNodeKey", "k9"}};
  EXPECT_FALSE(migrateDocument("notes", note, 1, 3, kNow));
  // An empty mark id counts as no mark, so the note is dropped just as when the field is absent.
  note["inlineMarkId"] = "";
  EXPECT_FALSE(migrateDocument("notes", note, 1, 3, kNow));
  note["inlineMarkId"] = "comment-1";
  auto kept = migrateDocument("notes", note, 1, 3, kNow);
  ASSERT_TRUE(kept);
  json expected = note;
  expected.erase("type");
  expected.erase("targetNodeKey");
  EXPECT_EQ(*kept, expected);
}

TEST(Migrations, ScenesTakeTheirNumberAsOrder) {
  json scene = {{"id", "scene-1"}, {"title", "T"}, {"scriptId", "s"}, {"number", 7},
                {"syncStatus", "pending"}, {"localModifiedAt", 1}};
  EXPECT_EQ((*migrateDocument("scenes", scene, 2, 4, kNow))["documentOrder"], 7);
  // Without a number the order becomes 0, and the 12 already in documentOrder does not survive.
  scene.erase("number");
  scene["documentOrder"] = 12;  // overwritten by the step
  EXPECT_EQ((*migrateDocument("scenes", scene, 2, 4, kNow))["documentOrder"], 0);
}

TEST(Migrations, StepOneFillsOnlyAnEmptyEnvelope) {
  // The envelope is empty in two ways here: syncStatus is an empty string and localModifiedAt is
  // absent. Both must be filled, while the full record below keeps its "synced" and 42.
  json blank = {{"id", "char-1"}, {"name", "ANN"}, {"scriptId", "s"}, {"syncStatus", ""}};
  auto stamped = migrateDocument("characters", blank, 0, 1, kNow);
  EXPECT_EQ((*stamped)["syncStatus"], "pending");
  EXPECT_EQ((*stamped)["localModifiedAt"], kNow);
  json full = blank;
  full["syncStatus"] = "synced";
  full["localModifiedAt"] = 42;
  EXPECT_EQ(*migrateDocument("characters", full, 0, 1, kNow), full);
  // Queue items carry no envelope: their first step must not add one.
  json item = {{"id", "q"}, {"collectionName", "scenes"}, {"documentId", "a"},
               {"operation", "create"}, {"retryCount", 0}, {"createdAt", 1}};
  EXPECT_EQ(*migrateDocument("sync_queue", item, 0, 1, kNow), item);
}

TEST(Migrations, OpeningMigratesStoredDocumentsOnce) {
  testing::StoreFixture f;
  const auto file = f.db->file();
  // The raw statements run while the store is closed, because the versions they set back are only
  // acted on at the next opening.
  f.closeDatabase();
  testing::rawExec(file,
                   "UPDATE _collections SET version = 1 WHERE name IN ('user_preferences', "
                   "'notes');"
                   "UPDATE _collections SET version = 2 WHERE name = 'scenes';"
                   "INSERT INTO user_preferences (id, doc, updated_at) VALUES ('prefs-u', "
                   "'{\"id\":\"prefs-u\",\"userId\":\"u\",\"syncStatus\":\"synced\","
                   "\"localModifiedAt\":3}', 0);"
                   "INSERT INTO notes (id, doc, updated_at) VALUES ('note-gone', "
                   "'{\"id\":\"note-gone\",\"type\":\"x\"}', 0);"
                   "INSERT INTO scenes (id, doc, updated_at) VALUES ('scene-7', "
                   "'{\"id\":\"scene-7\",\"number\":7,\"title\":\"T\",\"scriptId\":\"s\","
                   "\"syncStatus\":\"synced\",\"localModifiedAt\":3}', 0);");
  f.openDatabase();
  auto prefs = f.db->findById("user_preferences", "prefs-u");
  ASSERT_TRUE(prefs.ok() && prefs->has_value());
  EXPECT_EQ((**prefs)["editorFontSize"], 16);
  EXPECT_EQ((**prefs)["sceneSidebarWidth"], 20);
  // The inserted note has no inlineMarkId, so the upgrade must delete its row and not merely leave
  // it unconverted.
  EXPECT_FALSE(f.db->findById("notes", "note-gone")->has_value());
  EXPECT_EQ((**f.db->findById("scenes", "scene-7"))["documentOrder"], 7);
  EXPECT_EQ(*f.db->storedVersion("user_preferences"), 13);
  EXPECT_EQ(*f.db->storedVersion("scenes"), 4);

  // A second opening finds the collections current and changes nothing.
  ASSERT_TRUE(f.records->updateSceneColor("scene-7", "").ok());
  f.closeDatabase();
  // The number is now 9 while documentOrder is still 7. If the scene step ran again it would copy
  // the 9, so finding 7 after reopening proves that it did not.
  testing::rawExec(file, "UPDATE scenes SET doc = json_set(doc, '$.number', 9)");
  f.openDatabase();
  EXPECT_EQ((**f.db->findById("scenes", "scene-7"))["documentOrder"], 7);
}

}  // namespace
}  // namespace penlore::store
