// The record operations behind the tree and the trash on a real database: what soft deletion,
// restoring and permanent deletion write and queue, the lost parent project, and failures.

#include "store/project_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "store/content_manager.h"
#include "store/tests/project_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::saveOk;

// Two scripts share the first project; the third belongs to another and serves as the control that
// operations on the first must leave alone. The log capture is a member, so it starts after the
// base classes have set up the store but before SetUp runs.
struct ProjectRecordsTest : ::testing::Test, testing::ProjectWorld {
  void SetUp() override {
    project("project-heist000001", "Heist");
    script("script-alpha000001", "project-heist000001", "Alpha");
    script("script-beta0000001", "project-heist000001", "Beta");
    project("project-other000001", "Other");
    script("script-gamma000001", "project-other000001", "Gamma");
  }
  common::LogCapture logs;
};

TEST_F(ProjectRecordsTest, SoftDeletingAProjectStampsItAndEveryScriptAtOneTimeScriptsQueuedFirst) {
  // Seeding has queued items of its own, so each test remembers the length here and compares only
  // what comes after it.
  const std::size_t before = queuedCount();
  // Moving the clock sets the deletion time apart from the time of seeding, so a stamp taken from
  // the wrong moment would show.
  clock.advance(1234);
  ASSERT_TRUE(projectRecords.softDeleteProject("project-heist000001").ok());

  const json stamp = clock.now();
  EXPECT_EQ(stored("projects", "project-heist000001")["deletedAt"], stamp);
  EXPECT_EQ(stored("scripts", "script-alpha000001")["deletedAt"], stamp);
  EXPECT_EQ(stored("scripts", "script-beta0000001")["deletedAt"], stamp);
  EXPECT_FALSE(stored("scripts", "script-gamma000001").contains("deletedAt"));
  EXPECT_EQ(queuedSince(before), (std::vector<std::string>{"update scripts/script-alpha000001",
                                                           "update scripts/script-beta0000001",
                                                           "update projects/project-heist000001"}));
  EXPECT_TRUE(logs.contains("Soft deleted project project-heist000001 and 2 scripts"));
  EXPECT_EQ(queueItems().back()["data"]["name"], "Heist");  // the full record is queued
}

TEST_F(ProjectRecordsTest, OperationsOnMissingRecordsFailWithTheirLogAndWriteNothing) {
  // One row for each operation: how to run it on an id that does not exist, and the text its log
  // must contain. Some rows give only the start of the message, up to the colon.
  struct Case {
    const char* name;
    std::function<common::Status()> run;
    const char* log;
  };
  const Case cases[] = {
      {"soft delete project", [&] { return projectRecords.softDeleteProject("project-none000001"); },
       "Project project-none000001 not found for soft delete"},
      {"soft delete script", [&] { return projectRecords.softDeleteScript("script-none0000001"); },
       "Script script-none0000001 not found for soft delete"},
      {"restore project", [&] { return projectRecords.restoreProject("project-none000001"); },
       "Error restoring project:"},
      {"restore script", [&] { return projectRecords.restoreScript("script-none0000001", "acct-1").ok()
                                          ? common::Status::success()
                                          : common::Status::failure("failed"); },
       "Error restoring script:"},
      {"favourite", [&] { return projectRecords.toggleFavorite("script-none0000001", true); }, "Error toggling favorite:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = queuedCount();
    // Cleared for each case, so that a message logged by an earlier one cannot satisfy the check
    // below.
    logs.clear();
    EXPECT_FALSE(c.run().ok());
    EXPECT_TRUE(logs.contains(c.log));
    EXPECT_TRUE(queuedSince(before).empty());
  }
  // A failed restore must not create the project either; only restoring a script may bring back a
  // lost project.
  EXPECT_TRUE(stored("projects", "project-none000001").is_null());
}

TEST_F(ProjectRecordsTest, RestoringAProjectClearsItsAndItsTrashedScriptsDeletedAtAndQueuesExplicitNulls) {
  ASSERT_TRUE(projectRecords.softDeleteProject("project-heist000001").ok());
  const std::size_t before = queuedCount();
  ASSERT_TRUE(projectRecords.restoreProject("project-heist000001").ok());

  for (const char* id : {"script-alpha000001", "script-beta0000001"}) {
    EXPECT_FALSE(stored("scripts", id).contains("deletedAt")) << id;
    EXPECT_EQ(stored("scripts", id)["syncStatus"], "pending");
  }
  EXPECT_FALSE(stored("projects", "project-heist000001").contains("deletedAt"));
  const auto items = queueItems();
  // Two scripts and their project make three updates. The subtraction relies on the earlier items
  // still being in the queue, with new ones added behind them.
  ASSERT_EQ(items.size() - before, 3u);
  for (std::size_t i = before; i < items.size(); ++i) {
    EXPECT_EQ(items[i]["operation"], "update");
    // The stored records have lost the key altogether, but the queued copies must carry it as
    // null. Left out, it would look like a field that the update does not touch.
    ASSERT_TRUE(items[i]["data"].contains("deletedAt"));
    EXPECT_TRUE(items[i]["data"]["deletedAt"].is_null());
  }
  EXPECT_TRUE(logs.contains("Restored project project-heist000001 and 2 scripts"));
}

TEST_F(ProjectRecordsTest, RestoringAScriptBringsBackWhatItsProjectNeeds) {
  // A trashed project comes back with the script, but not with its other trashed scripts.
  ASSERT_TRUE(projectRecords.softDeleteProject("project-heist000001").ok());
  // The project and both its scripts are in the trash at this point. Restoring alpha must clear
  // alpha and the project and leave beta trashed, unlike restoreProject, which brings back all of
  // them.
  auto restored = projectRecords.restoreScript("script-alpha000001", "acct-1");
  ASSERT_TRUE(restored.ok());
  // The result keeps two cases apart: restoredProjectId names a parent found in the trash,
  // recreatedProjectId one that had to be made anew. Here only the first is set.
  EXPECT_EQ(restored->restoredProjectId, "project-heist000001");
  EXPECT_FALSE(restored->recreatedProjectId);
  EXPECT_FALSE(isTrashed(stored("projects", "project-heist000001")));
  EXPECT_FALSE(isTrashed(stored("scripts", "script-alpha000001")));
  EXPECT_TRUE(isTrashed(stored("scripts", "script-beta0000001")));
  EXPECT_TRUE(logs.contains("Also restored parent project project-heist000001"));

  // A lost project is created again under the same id, private, named and owned so that the
  // one restoring it sees it.
  ASSERT_TRUE(projectRecords.softDeleteScript("script-gamma000001").ok());
  // This removes the project's record alone. The trashed script stays behind, with a projectId
  // that no longer leads anywhere.
  ASSERT_TRUE(records->deleteRecord("projects", "project-other000001").ok());
  const std::size_t before = queuedCount();
  // The seeded project belonged to acct-1. Restoring as acct-7 shows that the new owner is taken
  // from the argument.
  restored = projectRecords.restoreScript("script-gamma000001", "acct-7");
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(restored->recreatedProjectId, "project-other000001");
  const json recreated = stored("projects", "project-other000001");
  EXPECT_EQ(recreated["name"], kRecreatedProjectName);
  EXPECT_EQ(recreated["userId"], "acct-7");
  EXPECT_EQ(recreated["isPrivate"], true);
  EXPECT_EQ(recreated["syncStatus"], "pending");
  // The project's create must be queued ahead of the script's update, so that the script's parent
  // comes first for whoever replays the queue.
  EXPECT_EQ(queuedSince(before), (std::vector<std::string>{"create projects/project-other000001",
                                                           "update scripts/script-gamma000001"}));
  EXPECT_TRUE(logs.contains("Recreated parent project project-other000001 for script restoration"));
  // Exactly one: the first project is out of the trash again, but it is private to acct-1 and so
  // hidden from acct-7.
  ASSERT_EQ(projectRecords.loadProjects("acct-7", false).size(), 1u);
  EXPECT_EQ(projectRecords.loadScripts("project-other000001").size(), 1u);
}

TEST_F(ProjectRecordsTest, DeletingAScriptForGoodRemovesEveryRecordItOwnsAndQueuesTheirDeletes) {
  ownedRecords("script-alpha000001");
  // The second script gets the same set of records, so a delete that ignored the script id would
  // bring its counts down from 1 to 0.
  ownedRecords("script-gamma000001");
  const std::size_t before = queuedCount();
  ASSERT_TRUE(projectRecords.permanentlyDeleteScript("script-alpha000001").ok());

  for (const std::string& collection : scriptOwnedCollections()) {
    EXPECT_EQ(countOf(collection, "script-alpha000001"), 0u) << collection;
    EXPECT_EQ(countOf(collection, "script-gamma000001"), 1u) << collection;
  }
  const auto queued = queuedSince(before);
  // One seeded record for each owned collection, plus the script itself.
  ASSERT_EQ(queued.size(), scriptOwnedCollections().size() + 1);
  for (const std::string& collection : scriptOwnedCollections()) {
    // Calling rfind with position 0 tests for a prefix. The order among the owned collections is
    // left open; only the script's own delete has a fixed place, at the end.
    EXPECT_NE(std::find_if(queued.begin(), queued.end(),
                           [&](const std::string& q) { return q.rfind("delete " + collection + "/", 0) == 0; }),
              queued.end())
        << collection;
  }
  EXPECT_EQ(queued.back(), "delete scripts/script-alpha000001");
  EXPECT_TRUE(stored("scripts", "script-alpha000001").is_null());
  EXPECT_TRUE(logs.contains("Permanently deleted script script-alpha000001"));
}

TEST_F(ProjectRecordsTest, DeletingAProjectForGoodTakesItsScriptsInTheTrashOrNot) {
  // Beta is trashed beforehand and alpha is not, so the project holds one script of each kind when
  // it is deleted. The log must count both.
  ASSERT_TRUE(projectRecords.softDeleteScript("script-beta0000001").ok());
  ownedRecords("script-beta0000001");
  ASSERT_TRUE(projectRecords.permanentlyDeleteProject("project-heist000001").ok());
  EXPECT_TRUE(stored("projects", "project-heist000001").is_null());
  // This must be empty for trashed scripts too, and the scene count below shows that beta's own
  // records went with it.
  EXPECT_TRUE(projectRecords.loadAllScripts("project-heist000001").empty());
  EXPECT_EQ(countOf("scenes", "script-beta0000001"), 0u);
  EXPECT_FALSE(stored("scripts", "script-gamma000001").is_null());
  EXPECT_TRUE(logs.contains("Permanently deleted project project-heist000001 and 2 scripts"));
}

TEST_F(ProjectRecordsTest, AWriteThatFailsMidwayIsReportedAndLogged) {
  // Only two kinds of write fail: upserts to projects and removals from notes. Everything else
  // succeeds, so each operation below gets partway before it meets its error.
  db->setFaultInjector([](std::string_view operation, std::string_view collection) -> std::optional<common::Error> {
    if (operation == "upsert" && collection == "projects") return common::Error{"disk I/O error", kStorageError};
    if (operation == "remove" && collection == "notes") return common::Error{"disk I/O error", kStorageError};
    return std::nullopt;
  });
  ownedRecords("script-gamma000001");  // notes are written by insert
  // The scripts are written before the project, so this failure comes at the last write. The
  // project must then still be outside the trash.
  EXPECT_FALSE(projectRecords.softDeleteProject("project-heist000001").ok());
  EXPECT_TRUE(logs.contains("Error soft deleting project: disk I/O error"));
  EXPECT_FALSE(isTrashed(stored("projects", "project-heist000001")));

  // Removing the script's note fails here. Since the script's own record is deleted last, it is
  // still there and the deletion can be run again.
  EXPECT_FALSE(projectRecords.permanentlyDeleteScript("script-gamma000001").ok());
  EXPECT_TRUE(logs.contains("Error permanently deleting script:"));
  EXPECT_FALSE(stored("scripts", "script-gamma000001").is_null());  // the script stays while it owns records
  db->setFaultInjector({});
}

TEST_F(ProjectRecordsTest, TheTrashReadsTrashedRecordsAndPreviewsContentDecompressed) {
  const std::string plain(4000, 'a');
  const CompressedContent compressed = compressContent(plain, 100, 0.9);
  // Guards the test itself: if the text had been stored as it is, the preview check below would
  // pass without decompressing anything.
  ASSERT_TRUE(compressed.isCompressed);
  saveOk(*records, "scripts", {{"id", "script-alpha000001"}, {"content", compressed.content}, {"isCompressed", true}});
  ASSERT_TRUE(projectRecords.softDeleteScript("script-alpha000001").ok());
  project("project-theirs00001", "Theirs", "acct-2");
  // A trashed project of another account, needed for the two project listings at the end.
  ASSERT_TRUE(projectRecords.softDeleteProject("project-theirs00001").ok());

  auto preview = projectRecords.loadTrashedScript("script-alpha000001");
  ASSERT_TRUE(preview.ok() && *preview);
  EXPECT_EQ((**preview)["content"], plain);
  preview = projectRecords.loadTrashedScript("script-beta0000001");
  ASSERT_TRUE(preview.ok());
  // A script outside the trash is not an error: the call succeeds with an empty value and leaves a
  // log line.
  EXPECT_FALSE(*preview);
  EXPECT_TRUE(logs.contains("Script script-beta0000001 is not in trash"));

  auto trashed = projectRecords.loadTrashedScripts();
  ASSERT_TRUE(trashed.ok());
  // Only alpha was trashed, and its large content must be left out of the list; the single preview
  // above is what loads it.
  ASSERT_EQ(trashed->size(), 1u);
  EXPECT_FALSE((*trashed)[0].contains("content"));  // titles only
  // With false, acct-1 does not see the trashed project of acct-2. With true, the same project is
  // listed even for an id that does not own it.
  EXPECT_TRUE(projectRecords.loadTrashedProjects("acct-1", false)->empty());
  EXPECT_EQ(projectRecords.loadTrashedProjects("user-anon", true)->size(), 1u);
}

}  // namespace
}  // namespace penlore::store
