/*
 * Runs a status feed over a real database, sync queue and cloud services in a temporary directory,
 * with a manual clock deciding when time passes. Rows written straight into the queue table stand
 * for failed items. The feed reads them on its next poll, sends "sync.status" events through the
 * app, and the engine reports the new failure to its own listener. The fixture collects both
 * streams, so the test can count what each clock step produced. The test creates the feed itself,
 * after choosing the current user, because the user decides whether polling runs.
 */
#include "workspace/sync_status_feed.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>

#include "account/user.h"
#include "account/user_store.h"
#include "common/key_value_store.h"
#include "common/log.h"
#include "store/database.h"
#include "store/sync_queue.h"
#include "sync/sync_engine.h"
#include "workspace/app.h"
#include "workspace/cloud_services.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class SyncStatusFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's files; the
    // removal below clears what an earlier process with the same id left.
    dir = fs::temp_directory_path() / ("penlore-status-feed-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    storage = std::make_unique<common::KeyValueStore>(dir / "local-storage.json");
    auto opened = store::Database::open(dir, clock());
    ASSERT_TRUE(opened.ok()) << opened.errorMessage();
    database = std::move(opened).value();
    queue = std::make_unique<store::SyncQueue>(*database, clock(), storage.get());
    CloudServicesOptions options;
    options.backend = sync::BackendConfig{};
    options.watchNetwork = false;
    cloud = std::make_unique<CloudServices>(clock(), *storage, *database, *queue, options);
    cloud->engine().onSyncFailed([this](const sync::SyncFailedEvent& failed) { failures.push_back(failed.item.collectionName); });
    app.subscribe([this](const std::string& event, const json& data) {
      if (event == "sync.status") statuses.push_back(data);
    });
  }
  void TearDown() override {
    // Teardown runs from user to used: the feed was built on the engine and users inside the cloud
    // services, and those on the queue, database and storage. The directory goes once the database
    // is closed.
    feed.reset();
    cloud.reset();
    queue.reset();
    database.reset();
    fs::remove_all(dir);
  }
  // The cast holds because the app member below is built with a ManualScheduler.
  common::ManualScheduler& clock() { return static_cast<common::ManualScheduler&>(app.scheduler()); }
  // Inserts the row directly, already at five retries. The document id is part of the row id, so
  // two different documents give two rows.
  void failItem(const std::string& documentId) {
    ASSERT_TRUE(database
                    ->insert("sync_queue", json{{"id", "scripts-" + documentId + "-1-abcde"},
                                                {"collectionName", "scripts"},
                                                {"documentId", documentId},
                                                {"operation", "update"},
                                                {"retryCount", 5},
                                                {"error", "boom"},
                                                {"createdAt", 1700000000000.0}})
                    .ok());
  }

  App app{std::make_unique<common::ManualScheduler>(1700000000000)};
  common::LogCapture logs;
  fs::path dir;
  std::unique_ptr<common::KeyValueStore> storage;
  std::unique_ptr<store::Database> database;
  std::unique_ptr<store::SyncQueue> queue;
  std::unique_ptr<CloudServices> cloud;
  std::unique_ptr<SyncStatusFeed> feed;
  std::vector<json> statuses;
  std::vector<std::string> failures;
};

TEST_F(SyncStatusFeedTest, SendsChangedFiguresEveryTwoSecondsWhileSignedInAndAnnouncesANewFailureOnce) {
  account::UserStore& users = cloud->users();
  users.setCurrentUser(cloud->auth().guestUser());
  feed = std::make_unique<SyncStatusFeed>(app, cloud->engine(), users);
  clock().advance(6000);
  ASSERT_EQ(statuses.size(), 1u) << "the anonymous user hears \"Offline\" once and nothing is polled";
  EXPECT_EQ(statuses[0]["indicator"], "Offline");
  EXPECT_EQ(statuses[0]["signedIn"], false);
  EXPECT_EQ(statuses[0]["indicatorMessage"], json::parse(R"([{"key":"mainSidebar.syncIndicator.offline"}])"));

  users.setCurrentUser(account::User{"acct-1", "a@example.com", "A", std::nullopt, 0, 0});
  ASSERT_EQ(statuses.size(), 2u) << "read at once on sign-in";
  EXPECT_EQ(statuses[1]["pending"], 0);
  EXPECT_EQ(statuses[1]["failed"], 0);
  EXPECT_EQ(statuses[1]["signedIn"], true);

  failItem("script-aaaaaaaa-aaa");
  // The poll period counts from the sign-in read: at 1999 ms the new row is still unseen, and one
  // millisecond later it is reported.
  clock().advance(1999);
  EXPECT_EQ(statuses.size(), 2u);
  clock().advance(1);
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[2]["failed"], 1);
  EXPECT_EQ(statuses[2]["failedItems"][0]["documentId"], "script-aaaaaaaa-aaa");
  EXPECT_EQ(failures, std::vector<std::string>{"scripts"});

  clock().advance(10000);
  EXPECT_EQ(statuses.size(), 3u) << "unchanged figures are not sent again";
  EXPECT_EQ(failures.size(), 1u) << "a failed item is announced once";

  users.setCurrentUser(cloud->auth().guestUser());
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[3]["indicatorState"], "offline");
  // This second failed row would raise the failed count to 2 if a poll still ran, so an unchanged
  // event count shows that none did.
  failItem("script-bbbbbbbb-bbb");
  clock().advance(10000);
  EXPECT_EQ(statuses.size(), 4u) << "polling stops on sign-out";
}

}  // namespace
}  // namespace penlore::workspace
