// The sync engine against a real penlore-devserver and PostgreSQL when things go wrong: the
// server stopped in the middle of a push and started again, a server that fails a share of
// requests and answers slowly, and the network dropping during a throttled push. Afterwards
// every local change must be on the server exactly once and nothing local may be lost.

#include "sync/sync_engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "common/http.h"
#include "common/ids.h"
#include "common/key_value_store.h"
#include "common/log.h"
#include "store/database.h"
#include "store/record_service.h"
#include "sync/backend_client.h"
#include "sync/bulk_sync.h"
#include "sync/connection_health.h"
#include "sync/network_monitor.h"
#include "sync/tests/sync_engine_helpers.h"

namespace penlore::sync {
namespace {

using common::Json;
using common::Result;
using testing::RestartableDevServer;
using testing::SwitchableTransport;

class SyncEngineFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("penlore-sync-faults-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    engine_.reset();
    health_.reset();
    client_.reset();
    records_.reset();
    queue_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  // One signed-in machine against the server.
  void connect() {
    keyValues_ = std::make_unique<common::KeyValueStore>(dir_ / "kv.json");
    (void)keyValues_->set(store::kAnonymousUserIdKey, "user-anon0000000");
    client_ = std::make_unique<BackendClient>(clock_, transport_, *keyValues_,
                                              BackendConfig{server_.url, server_.key});
    auto signedUp = await<AuthResponse>([&](auto done) {
      client_->signUp("writer-" + common::uuidV4().substr(0, 8) + "@example.com", "correct horse",
                      std::string("Writer"), "http://127.0.0.1/auth/callback", done);
    });
    ASSERT_TRUE(signedUp.ok()) << signedUp.errorMessage();
    userId_ = signedUp->user.id;
    db_ = std::move(store::Database::open(dir_ / "db", clock_).value());
    queue_ = std::make_unique<store::SyncQueue>(*db_, clock_, keyValues_.get());
    records_ = std::make_unique<store::RecordService>(*db_, *queue_);
    health_ = std::make_unique<ConnectionHealth>(
        clock_, true, [this](common::Completion<void> done) { client_->probeAuthService(done); });
    engine_ = std::make_unique<SyncEngine>(
        *db_, *queue_, clock_, client_.get(), true, *health_,
        [this](common::Completion<std::optional<std::string>> done) {
          if (!client_->session()) return done(std::optional<std::string>());
          done(std::optional<std::string>(client_->session()->user.id));
        },
        &network_);
    checkConnection();
  }

  void checkConnection() {
    bool finished = false;
    health_->checkNow([&](bool) { finished = true; });
    pumpUntil([&] { return finished; });
  }

  // Projects and one script each; `count` records in all.
  void createRecords(int count) {
    for (int i = 0; i < count / 2; ++i) {
      const std::string project = "project-" + std::to_string(i);
      records_->saveProject(
          {{"id", project}, {"name", "Project " + std::to_string(i)}, {"isPrivate", true},
           {"userId", userId_}});
      records_->saveScript({{"id", "script-" + std::to_string(i)},
                            {"title", "Script " + std::to_string(i)},
                            {"projectId", project},
                            {"content", std::string(200, 'x')}});
    }
    ASSERT_TRUE(queue_->flush().ok());
  }

  // Runs posted work and completions (real time, bounded); timers due within `advanceMs` of
  // the manual clock are run too, so throttle pauses and debounces pass without waiting.
  bool pumpUntil(const std::function<bool()>& done, common::Millis advanceMs = 0,
                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      clock_.runPending();
      if (done()) return true;
      const common::Millis next = clock_.nextDue();
      if (advanceMs > 0 && next >= 0 && next - clock_.now() <= advanceMs) {
        clock_.advance(next - clock_.now());
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  template <typename T>
  Result<T> await(const std::function<void(common::Completion<T>)>& start) {
    std::optional<Result<T>> got;
    start([&](Result<T> r) { got.emplace(std::move(r)); });
    if (!pumpUntil([&] { return got.has_value(); }, 1000)) return common::Error{"no answer"};
    return std::move(*got);
  }

  std::size_t queued() { return *db_->count("sync_queue"); }

  // Push runs, with every backoff passed between them, until the queue is empty.
  void drain(int rounds) {
    for (int i = 0; i < rounds && queued() > 0; ++i) {
      auto pushed = await<PushSummary>([&](auto done) { engine_->processQueue(done); });
      (void)pushed;
      clock_.advance(80000);
      checkConnection();
    }
  }

  // What the server holds for the account (pulled again while the server fails requests).
  Json serverRows() {
    for (int attempt = 0; attempt < 30; ++attempt) {
      auto pulled = await<Json>([&](auto done) { pullChanges(*client_, userId_, std::nullopt, done); });
      if (pulled.ok()) return *pulled;
    }
    ADD_FAILURE() << "the server never answered a pull";
    return Json::object();
  }

  // Every local record is on the server once, with the same content, and marked synced.
  void expectEverythingOnTheServerOnce(std::size_t projects, std::size_t scripts) {
    Json rows = serverRows();
    for (auto [table, expected, field] :
         {std::tuple{"projects", projects, "name"}, std::tuple{"scripts", scripts, "title"}}) {
      auto local = db_->find(table).value();
      EXPECT_EQ(local.size(), expected) << table << ": local records lost";
      ASSERT_TRUE(rows[table].is_array()) << table;
      std::map<std::string, Json> byId;
      for (const Json& row : rows[table]) {
        EXPECT_TRUE(byId.emplace(row["id"].get<std::string>(), row).second)
            << table << " row twice: " << row["id"];
      }
      EXPECT_EQ(byId.size(), expected) << table << " on the server";
      for (const Json& record : local) {
        const std::string id = record["id"];
        EXPECT_EQ(record["syncStatus"], "synced") << id;
        ASSERT_TRUE(byId.count(id)) << id << " missing on the server";
        EXPECT_EQ(byId[id][std::string(field)], record[field]) << id;
      }
    }
    EXPECT_EQ(queued(), 0u);
  }

  RestartableDevServer server_;
  std::filesystem::path dir_;
  common::ManualScheduler clock_;
  common::Http http_{clock_};
  SwitchableTransport transport_{clock_, http_};
  ManualNetworkMonitor network_;
  std::unique_ptr<common::KeyValueStore> keyValues_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<store::Database> db_;
  std::unique_ptr<store::SyncQueue> queue_;
  std::unique_ptr<store::RecordService> records_;
  std::unique_ptr<ConnectionHealth> health_;
  std::unique_ptr<SyncEngine> engine_;
  std::string userId_;
};

TEST_F(SyncEngineFaults, ServerStoppedInTheMiddleOfAPushAndStartedAgain) {
  std::string error;
  ASSERT_TRUE(server_.start(error, {{"PENLORE_DEVSERVER_DELAY_MS", "150"}})) << error;
  ASSERT_NO_FATAL_FAILURE(connect());
  createRecords(120);  // above the throttle threshold: two batches
  ASSERT_EQ(queued(), 120u);

  std::optional<Result<PushSummary>> run;
  engine_->processQueue([&](Result<PushSummary> r) { run = std::move(r); });
  ASSERT_TRUE(pumpUntil([&] { return server_.log().find("bulk_upsert") != std::string::npos; }))
      << server_.log();
  server_.stop();  // while the push is under way
  ASSERT_TRUE(pumpUntil([&] { return run.has_value(); }, 1000));
  EXPECT_GT(queued(), 0u) << "a push to a stopped server cannot have settled everything";
  const std::vector<Json> items = queue_->items().value();
  for (const Json& item : items) {
    EXPECT_EQ(item["retryCount"], 1) << item["id"];
  }
  EXPECT_EQ(*db_->count("projects"), 60u);
  EXPECT_EQ(*db_->count("scripts"), 60u);

  ASSERT_TRUE(server_.start(error)) << error;
  checkConnection();
  EXPECT_TRUE(engine_->isOnline());
  drain(6);
  expectEverythingOnTheServerOnce(60, 60);
}

TEST_F(SyncEngineFaults, ServerFailingAShareOfRequestsSlowly) {
  std::string error;
  ASSERT_TRUE(server_.start(error, {{"PENLORE_DEVSERVER_FAIL_RATE", "0.3"},
                                    {"PENLORE_DEVSERVER_SEED", "11"},
                                    {"PENLORE_DEVSERVER_DELAY_MS", "40"}}))
      << error;
  ASSERT_NO_FATAL_FAILURE(connect());
  common::LogCapture log(false);
  createRecords(150);
  // Full syncs until one pull gets through after the queue is empty.
  for (int i = 0; i < 25 && queued() > 0; ++i) {
    auto synced = await<FullSyncResult>([&](auto done) { engine_->fullSync(userId_, done); });
    (void)synced;  // a pull answered with the simulated failure fails the full sync
    clock_.advance(80000);
    checkConnection();
  }
  EXPECT_TRUE(log.contains("Simulated server failure")) << "the fault mode never struck";
  expectEverythingOnTheServerOnce(75, 75);
}

TEST_F(SyncEngineFaults, NetworkLostDuringAThrottledPush) {
  std::string error;
  ASSERT_TRUE(server_.start(error)) << error;
  ASSERT_NO_FATAL_FAILURE(connect());
  engine_->start();
  common::LogCapture log(false);
  createRecords(260);  // 130 projects and 130 scripts: three batches
  std::optional<Result<PushSummary>> run;
  engine_->processQueue([&](Result<PushSummary> r) { run = std::move(r); });
  ASSERT_TRUE(pumpUntil([&] { return queued() <= 160; }));  // the first batch has settled

  transport_.down = true;
  network_.setAvailable(false);
  ASSERT_TRUE(pumpUntil([&] { return health_->state() == ConnectionState::Offline; }));
  ASSERT_TRUE(pumpUntil([&] { return run.has_value(); }, 1000));
  EXPECT_TRUE(log.contains("[Sync] Went offline during throttled sync, pausing"));
  EXPECT_EQ(queued(), 160u);

  transport_.down = false;
  network_.setAvailable(true);
  EXPECT_TRUE(log.contains("[Sync] Connection restored - processing sync queue"));
  ASSERT_TRUE(pumpUntil([&] { return queued() == 0 && !engine_->locked(); }, 1000));
  expectEverythingOnTheServerOnce(130, 130);
}

}  // namespace
}  // namespace penlore::sync
