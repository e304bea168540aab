/*
 * Tests the sync queue from buffering to status reports, against a real database and a manual
 * clock. Enqueued items wait in a buffer, a flush writes them to the sync_queue table and fires a
 * trigger, and compaction then reduces the table to one item per record. Some tests write rows
 * straight into the table to get chosen times, retry counts or sizes without passing through the
 * buffer. Time moves only when a test advances the clock, so the timer limits can be checked to
 * the millisecond.
 */
#include "store/sync_queue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/log.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::saveOk;
using testing::sceneRecord;
using testing::StoreFixture;

// Counts table rows only; items still in the buffer don't show, which is how the tests tell
// buffered from written.
std::size_t stored(StoreFixture& f) { return *f.db->count("sync_queue"); }

// Builds a row for direct insertion, so createdAt and retryCount can be set freely. It has no data
// field unless the test adds one.
json queueItem(const std::string& id, const std::string& documentId, common::Millis createdAt,
               int retryCount = 0) {
  return {{"id", id},           {"collectionName", "scenes"}, {"documentId", documentId},
          {"operation", "update"}, {"retryCount", retryCount}, {"createdAt", createdAt}};
}

TEST(SyncQueueBuffer, WritesAfter100MsOrAt50Items) {
  StoreFixture f;
  int triggered = 0;
  f.queue->setTrigger([&] { ++triggered; });
  json scene = sceneRecord("scene-1", "s", 0);
  // Three changes to the same record stay three items: neither the buffer nor a small flush merges
  // them.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.queue->enqueue("scenes", "scene-1", "update", &scene).ok());
  f.clock.advance(99);
  EXPECT_EQ(stored(f), 0u);
  EXPECT_EQ(triggered, 0);
  f.clock.advance(1);
  EXPECT_EQ(stored(f), 3u);
  EXPECT_EQ(triggered, 1);

  auto item = f.queue->items()->front();
  // An id is the collection, the document, the enqueue time and five characters from 0-9 and a-z.
  // The item was enqueued 100 ms before the flush, hence now minus 100.
  const std::string prefix = "scenes-scene-1-" + std::to_string(f.clock.now() - 100) + "-";
  const std::string id = item["id"].get<std::string>();
  ASSERT_EQ(id.size(), prefix.size() + 5) << id;
  EXPECT_EQ(id.substr(0, prefix.size()), prefix);
  EXPECT_TRUE(std::all_of(id.begin() + prefix.size(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
  })) << id;
  EXPECT_EQ(item["retryCount"], 0);
  EXPECT_EQ(item["createdAt"], f.clock.now() - 100);
  EXPECT_EQ(item["data"], scene);

  // 49 items stay in the buffer, so the table still holds 3. The next one makes 50 and is written
  // without the clock moving: 3 + 50 = 53. No timer may be left over, and the batch fires the
  // trigger once.
  for (int i = 0; i < 49; ++i) ASSERT_TRUE(f.queue->enqueue("scenes", "scene-2", "update", &scene).ok());
  EXPECT_EQ(stored(f), 3u);
  ASSERT_TRUE(f.queue->enqueue("scenes", "scene-2", "delete", nullptr).ok());
  EXPECT_EQ(stored(f), 53u) << "the fiftieth item must flush at once";
  EXPECT_FALSE(f.queue->flushScheduled());
  EXPECT_EQ(triggered, 2);
  // An operation name the queue doesn't accept is refused with an error result.
  EXPECT_FALSE(f.queue->enqueue("scenes", "scene-2", "upsert", nullptr).ok());
}

TEST(SyncQueueBuffer, TriggerWaitsWhileOffline) {
  StoreFixture f;
  int triggered = 0;
  std::string state = "offline";
  f.queue->setTrigger([&] { ++triggered; });
  // The lambda reads state by reference, so assigning to state later changes what the queue sees.
  f.queue->setConnectionStateProvider([&] { return state; });
  ASSERT_TRUE(f.queue->enqueue("scenes", "a", "delete", nullptr).ok());
  f.clock.advance(100);
  // Being offline holds back only the trigger; the item is still written to the table.
  EXPECT_EQ(stored(f), 1u);
  EXPECT_EQ(triggered, 0);
  state = "degraded";
  ASSERT_TRUE(f.queue->enqueue("scenes", "b", "delete", nullptr).ok());
  f.clock.advance(100);
  // Degraded still counts as able to sync. The total is 1, so the flush made while offline isn't
  // caught up with a trigger of its own.
  EXPECT_EQ(triggered, 1);
  ASSERT_TRUE(f.queue->flush().ok());
  EXPECT_EQ(triggered, 1) << "an empty flush fired the trigger";
}

TEST(SyncQueueEnqueue, AnonymousPreferencesAreNeverQueued) {
  StoreFixture f;
  // The queue recognises the anonymous user by comparing with this stored id.
  ASSERT_TRUE(f.keyValues.set(kAnonymousUserIdKey, "user-0a1b2c3d-4e5").ok());
  common::LogCapture log;
  saveOk(*f.records, "user_preferences", {{"id", "prefs-user-0a1b2c3d-4e5"},
                                          {"userId", "user-0a1b2c3d-4e5"}});
  EXPECT_TRUE(log.contains(
      "[Sync] Skipping sync for anonymous user preferences: prefs-user-0a1b2c3d-4e5"));
  // Deleting the anonymous preferences must not leave an item either; the count of 2 below covers
  // both the save and the delete.
  ASSERT_TRUE(f.records->deleteRecord("user_preferences", "prefs-user-0a1b2c3d-4e5").ok());
  // These two show how narrow the exception is: another user's preferences are queued, and so is a
  // project owned by the anonymous user.
  saveOk(*f.records, "user_preferences", {{"id", "prefs-u9"}, {"userId", "u9"}});
  saveOk(*f.records, "projects", {{"id", "project-1"}, {"name", "N"}, {"isPrivate", false},
                                  {"userId", "user-0a1b2c3d-4e5"}});
  auto items = f.queueItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["documentId"], "prefs-u9");
  EXPECT_EQ(items[1]["documentId"], "project-1");
}

TEST(SyncQueueFlush, FallsBackToOneByOneWhenTheBulkWriteFails) {
  StoreFixture f;
  int commits = 0;
  int inserts = 0;
  // Fails the first commit and the fifth insert, and lets the rest through by returning nullopt.
  // The bulk write uses inserts 1 to 3 and loses its commit; the retry then inserts a as 4, b as 5
  // and c as 6, so only b fails.
  f.db->setFaultInjector([&](std::string_view op, std::string_view) -> std::optional<common::Error> {
    if (op == "commit" && ++commits == 1) return common::Error{"disk full", kStorageError};
    if (op == "insert" && ++inserts == 5) return common::Error{"disk full", kStorageError};
    return std::nullopt;
  });
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(f.queue->enqueue("scenes", id, "delete", nullptr).ok());
  common::LogCapture log;
  // The flush still reports success although one item could not be written; that loss shows only
  // in the log.
  ASSERT_TRUE(f.queue->flush().ok());
  EXPECT_TRUE(log.contains("[Sync] Error bulk inserting sync items: disk full"));
  // Inserts 1-3 belong to the failed bulk write; the fifth is item "b" on its own.
  EXPECT_EQ(log.count("[Sync] Failed to insert sync item scenes-b-"), 1u);
  auto items = f.queue->items();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0]["documentId"], "a");
  EXPECT_EQ((*items)[1]["documentId"], "c");
}

TEST(SyncQueueCompaction, KeepsTheNewestItemPerRecord) {
  StoreFixture f;
  std::vector<json> items;
  // 30 rounds over 20 records give 600 items. Each round has its own createdAt, 1000 to 1029, and
  // stores its number as documentOrder, so the survivor of each record must carry 29.
  for (int round = 0; round < 30; ++round) {
    for (int record = 0; record < 20; ++record) {
      json item = queueItem("q-" + std::to_string(round) + "-" + std::to_string(record),
                            "scene-" + std::to_string(record), 1000 + round);
      item["data"] = sceneRecord("scene-" + std::to_string(record), "s", round);
      items.push_back(item);
    }
  }
  std::reverse(items.begin(), items.end());  // written in any order: createdAt decides
  ASSERT_TRUE(f.db->bulkInsert("sync_queue", items)->errors.empty());
  common::LogCapture log;
  EXPECT_EQ(*f.queue->compact(), 580u);
  EXPECT_TRUE(log.contains("[Sync] Queue compaction: removed 580 redundant items (600 → 20)"));
  auto kept = f.queue->items();
  ASSERT_EQ(kept->size(), 20u);
  for (const auto& item : *kept) EXPECT_EQ(item["data"]["documentOrder"], 29) << item["id"];
  log.clear();
  // With one item per record left there is nothing to remove, and such a run writes no log line.
  EXPECT_EQ(*f.queue->compact(), 0u);
  EXPECT_TRUE(log.lines().empty());
}

TEST(SyncQueueCompaction, RunsWhenAFlushLeavesMoreThan500Items) {
  StoreFixture f;
  std::vector<json> items;
  // 480 items spread over 20 records, inserted directly so that no flush runs yet. The 21 enqueued
  // below stay under the buffer limit of 50 and bring the table to 501, the first size above the
  // threshold. Compaction then leaves 20.
  for (int i = 0; i < 480; ++i) {
    items.push_back(queueItem("q-" + std::to_string(i), "scene-" + std::to_string(i % 20), i));
  }
  ASSERT_TRUE(f.db->bulkInsert("sync_queue", items)->errors.empty());
  common::LogCapture log;
  for (int i = 0; i < 21; ++i) ASSERT_TRUE(f.queue->enqueue("scenes", "scene-3", "delete", nullptr).ok());
  ASSERT_TRUE(f.queue->flush().ok());
  EXPECT_TRUE(log.contains("[Sync] Queue size 501 exceeds threshold (500), triggering compaction"));
  EXPECT_EQ(stored(f), 20u);

  // Above the threshold with one item per record, a flush of new records removes nothing ...
  std::vector<json> distinct;
  // 490 new records join the 20 left over, making 510 rows without a duplicate. Five more through
  // the queue make 515.
  for (int i = 0; i < 490; ++i) distinct.push_back(queueItem("d-" + std::to_string(i), "other-" + std::to_string(i), i));
  ASSERT_TRUE(f.db->bulkInsert("sync_queue", distinct)->errors.empty());
  ASSERT_EQ(*f.queue->compact(), 0u);
  log.clear();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(f.queue->enqueue("scenes", "new-" + std::to_string(i), "delete", nullptr).ok());
  ASSERT_TRUE(f.queue->flush().ok());
  EXPECT_TRUE(log.contains("[Sync] Queue size 515 exceeds threshold (500), triggering compaction"));
  // Crossing the threshold is logged on its own, but the removal line must be absent because no
  // record has two items.
  EXPECT_FALSE(log.contains("Queue compaction: removed"));
  EXPECT_EQ(stored(f), 515u);
  // ... and one that gives a record a second item compacts again.
  ASSERT_TRUE(f.queue->enqueue("scenes", "other-7", "delete", nullptr).ok());
  ASSERT_TRUE(f.queue->flush().ok());
  EXPECT_TRUE(log.contains("[Sync] Queue size 516 exceeds threshold (500), triggering compaction"));
  // The second item for other-7 made 516 rows, and compaction takes one of the pair away.
  EXPECT_EQ(stored(f), 515u);
}

TEST(SyncQueueCompaction, AKeptSingleFieldChangeKeepsTheRestOfTheRecord) {
  StoreFixture f;
  saveOk(*f.records, "notes",
         {{"id", "note-1"}, {"scriptId", "s"}, {"content", "c"}, {"color", "red"},
          {"inlineMarkId", "comment-1"}, {"createdBy", "u"}, {"createdByName", "U"},
          {"createdAt", 1}, {"updatedAt", 1}});
  // Moving the clock between changes gives the items of one record different times, so which one
  // is newest is unambiguous.
  f.clock.advance(5);
  ASSERT_TRUE(f.records->updateNoteColor("note-1", "blue").ok());
  f.clock.advance(5);
  ASSERT_TRUE(f.records->updateNoteContent("note-1", "Tighten").ok());
  json scene = sceneRecord("scene-1", "s", 0);
  scene["color"] = "red";
  saveOk(*f.records, "scenes", scene);
  f.clock.advance(5);
  ASSERT_TRUE(f.records->updateSceneColor("scene-1", "").ok());
  // Three items for the note (save, colour, content) and two for the scene (save, colour removal).
  // Compaction keeps one of each and so removes 3.
  ASSERT_EQ(f.queueItems().size(), 5u);

  EXPECT_EQ(*f.queue->compact(), 3u);
  auto items = f.queue->items();
  ASSERT_EQ(items->size(), 2u);
  json note = (*items)[0]["data"];
  // The newest item came from a content change alone, yet it must also carry the blue from the
  // change before it and the inlineMarkId from the first save. Dropping the older items would
  // otherwise lose those fields.
  EXPECT_EQ(note["content"], "Tighten");
  EXPECT_EQ(note["color"], "blue");
  EXPECT_EQ(note["inlineMarkId"], "comment-1");
  // The content change happened 5 ms before the last clock step, and the merged item keeps that
  // time.
  EXPECT_EQ(note["updatedAt"], f.clock.now() - 5);
  EXPECT_EQ((*items)[0]["operation"], "update");
  // An empty colour removes the field. Filling in from the older item must not bring its red back.
  EXPECT_FALSE((*items)[1]["data"].contains("color")) << "a removed colour came back";
}

TEST(SyncQueueOrphans, PendingRecordsWithoutItemsAreQueuedAgain) {
  StoreFixture f;
  ASSERT_TRUE(f.keyValues.set(kAnonymousUserIdKey, "user-anon").ok());
  saveOk(*f.records, "scenes", sceneRecord("scene-1", "s", 0));
  saveOk(*f.records, "scenes", sceneRecord("scene-2", "s", 1));
  saveOk(*f.records, "projects", {{"id", "project-1"}, {"name", "N"}, {"isPrivate", true},
                                  {"userId", "u"}});
  // Pending but anonymous, so it never gets an item. It must not be taken for an orphan later.
  saveOk(*f.records, "user_preferences", {{"id", "prefs-user-anon"}, {"userId", "user-anon"}});
  // Inserted past the record service and already marked synced, so it has no queue item and needs
  // none.
  json synced = sceneRecord("scene-3", "s", 2);
  synced.update({{"syncStatus", "synced"}, {"localModifiedAt", 1}});
  ASSERT_TRUE(f.db->insert("scenes", synced).ok());
  auto items = f.queueItems();
  // Scene-1, scene-2 and the project, in the order they were saved; indices 0 and 2 below rely on
  // this.
  ASSERT_EQ(items.size(), 3u);
  // The items of scene-1 and the project are lost, as if the program closed within the buffer.
  ASSERT_EQ(*f.queue->removeItems({items[0]["id"], items[2]["id"]}), 2u);

  common::LogCapture log;
  // Only the two records whose items were removed count. Scene-2 still has its item, scene-3 is
  // synced and the preferences are anonymous.
  EXPECT_EQ(*f.queue->requeueOrphans(), 2u);
  EXPECT_TRUE(log.contains("[Sync] Re-queuing orphaned pending document: projects/project-1"));
  EXPECT_TRUE(log.contains("[Sync] Re-queuing orphaned pending document: scenes/scene-1"));
  EXPECT_TRUE(log.contains("[Sync] Re-queued 2 orphaned pending documents"));
  auto after = f.queueItems();
  ASSERT_EQ(after.size(), 3u);
  // Index 0 is the surviving scene-2 item; the project is queued again ahead of scene-1.
  EXPECT_EQ(after[1]["collectionName"], "projects");
  EXPECT_EQ(after[1]["operation"], "update");
  // The new item carries the whole stored record. The first star opens the result, the second the
  // record found.
  EXPECT_EQ(after[1]["data"], **f.db->findById("projects", "project-1"));
  // A second run finds an item for each pending record that needs one, so repeating it adds no
  // duplicates.
  EXPECT_EQ(*f.queue->requeueOrphans(), 0u);
}

TEST(SyncQueueStatus, CountsPendingAndFailedAndListsRecentItems) {
  StoreFixture f;
  json failedWithError = queueItem("q-3", "c", 30, 5);
  failedWithError["error"] = "HTTP 500";
  failedWithError["lastAttempt"] = 31;
  // Retry counts 0, 4, 5 and 6 straddle the limit: 4 is still pending and 5 is failed.
  ASSERT_TRUE(f.db->bulkInsert("sync_queue", {queueItem("q-1", "a", 10), queueItem("q-2", "b", 20, 4),
                                              failedWithError, queueItem("q-4", "d", 40, 6)})
                  ->errors.empty());
  ASSERT_TRUE(f.queue->enqueue("scenes", "e", "delete", nullptr).ok());
  auto status = f.queue->status();
  ASSERT_TRUE(status.ok());
  // q-1, q-2 and e. The clock hasn't moved since e was enqueued, so status has to count an item
  // that no timer has flushed.
  EXPECT_EQ(status->pending, 3u);
  EXPECT_EQ(status->failed, 2u);
  ASSERT_EQ(status->failedItems.size(), 2u);
  EXPECT_EQ(status->failedItems[0].id, "q-3");
  EXPECT_EQ(status->failedItems[0].error, "HTTP 500");
  // q-4 has no error field, so a fallback text is reported.
  EXPECT_EQ(status->failedItems[1].error, "Unknown error");
  EXPECT_EQ(status->failedItems[1].retryCount, 6);

  f.clock.advance(100);
  auto recent = f.queue->recentItems(3);
  ASSERT_TRUE(recent.ok());
  ASSERT_EQ(recent->size(), 3u);
  // Newest first, the reverse of items(): e, then q-4 at 40 and q-3 at 30.
  EXPECT_EQ((*recent)[0].documentId, "e");
  EXPECT_EQ((*recent)[0].tableName, "scenes");
  EXPECT_EQ((*recent)[1].id, "q-4");
  EXPECT_EQ((*recent)[2].id, "q-3");
  EXPECT_EQ((*recent)[2].error, "HTTP 500");
  EXPECT_EQ((*recent)[2].lastAttempt, 31);
  EXPECT_EQ(f.queue->recentItems()->size(), 5u);
  // A limit of 0 means no items, not an unlimited list.
  EXPECT_TRUE(f.queue->recentItems(0)->empty());
}

}  // namespace
}  // namespace penlore::store
