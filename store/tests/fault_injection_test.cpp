// Write failures injected at every step of a sequence of record operations, once and from then
// on: every record must be whole (as before or as after its operation), a failed operation must
// report failure and queue nothing, and after recovery every pending record reaches the queue.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "common/log.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::sceneRecord;
using testing::StoreFixture;

struct Outcomes {
  bool updated = false;
  bool created = false;
  bool deleted = false;
  bool recoloured = false;
};

Outcomes runSequence(StoreFixture& f) {
  Outcomes o;
  auto save = [&](const json& record, bool& flag) {
    f.records->saveRecord("scenes", record, [&](common::Result<json> r) { flag = r.ok(); });
  };
  save(sceneRecord("scene-1", "s", 1), o.updated);
  save(sceneRecord("scene-2", "s", 2), o.created);
  o.deleted = f.records->deleteRecord("scenes", "scene-3").ok();
  o.recoloured = f.records->updateSceneColor("scene-4", "teal").ok();
  f.clock.advance(100);  // the queue's buffer reaches the database
  return o;
}

void expectWhole(StoreFixture& f, const Outcomes& o) {
  auto scene1 = f.db->findById("scenes", "scene-1");
  ASSERT_TRUE(scene1.ok() && scene1->has_value());
  EXPECT_EQ((**scene1)["documentOrder"], o.updated ? 1 : 0);
  auto scene2 = f.db->findById("scenes", "scene-2");
  ASSERT_TRUE(scene2.ok());
  EXPECT_EQ(scene2->has_value(), o.created);
  if (*scene2) {
    EXPECT_EQ((**scene2)["title"], "INT. ROOM 2");
  }
  EXPECT_EQ(f.db->findById("scenes", "scene-3")->has_value(), !o.deleted);
  auto scene4 = **f.db->findById("scenes", "scene-4");
  EXPECT_EQ(scene4.value("color", ""), o.recoloured ? "teal" : "");
}

// Queue items per document id, straight from the database.
std::multiset<std::string> queuedDocuments(StoreFixture& f) {
  std::multiset<std::string> ids;
  auto items = f.queue->items();
  for (const auto& item : *items) ids.insert(item["documentId"].get<std::string>());
  return ids;
}

void prepare(StoreFixture& f) {
  for (int i : {1, 3, 4}) testing::saveOk(*f.records, "scenes", sceneRecord("scene-" + std::to_string(i), "s", 0));
  f.clock.advance(100);
  ASSERT_EQ(f.queueItems().size(), 3u);
  auto items = f.queue->items();
  std::vector<std::string> ids;
  for (const auto& item : *items) ids.push_back(item["id"]);
  ASSERT_EQ(*f.queue->removeItems(ids), 3u);
}

TEST(FaultInjection, EveryFailedStepLeavesRecordsWholeAndQueuesNothingForIt) {
  common::LogCapture quiet;
  for (bool persistent : {false, true}) {
    bool reachedEnd = false;
    for (int failAt = 1; failAt < 200 && !reachedEnd; ++failAt) {
      SCOPED_TRACE((persistent ? "failing from step " : "failing once at step ") +
                   std::to_string(failAt));
      StoreFixture f;
      prepare(f);
      int step = 0;
      bool fired = false;
      f.db->setFaultInjector([&](std::string_view, std::string_view) -> std::optional<common::Error> {
        ++step;
        if (step == failAt || (persistent && step > failAt)) {
          fired = true;
          return common::Error{"injected I/O error", kStorageError};
        }
        return std::nullopt;
      });
      Outcomes o = runSequence(f);
      f.db->setFaultInjector({});
      reachedEnd = !fired;
      expectWhole(f, o);

      auto queued = queuedDocuments(f);
      if (!persistent) {
        // A single failure loses no queue item: the flush falls back to one-by-one writes.
        EXPECT_EQ(queued.count("scene-1"), o.updated ? 1u : 0u);
        EXPECT_EQ(queued.count("scene-2"), o.created ? 1u : 0u);
        EXPECT_EQ(queued.count("scene-3"), o.deleted ? 1u : 0u);
        EXPECT_EQ(queued.count("scene-4"), o.recoloured ? 1u : 0u);
      }
      // Whatever the queue lost, the orphan pass brings back every pending record.
      ASSERT_TRUE(f.queue->requeueOrphans().ok());
      ASSERT_TRUE(f.queue->flush().ok());
      queued = queuedDocuments(f);
      auto scenes = f.db->find("scenes");
      ASSERT_TRUE(scenes.ok());
      for (const auto& record : *scenes) {
        ASSERT_EQ(record["syncStatus"], "pending");
        EXPECT_GE(queued.count(record["id"].get<std::string>()), 1u) << record["id"];
      }
    }
    EXPECT_TRUE(reachedEnd) << "the sequence never completed without a fault";
  }
}

}  // namespace
}  // namespace penlore::store
