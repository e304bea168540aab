// The sync engine on the manual clock, against an in-memory backend that answers the three
// procedures as the hosted one does (row-by-row conflicts on local_modified_at, partial rows).

#include "sync/sync_engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "common/key_value_store.h"
#include "common/log.h"
#include "store/database.h"
#include "store/record_service.h"
#include "sync/connection_health.h"
#include "sync/network_monitor.h"
#include "sync/remote_database.h"

namespace penlore::sync {
namespace {

using common::Json;
using common::Result;

// Stored as the key-value store's anonymous user id by the fixture. The engine treats a lookup
// that answers with this id like a lookup that finds no user, so nothing is sent under it.
constexpr const char* kAnonymous = "user-anon0000000";
// The signed-in account: the default owner of the projects a test saves and the default answer of
// the fixture's user lookup.
constexpr const char* kUser = "5b0a6f0e-1111-4222-8333-944445555666";

// Rows per table; failing ids, held answers and the calls made.
class MemoryBackend final : public RemoteDatabase {
 public:
  // Answers with every stored row whatever `since` says, so a test checks the engine's bookkeeping
  // through `pulls` and not through the rows it gets back.
  void getChangesSince(const std::string& userId, const std::string& since,
                       common::Completion<Json> done) override {
    // Recorded before the failure check, so a failed pull counts too and moves the day in the next
    // server_time on by one.
    pulls.push_back({userId, since});
    if (failPull) return done(common::Error{"Simulated server failure"});
    // A null `extraChanges` becomes an empty object. The stored rows are then appended to it by
    // table, so a test can add tables that `tables` does not hold.
    Json out = extraChanges.is_object() ? extraChanges : Json::object();
    for (auto& [table, rows] : tables) {
      for (auto& [id, row] : rows) out[table].push_back(row);
    }
    // The day is the number of pulls so far: the first answers 2026-01-01, the third 2026-01-03.
    // The fixed leading zero gives a proper date for up to nine pulls per backend.
    out["server_time"] = "2026-01-0" + std::to_string(pulls.size()) + "T00:00:00.000Z";
    done(std::move(out));
  }

  void bulkUpsert(const std::string& table, const Json& rows,
                  common::Completion<Json> done) override {
    // Noted when the call arrives, before any answer, so held, failing and conflicting rows are
    // counted as sent.
    upsertCalls.push_back({table, rows});
    // Captures `table`, `rows` and `done` by value because a held answer runs after this call has
    // returned and the caller's arguments may be gone. `failIds` and `tables` are read when the
    // answer runs, not when the call was made.
    auto answer = [this, table, rows, done]() {
      Json results = Json::array();
      for (const Json& row : rows) {
        const std::string id = row["id"];
        // Checked before the table is touched, so a failing row leaves no trace in `tables`.
        if (failIds.count(id)) {
          results.push_back({{"id", id}, {"status", "error"}, {"error", "Simulated failure"}});
          continue;
        }
        // For a new id this creates a null entry, which the is_object() tests below tell apart
        // from a stored row.
        Json& stored = tables[table][id];
        // Only a strictly newer stored stamp is a conflict. A row sent twice with the same stamp
        // is accepted again, and so is a row without a stamp.
        if (stored.is_object() && row.contains("local_modified_at") &&
            stored.value("local_modified_at", 0LL) > row["local_modified_at"].get<long long>()) {
          results.push_back({{"id", id},
                             {"status", "conflict"},
                             {"server_modified_at", stored["local_modified_at"]}});
          continue;
        }
        if (!stored.is_object()) stored = Json::object();
        // Merges column by column: a column the sent row lacks keeps its stored value.
        stored.update(row);
        results.push_back({{"id", id}, {"status", "updated"}});
      }
      done(Json{{"results", results}, {"summary", Json::object()}});
    };
    // Holding delays the whole effect: until the test runs the held answer, no row is stored and
    // the engine hears nothing.
    if (hold) {
      held.push_back(answer);
    } else {
      answer();
    }
  }

  void bulkDelete(const std::string& table, const std::vector<std::string>& ids,
                  common::Completion<Json> done) override {
    std::size_t deleted = 0;
    // erase() by key gives 1 or 0, so ids that are not stored show up as the gap between `deleted`
    // and `requested`.
    for (const auto& id : ids) deleted += tables[table].erase(id);
    done(Json{{"deleted", deleted}, {"requested", ids.size()}});
  }

  // Sums the rows of all calls, whatever became of them; a row sent again after a failure counts
  // again.
  std::size_t rowsSent() const {
    std::size_t n = 0;
    for (const auto& call : upsertCalls) n += call.second.size();
    return n;
  }

  // Rows by table name, then by id, with the backend's column names (user_id, local_modified_at)
  // and not the local field names.
  std::map<std::string, std::map<std::string, Json>> tables;
  std::set<std::string> failIds;
  bool failPull = false;
  bool hold = false;
  // Answers kept back while `hold` is set. Clearing `hold` does not run them: the test calls them
  // itself, or clears the list to play a backend that never answers.
  std::vector<std::function<void()>> held;
  Json extraChanges;
  std::vector<std::pair<std::string, Json>> upsertCalls;
  std::vector<std::pair<std::string, std::string>> pulls;
};

// Wires a real database, queue and record service to the engine, with only the clock, network,
// backend, probe and user lookup simulated. The engine and the health check hold references to
// other members, so those are declared first and outlive them. Tests switch behaviour through the
// plain fields, which the callbacks read at each call.
struct Fixture {
  // The directory name holds the process id and the test name, so test processes running side by
  // side do not share data. The comma expression empties the directory before the key-value store
  // is given its path in it; this relies on `dir` being declared before `keyValues`.
  Fixture()
      : dir(std::filesystem::temp_directory_path() /
            ("penlore-sync-engine-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        keyValues((std::filesystem::remove_all(dir), dir / "kv.json")) {
    (void)keyValues.set(store::kAnonymousUserIdKey, kAnonymous);
    db = std::move(store::Database::open(dir, clock).value());
    queue = std::make_unique<store::SyncQueue>(*db, clock, &keyValues);
    records = std::make_unique<store::RecordService>(*db, *queue);
    // Answers before returning, so a checkNow() in a test has its result at once, without moving
    // the clock.
    health = std::make_unique<ConnectionHealth>(clock, true, [this](common::Completion<void> done) {
      if (probeFails) return done(common::Error{"network down"});
      done(Result<void>{});
    });
    engine = std::make_unique<SyncEngine>(
        *db, *queue, clock, &remote, true, *health,
        [this](common::Completion<std::optional<std::string>> done) {
          // Dropping `done` leaves the run waiting, so that only the engine's own time limit can
          // end it.
          if (userLookupHangs) return;  // never answers
          done(user);
        },
        &network);
    health->start();
    engine->start();
  }
  ~Fixture() {
    // Users go before what they use: the engine refers to the health check, queue and database,
    // the record service to the queue and database. The directory is removed once the database is
    // closed.
    engine.reset();
    health.reset();
    records.reset();
    queue.reset();
    db.reset();
    std::filesystem::remove_all(dir);
  }

  // Saves through the record service, so the change is queued as the application's would be. It
  // first sits in the queue's buffer, which is why tests advance the clock by 100 ms before they
  // expect a flush.
  Json project(const std::string& id, const std::string& name, const std::string& owner = kUser) {
    Json saved;
    records->saveProject({{"id", id}, {"name", name}, {"isPrivate", true}, {"userId", owner}},
                         [&](Result<Json> r) { saved = r.value(); });
    return saved;
  }
  // Gives null both for a failed lookup and for a missing record, so a check on a field of the
  // result fails instead of throwing.
  Json local(const std::string& collection, const std::string& id) {
    auto found = db->findById(collection, id);
    return found.ok() && *found ? **found : Json();
  }
  std::vector<Json> queueItems() { return queue->items().value(); }
  // Runs one push now and returns its counts.
  PushSummary push() {
    // Stays empty if the run never answers, which is told apart from a run that answers with an
    // error. runPending() runs only what is due now, so a run that must wait for time to pass (a
    // hanging lookup, a held answer, a pause between batches) has to be started with
    // processQueue() directly. A failed run comes back as zero counts.
    std::optional<Result<PushSummary>> got;
    engine->processQueue([&](Result<PushSummary> r) { got = std::move(r); });
    clock.runPending();
    EXPECT_TRUE(got.has_value());
    return got && got->ok() ? got->value() : PushSummary{};
  }

  common::ManualScheduler clock;
  std::filesystem::path dir;
  common::KeyValueStore keyValues;
  std::unique_ptr<store::Database> db;
  std::unique_ptr<store::SyncQueue> queue;
  std::unique_ptr<store::RecordService> records;
  MemoryBackend remote;
  bool probeFails = false;
  bool userLookupHangs = false;
  // Empty stands for nobody signed in.
  std::optional<std::string> user = kUser;
  std::unique_ptr<ConnectionHealth> health;
  ManualNetworkMonitor network;
  std::unique_ptr<SyncEngine> engine;
};

// The debounce in figures: the first flush at 100 ms sets the push for 1100 ms, the second at 700
// ms moves it to 1700 ms.
TEST(SyncEngineTrigger, PushesOneSecondAfterTheLastFlushAndMarksRecordsSynced) {
  Fixture f;
  common::LogCapture log;
  f.project("project-a", "A");
  f.clock.advance(100);  // the buffer flushes and fires the trigger
  EXPECT_TRUE(f.engine->triggerPending());
  f.clock.advance(500);
  f.project("project-b", "B");
  f.clock.advance(100);  // a second flush restarts the debounce
  // Now at 1699 ms, well past the 1100 ms of the first trigger; a call here would mean that the
  // second flush had not restarted the wait.
  f.clock.advance(999);
  EXPECT_TRUE(f.remote.upsertCalls.empty());
  f.clock.advance(1);
  ASSERT_EQ(f.remote.upsertCalls.size(), 1u);
  EXPECT_EQ(f.remote.upsertCalls[0].second.size(), 2u);
  EXPECT_TRUE(f.queueItems().empty());
  EXPECT_EQ(f.local("projects", "project-a")["syncStatus"], "synced");
  // The clock has not moved since the push, so the stamp equals the time at which the answer was
  // handled.
  EXPECT_EQ(f.local("projects", "project-a")["remoteModifiedAt"], f.clock.now());
  EXPECT_TRUE(log.contains("[Sync] Processing 2 items using BULK sync (0 waiting for backoff)"));
  EXPECT_TRUE(log.contains("[Sync] Bulk sync result: 2 synced, 0 failed, 0 conflicts"));
  EXPECT_TRUE(log.contains("[Sync] Bulk sync queue processing complete"));

  // Stopped: flushes no longer start runs.
  f.engine->stop();
  f.project("project-c", "C");
  f.clock.advance(2000);
  EXPECT_EQ(f.remote.upsertCalls.size(), 1u);
  // stop() also has to let go of the network monitor, not just cancel the pending trigger.
  EXPECT_FALSE(f.network.hasListener());
}

TEST(SyncEngineTrigger, OfflineSendsNothingAndTheNetworkComingBackPushesAboutASecondLater) {
  Fixture f;
  common::LogCapture log;
  std::vector<NetworkChange> toasts;
  f.engine->onNetworkChange([&](NetworkChange c) { toasts.push_back(c); });
  // Set along with the network so that a check running during the 3 s below fails as well and does
  // not bring the connection back early.
  f.probeFails = true;
  f.network.setAvailable(false);
  EXPECT_EQ(f.health->state(), ConnectionState::Offline);
  EXPECT_TRUE(log.contains("[Sync] Connection lost - queuing changes"));

  f.project("project-a", "A");
  f.clock.advance(3000);
  EXPECT_FALSE(f.engine->triggerPending()) << "an offline flush must not fire the trigger";
  // An explicit run is refused too, but it still answers its caller, as push() requires.
  f.push();
  EXPECT_TRUE(log.contains("[Sync] Skipping sync - connection is offline"));
  EXPECT_TRUE(f.remote.upsertCalls.empty());
  EXPECT_EQ(f.queueItems().size(), 1u);
  EXPECT_EQ(f.queueItems()[0]["retryCount"], 0) << "nothing is retried while offline";

  f.probeFails = false;
  f.network.setAvailable(true);
  EXPECT_TRUE(log.contains("[Sync] Connection restored - processing sync queue"));
  // No new change is saved here: the one second runs from the restored notification itself and not
  // from a flush.
  f.clock.advance(999);
  EXPECT_TRUE(f.remote.upsertCalls.empty());
  f.clock.advance(1);
  EXPECT_EQ(f.remote.upsertCalls.size(), 1u);
  EXPECT_TRUE(f.queueItems().empty());
  EXPECT_EQ(toasts, (std::vector<NetworkChange>{NetworkChange::Lost, NetworkChange::Restored}));
  EXPECT_STREQ(networkChangeKey(NetworkChange::Lost), "toasts.sync.youreOffline");
  EXPECT_STREQ(networkChangeKey(NetworkChange::Restored), "toasts.sync.connectionRestored");
}

// The backend stops answering while the machine's network stays up (no notification comes):
// only the connection check sees the outage and its end.
TEST(SyncEngineTrigger, TheCheckSeeingTheBackendAgainPushesTheWaitingQueue) {
  Fixture f;
  common::LogCapture log;
  // Before a check notices, pushes fail: the item has failed three times, its next try is
  // 20 s after the last failure.
  f.remote.failIds = {"project-a"};
  f.project("project-a", "A");
  // Failures fall at 1.1 s, 6.1 s and 16.1 s, each push made exactly when the wait of 5 s and then
  // 10 s is over. The third failure sets the next try for 36.1 s.
  f.clock.advance(1100);  // flush, trigger: first failure
  f.clock.advance(5000);
  f.push();
  f.clock.advance(10000);
  f.push();
  ASSERT_EQ(f.queueItems()[0]["retryCount"], 3);

  f.probeFails = true;
  f.health->checkNow();
  ASSERT_EQ(f.health->state(), ConnectionState::Offline);
  f.project("project-b", "B");  // queued while offline: the flush fires no trigger
  f.clock.advance(100);
  EXPECT_FALSE(f.engine->triggerPending());

  f.remote.failIds.clear();
  f.probeFails = false;
  f.clock.advance(4900);  // the reconnection check, 5 s after the failed one
  ASSERT_EQ(f.health->state(), ConnectionState::Online);
  EXPECT_TRUE(log.contains("[Sync] Backend reachable again - pushing the waiting queue"));
  // The push comes at 22.1 s, when project-a still has 14 s of its wait left. The queue can only
  // empty if the recovery's run ignores the back-off.
  f.clock.advance(1000);
  EXPECT_TRUE(f.queueItems().empty()) << "the queue stayed pending after the backend came back";
  EXPECT_EQ(f.local("projects", "project-a")["syncStatus"], "synced");
  EXPECT_EQ(f.local("projects", "project-b")["syncStatus"], "synced");
  EXPECT_EQ(syncIndicatorText(f.engine->status(), true), "Synced");

  // Only the recovery's run skips the back-off: a later failure waits its turn again.
  f.remote.failIds = {"project-a"};
  f.project("project-a", "A2");
  f.clock.advance(1100);
  ASSERT_EQ(f.queueItems()[0]["retryCount"], 1);
  // The first failure was just now, so its 5 s wait has not begun to pass and the push below must
  // send nothing.
  const std::size_t calls = f.remote.upsertCalls.size();
  f.push();
  EXPECT_EQ(f.remote.upsertCalls.size(), calls);
}

// A push over the time limit leaves the connection degraded and every item as it was; the
// check that finds the backend fast again sends them.
TEST(SyncEngineTrigger, TheConnectionOnlineAgainAfterATimedOutPushSendsTheQueue) {
  Fixture f;
  f.remote.hold = true;
  f.project("project-a", "A");
  f.clock.advance(1100);
  // The push began at the end of the previous step, so this uses up its whole time limit.
  f.clock.advance(SYNC_TIMEOUT_MS);
  ASSERT_EQ(f.health->state(), ConnectionState::Degraded);
  ASSERT_EQ(f.queueItems().size(), 1u);
  f.remote.hold = false;
  f.remote.held.clear();  // the late answers never come
  f.health->checkNow();
  ASSERT_EQ(f.health->state(), ConnectionState::Online);
  f.clock.advance(1000);
  EXPECT_TRUE(f.queueItems().empty());

  // A check that finds the connection as it was starts nothing.
  f.engine->stop();
  f.engine->start();
  // Online before and after, so there is no change of state to react to. The restart above makes
  // sure that no earlier trigger is mistaken for one from this check.
  f.health->checkNow();
  EXPECT_FALSE(f.engine->triggerPending());
}

// The delay is 5000 ms doubled for each failure after the first: the fifth gives 5000 × 16 =
// 80000, exactly the cap. The ninth would give 1280000 and stays at 80000.
TEST(SyncEngineBackoff, RetryDelaysDoubleUpToTheCap) {
  const std::vector<std::pair<int, common::Millis>> cases = {
      {1, 5000}, {2, 10000}, {3, 20000}, {4, 40000}, {5, 80000}, {9, 80000}};
  for (auto [failures, delay] : cases) EXPECT_EQ(retryDelay(failures), delay) << failures;
}

TEST(SyncEngineBackoff, AFailingItemIsTriedAgainOnlyByARunAfterItsWait) {
  Fixture f;
  common::LogCapture log;
  f.engine->stop();  // runs only when the test asks
  f.remote.failIds = {"project-a"};
  f.project("project-a", "A");
  f.clock.advance(100);

  f.push();  // first failure
  EXPECT_EQ(f.queueItems()[0]["retryCount"], 1);
  EXPECT_EQ(f.queueItems()[0]["error"], "Simulated failure");
  EXPECT_TRUE(log.contains("[Sync] Error for projects/project-a: Simulated failure"));
  // Each round starts at the moment of the last failure. A push 1 ms before the wait ends sends
  // nothing, and that last millisecond is logged rounded up to 1s. The push after the wait fails
  // again and so sets the next, doubled wait; three rounds bring the count from 1 to 4.
  for (common::Millis wait : {5000, 10000, 20000}) {
    const std::size_t calls = f.remote.upsertCalls.size();
    f.clock.advance(wait - 1);
    log.clear();
    f.push();
    EXPECT_EQ(f.remote.upsertCalls.size(), calls) << "tried before its wait of " << wait;
    EXPECT_TRUE(log.contains("[Sync] 1 items waiting for retry (next in 1s)")) << wait;
    f.clock.advance(30000);  // much later: still only when a run happens
    EXPECT_EQ(f.remote.upsertCalls.size(), calls);
    f.push();
    EXPECT_EQ(f.remote.upsertCalls.size(), calls + 1) << wait;
  }
  EXPECT_EQ(f.queueItems()[0]["retryCount"], 4);
  EXPECT_EQ(f.local("projects", "project-a")["syncStatus"], "pending");
}

TEST(SyncEngineBackoff, FiveFailuresShowAsFailedOnceThenTheNextRunStartsAfresh) {
  Fixture f;
  common::LogCapture log;
  f.engine->stop();
  std::vector<SyncFailedEvent> toasts;
  f.engine->onSyncFailed([&](const SyncFailedEvent& e) { toasts.push_back(e); });
  f.remote.failIds = {"project-a"};
  f.project("project-a", "A");
  f.clock.advance(100);
  // 80 s is the longest wait, so each push finds the item due and the five pushes make five
  // failures.
  for (int i = 0; i < 5; ++i) {
    f.push();
    f.clock.advance(80000);
  }
  SyncStatus status = f.engine->status();
  EXPECT_EQ(status.failed, 1u);
  // An item that has used up its tries is counted as failed only, not as pending as well.
  EXPECT_EQ(status.pending, 0u);
  ASSERT_EQ(status.failedItems.size(), 1u);
  EXPECT_EQ(status.failedItems[0].retryCount, 5);
  ASSERT_EQ(toasts.size(), 1u);
  const common::Json toast = syncFailedToast(toasts[0]);
  EXPECT_EQ(toast["title"], common::Json::parse(R"([{"key":"toasts.sync.syncFailed"},{"text":" projects"}])"));
  EXPECT_EQ(toast["description"], common::Json::parse(R"([{"text":"Simulated failure"}])"));
  EXPECT_EQ(toast["durationMs"], 8000);
  f.engine->status();
  EXPECT_EQ(toasts.size(), 1u) << "the same failed item raises the toast once";
  EXPECT_EQ(syncIndicatorText(status, true), "1 failed");

  // The next run gives it a fresh start at once; it fails again and leaves the failed list.
  log.clear();
  const std::size_t calls = f.remote.upsertCalls.size();
  // The count goes from 5 to 0 and, with this failure, to 1, so the item is back among the pending
  // ones.
  f.push();
  EXPECT_EQ(f.remote.upsertCalls.size(), calls + 1);
  EXPECT_TRUE(log.contains("[Sync] Reset retry count for 1 failed items (retrying now that sync is available)"));
  EXPECT_TRUE(log.contains("[Sync] Reset item: projects/project-a (create) - previous error: \"Simulated failure\", retries: 5"));
  EXPECT_EQ(f.queueItems()[0]["retryCount"], 1);
  EXPECT_EQ(f.engine->status().failed, 0u);

  // Failing five more times raises the toast again; then it succeeds.
  for (int i = 0; i < 4; ++i) {
    // The wait comes before the push here, since the item failed just now. Starting from 1, four
    // more failures make five.
    f.clock.advance(80000);
    f.push();
  }
  // The second toast comes without a call to status() in between, so it does not depend on anyone
  // asking for the figures.
  EXPECT_EQ(toasts.size(), 2u);
  f.remote.failIds.clear();
  // Needs no wait: at five failures the item is reset by the next run and sent at once.
  f.push();
  EXPECT_TRUE(f.queueItems().empty());
  EXPECT_EQ(f.local("projects", "project-a")["syncStatus"], "synced");
}

TEST(SyncEngineSettling, ConflictMarksTheRecordAndRemovesItsItem) {
  Fixture f;
  f.engine->stop();
  // The stored stamp lies 60 s ahead of the local change, so the backend answers with a conflict
  // and keeps its own row.
  f.remote.tables["projects"]["project-a"] = {{"id", "project-a"}, {"name", "Server"},
                                              {"local_modified_at", f.clock.now() + 60000}};
  f.project("project-a", "Local");
  f.clock.advance(100);
  PushSummary pushed = f.push();
  EXPECT_EQ(pushed.conflicts, 1u);
  // With the item gone a conflict is not tried again; only the record's status still shows it.
  EXPECT_TRUE(f.queueItems().empty());
  Json record = f.local("projects", "project-a");
  EXPECT_EQ(record["syncStatus"], "conflict");
  EXPECT_EQ(record["name"], "Local") << "the local record keeps its content";
  EXPECT_EQ(f.remote.tables["projects"]["project-a"]["name"], "Server");
}

TEST(SyncEngineSettling, AnonymousProjectGoesOutUnderTheSignedInUserAndKeepsThatOwner) {
  Fixture f;
  common::LogCapture log;
  f.engine->stop();
  f.project("project-a", "Made while anonymous", kAnonymous);
  f.records->saveUserPreferences({{"id", std::string("prefs-") + kAnonymous}, {"userId", kAnonymous}});
  f.clock.advance(100);
  // Logged before any run: the preferences never reach the queue, so there is nothing to hold back
  // at push time.
  EXPECT_TRUE(log.contains("[Sync] Skipping sync for anonymous user preferences"));
  f.push();
  ASSERT_EQ(f.remote.upsertCalls.size(), 1u);
  EXPECT_EQ(f.remote.upsertCalls[0].first, "projects");
  EXPECT_EQ(f.remote.tables["projects"]["project-a"]["user_id"], kUser);
  // The new owner is written to the local record as well, so the local and the remote copy agree
  // on it.
  EXPECT_EQ(f.local("projects", "project-a")["userId"], kUser);
  // Uses count() because operator[] would create the very table whose absence is checked.
  EXPECT_EQ(f.remote.tables.count("user_preferences"), 0u);
}

TEST(SyncEngineSettling, ChangesOfOneRecordGoOutAsOneRowAndALaterChangeStaysPending) {
  Fixture f;
  f.engine->stop();
  f.project("project-a", "First");
  f.clock.advance(10);
  f.project("project-a", "Second");
  f.clock.advance(100);
  f.remote.hold = true;
  f.engine->processQueue();
  f.clock.runPending();
  ASSERT_EQ(f.remote.upsertCalls.size(), 1u);
  ASSERT_EQ(f.remote.upsertCalls[0].second.size(), 1u) << "two items of one record, one row";
  // The row carries the record's latest content: the change of 0 ms is covered by the one of 10
  // ms.
  EXPECT_EQ(f.remote.upsertCalls[0].second[0]["name"], "Second");

  // Edited while the push is under way: the newer change must not be marked synced.
  f.project("project-a", "Third");
  for (auto& answer : f.remote.held) answer();
  EXPECT_EQ(f.local("projects", "project-a")["syncStatus"], "pending");
  ASSERT_EQ(f.queueItems().size(), 1u);
  EXPECT_EQ(f.queueItems()[0]["data"]["name"], "Third");
  f.remote.hold = false;
  // The clock has stood still since "Third" was saved, so its 100 ms in the buffer are not over; a
  // run has to take in buffered items too.
  f.push();
  EXPECT_EQ(f.local("projects", "project-a")["syncStatus"], "synced");
  EXPECT_EQ(f.remote.tables["projects"]["project-a"]["name"], "Third");
}

TEST(SyncEngineRun, StopsWithoutAUserOrWhenTheLookupTimesOut) {
  Fixture f;
  common::LogCapture log;
  f.engine->stop();
  f.project("project-a", "A");
  f.clock.advance(100);
  f.user.reset();
  f.push();
  EXPECT_TRUE(log.contains("[Sync] No authenticated user, keeping items in queue"));
  // An anonymous id is no account to push to and ends the run just as an empty lookup does.
  f.user = kAnonymous;
  f.push();
  EXPECT_EQ(log.count("[Sync] No authenticated user, keeping items in queue"), 2u);

  f.user = kUser;
  f.userLookupHangs = true;
  std::optional<Result<PushSummary>> got;
  // push() cannot be used: it expects an answer without the clock moving, and this run ends only
  // when the lookup's 5000 ms are over.
  f.engine->processQueue([&](Result<PushSummary> r) { got = std::move(r); });
  EXPECT_TRUE(f.engine->status().syncInProgress);
  f.clock.advance(4999);
  EXPECT_FALSE(got.has_value());
  f.clock.advance(1);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(log.contains("[Sync] getUserId timed out, skipping sync"));
  EXPECT_EQ(f.health->state(), ConnectionState::Degraded);
  // Every way out of a run must release the lock, or no later run could start.
  EXPECT_FALSE(f.engine->locked());
  EXPECT_TRUE(f.remote.upsertCalls.empty());
  EXPECT_EQ(f.queueItems().size(), 1u);
  // A run that never reached the backend must not use up one of the item's tries.
  EXPECT_EQ(f.queueItems()[0]["retryCount"], 0);
}

TEST(SyncEngineRun, APushOverTheTimeLimitDegradesTheConnectionAndKeepsEveryItem) {
  Fixture f;
  common::LogCapture log;
  f.engine->stop();
  f.project("project-a", "A");
  f.clock.advance(100);
  f.remote.hold = true;
  std::optional<Result<PushSummary>> got;
  f.engine->processQueue([&](Result<PushSummary> r) { got = std::move(r); });
  // A second run while the first holds the lock does nothing.
  f.engine->processQueue();
  f.clock.runPending();
  EXPECT_EQ(f.remote.upsertCalls.size(), 1u);
  f.clock.advance(SYNC_TIMEOUT_MS);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->ok());
  EXPECT_EQ(got->errorMessage(), "bulk-sync timed out after 10000ms");
  EXPECT_EQ(f.health->state(), ConnectionState::Degraded);
  EXPECT_FALSE(f.engine->locked());
  // The backend does store the row now, but the engine has given up on this run and must not
  // settle the item by it.
  for (auto& answer : f.remote.held) answer();  // the late answer changes nothing
  ASSERT_EQ(f.queueItems().size(), 1u);
  EXPECT_EQ(f.queueItems()[0]["retryCount"], 0);
  EXPECT_EQ(f.local("projects", "project-a")["syncStatus"], "pending");

  f.remote.hold = false;
  log.clear();
  // Sends a row the backend already holds from the late answer. The stored stamp is not newer than
  // the sent one, so this counts as an update and not as a conflict.
  f.push();
  EXPECT_TRUE(log.contains("[Sync] Proceeding with sync - connection is degraded (slow but available)"));
  EXPECT_TRUE(f.queueItems().empty());
}

// 250 items make batches of 100, 100 and 50, with 500 ms between them.
TEST(SyncEngineThrottle, LargeQueuesGoInBatchesOf100WithPausesAndStopWhenOffline) {
  Fixture f;
  common::LogCapture log;
  f.engine->stop();
  for (int i = 0; i < 250; ++i) f.project("project-" + std::to_string(i), "P");
  f.clock.advance(100);
  f.engine->processQueue();
  f.clock.runPending();
  EXPECT_TRUE(log.contains("[Sync] Large queue detected (250 items) - using throttled sync"));
  EXPECT_TRUE(log.contains("[Sync] Throttled sync: 3 batches of 100 items"));
  EXPECT_TRUE(log.contains("[Sync] Processing batch 1/3 (100 items)"));
  EXPECT_EQ(f.remote.rowsSent(), 100u);
  // The lock is held through the pauses too, so no other run can slip in between two batches.
  EXPECT_TRUE(f.engine->locked());
  f.clock.advance(499);
  EXPECT_EQ(f.remote.rowsSent(), 100u);
  f.clock.advance(1);
  EXPECT_EQ(f.remote.rowsSent(), 200u);
  // Each batch is settled as it is answered, so an interrupted run loses nothing: 250 - 200 = 50
  // items are left.
  EXPECT_EQ(f.queueItems().size(), 50u);

  // Offline before the third batch: the run pauses, the rest stays queued.
  f.probeFails = true;
  f.health->checkNow();
  // The connection is looked at again when the pause ends, before the next batch goes out.
  f.clock.advance(500);
  EXPECT_TRUE(log.contains("[Sync] Went offline during throttled sync, pausing"));
  EXPECT_EQ(f.remote.rowsSent(), 200u);
  EXPECT_FALSE(f.engine->locked());
  EXPECT_EQ(f.queueItems().size(), 50u);

  f.probeFails = false;
  f.clock.advance(60000);  // the reconnection check finds the backend again
  EXPECT_EQ(f.health->state(), ConnectionState::Online);
  // The engine is stopped, so the recovery alone sends nothing. The 50 items left need no pause,
  // which is why push() can see the run through without moving the clock.
  f.push();
  EXPECT_TRUE(f.queueItems().empty());
  EXPECT_EQ(f.remote.tables["projects"].size(), 250u);
}

// One row for each outcome: project-a is updated, project-b kept because of its queued change,
// project-c inserted and script-x refused.
TEST(SyncEnginePull, AppliesServerRowsAndRemembersTheServerTime) {
  Fixture f;
  common::LogCapture log;
  f.engine->stop();
  // A local record the server changes partly, and one with a queued change of its own.
  f.project("project-a", "Local A");
  f.project("project-b", "Local B");
  f.clock.advance(100);
  f.push();
  f.project("project-b", "Queued B");
  f.clock.advance(100);
  // Replaces the whole stored row, dropping is_private among others, so that the pull delivers a
  // partial row.
  f.remote.tables["projects"]["project-a"] = {
      {"id", "project-a"}, {"name", "Server A"}, {"deleted_at", nullptr}, {"server_updated_at", "x"}};
  f.remote.tables["projects"]["project-b"] = {{"id", "project-b"}, {"name", "Server B"}};
  f.remote.tables["projects"]["project-c"] = {{"id", "project-c"}, {"name", "New"},
                                              {"is_private", false}, {"user_id", kUser},
                                              {"local_modified_at", 1234}};
  f.remote.tables["scripts"]["script-x"] = {{"id", "script-x"}, {"title", "T"},
                                            {"project_id", "project-c"}, {"owner_id", kUser}};
  // A table the engine has no collection for is logged and passed over; it is not counted in
  // `errors`.
  f.remote.extraChanges = {{"profiles", Json::array({{{"id", kUser}}})}};

  std::optional<Result<PullSummary>> got;
  f.engine->pull(kUser, [&](Result<PullSummary> r) { got = std::move(r); });
  ASSERT_TRUE(got && got->ok()) << (got ? got->errorMessage() : "no answer");
  EXPECT_EQ(f.remote.pulls.back().second, "1970-01-01T00:00:00Z");
  EXPECT_EQ((*got)->inserted, 1u);
  EXPECT_EQ((*got)->updated, 1u);
  EXPECT_EQ((*got)->errors, 1u) << "the script row carries a column its collection lacks";
  EXPECT_EQ((*got)->keptLocal, 1u);
  EXPECT_TRUE(log.contains("[Sync] Unknown table: profiles"));
  EXPECT_TRUE(log.contains("[Sync] Error applying scripts/script-x:"));
  EXPECT_TRUE(log.contains("[Sync] Applied: 1 inserted, 1 updated, 1 errors"));

  Json a = f.local("projects", "project-a");
  EXPECT_EQ(a["name"], "Server A");
  EXPECT_EQ(a["isPrivate"], true) << "fields the row lacks keep their local value";
  EXPECT_EQ(a["syncStatus"], "synced");
  EXPECT_EQ(f.local("projects", "project-b")["name"], "Queued B");
  Json c = f.local("projects", "project-c");
  EXPECT_EQ(c["userId"], kUser);
  EXPECT_EQ(c["syncStatus"], "synced");
  // The stamp is the local time of the pull, not the row's own local_modified_at of 1234.
  EXPECT_EQ(c["remoteModifiedAt"], f.clock.now());
  EXPECT_TRUE(f.local("scripts", "script-x").is_null());

  f.engine->pull(kUser);
  // The time of the first answer was kept although one of its rows could not be applied; a single
  // bad row does not hold the pull back at the old time.
  EXPECT_EQ(f.remote.pulls.back().second, "2026-01-01T00:00:00.000Z");
  // Another account starts from the beginning.
  f.engine->pull("another-user");
  EXPECT_EQ(f.remote.pulls.back().second, "1970-01-01T00:00:00Z");

  // A failed pull keeps the last time.
  f.remote.failPull = true;
  got.reset();
  f.engine->pull(kUser, [&](Result<PullSummary> r) { got = std::move(r); });
  ASSERT_TRUE(got && !got->ok());
  EXPECT_TRUE(log.contains("[Sync] Error pulling server changes: Failed to pull changes: Simulated server failure"));
  f.remote.failPull = false;
  f.engine->pull("another-user");
  // The third pull was this account's and answered 2026-01-03. The failed fourth one, made for the
  // other account, neither replaced nor cleared that time.
  EXPECT_EQ(f.remote.pulls.back().second, "2026-01-03T00:00:00.000Z");
}

TEST(SyncEngineFullSync, CompactsRequeuesOrphansPushesThenPulls) {
  Fixture f;
  common::LogCapture log;
  f.engine->stop();
  // 600 items for 20 records, and one pending record whose item was lost.
  for (int round = 0; round < 30; ++round) {
    for (int i = 0; i < 20; ++i) f.project("project-" + std::to_string(i), "v" + std::to_string(round));
    f.clock.advance(1);
  }
  Json orphan = {{"id", "project-orphan"}, {"name", "O"}, {"isPrivate", false},
                 {"userId", kUser},        {"syncStatus", "pending"}, {"localModifiedAt", 5}};
  // Inserted straight into the database, past the record service, so the record is pending but the
  // queue knows nothing of it.
  ASSERT_TRUE(f.db->insert("projects", orphan).ok());

  std::optional<Result<FullSyncResult>> got;
  // Keeps the push from being answered before the two status checks. It is cleared before the held
  // answers run, so that any call made after them is answered at once.
  f.remote.hold = true;
  f.engine->fullSync(kUser, [&](Result<FullSyncResult> r) { got = std::move(r); });
  EXPECT_TRUE(f.engine->status().fullSyncInProgress);
  EXPECT_TRUE(f.engine->status().syncInProgress);
  f.remote.hold = false;
  for (auto& answer : f.remote.held) answer();
  f.clock.runPending();
  ASSERT_TRUE(got && got->ok()) << (got ? got->errorMessage() : "no answer");
  EXPECT_FALSE(f.engine->status().fullSyncInProgress);
  EXPECT_TRUE(log.contains("[Sync] Re-queuing orphaned pending document: projects/project-orphan"));
  // 20 compacted records and the orphan.
  EXPECT_EQ(f.remote.rowsSent(), 21u) << "one row per record";
  EXPECT_EQ(f.remote.tables["projects"]["project-7"]["name"], "v29");
  EXPECT_EQ((*got)->push.synced, 21u);
  EXPECT_EQ(f.remote.pulls.size(), 1u);
  EXPECT_TRUE(log.contains("[Sync] Full sync completed successfully"));
  EXPECT_TRUE(f.queueItems().empty());
  EXPECT_EQ(toJson(**got)["synced"], 21);

  got.reset();
  f.engine->fullSync("", [&](Result<FullSyncResult> r) { got = std::move(r); });
  ASSERT_TRUE(got && !got->ok());
  EXPECT_TRUE(log.contains("[Sync] Cannot perform full sync - Supabase not configured or no user"));

  f.remote.failPull = true;
  got.reset();
  // The queue is empty, so the push part has nothing to send and the failure comes from the pull
  // alone. It must still clear the in-progress flag.
  f.engine->fullSync(kUser, [&](Result<FullSyncResult> r) { got = std::move(r); });
  f.clock.runPending();
  ASSERT_TRUE(got && !got->ok());
  EXPECT_TRUE(log.contains("[Sync] Full sync failed: Failed to pull changes: Simulated server failure"));
  EXPECT_FALSE(f.engine->status().fullSyncInProgress);
}

// The panel lists what the indicator counts: an item still in the 100 ms buffer too.
TEST(SyncEngineStatus, RecentItemsListTheNewestFirstBufferedOnesIncluded) {
  Fixture f;
  f.engine->stop();
  f.project("project-a", "A");
  // project-a, saved at 0 ms, is flushed here; project-b follows at 105 ms and is not flushed
  // before the checks.
  f.clock.advance(100);
  f.clock.advance(5);
  f.project("project-b", "B");  // still buffered
  ASSERT_EQ(f.engine->status().pending, 2u);
  auto items = f.engine->recentItems();
  ASSERT_TRUE(items.ok()) << items.errorMessage();
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0].documentId, "project-b");
  EXPECT_EQ((*items)[0].tableName, "projects");
  EXPECT_EQ((*items)[0].operation, "create");
  EXPECT_EQ((*items)[1].documentId, "project-a");
  // The limit has to apply after both sources are put in order; a list cut from the flushed items
  // alone would give project-a.
  auto one = f.engine->recentItems(1);
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].documentId, "project-b");
}

TEST(SyncEngineStatus, IndicatorFollowsTheFigures) {
  struct Case {
    bool signedIn;
    std::string state;
    bool inProgress;
    std::size_t failed, pending;
    std::string expected;
  };
  // The cases fix the order of precedence: signed out, offline or unknown wins over everything,
  // then a run in progress, then failed items, then pending ones. The second case has a run, a
  // failure and a pending item and still reads "Offline".
  const std::vector<Case> cases = {
      {false, "online", false, 0, 0, "Offline"},   {true, "offline", true, 1, 1, "Offline"},
      {true, "unknown", false, 0, 0, "Offline"},   {true, "degraded", true, 1, 1, "Syncing..."},
      {true, "online", false, 2, 3, "2 failed"},   {true, "online", false, 0, 3, "3 pending"},
      {true, "online", false, 0, 0, "Synced"}};
  for (const auto& c : cases) {
    SyncStatus s;
    s.connectionState = c.state;
    s.syncInProgress = c.inProgress;
    s.failed = c.failed;
    s.pending = c.pending;
    EXPECT_EQ(syncIndicatorText(s, c.signedIn), c.expected) << c.expected;
  }
  // The interface's message: the state's key, with the count where the text has one.
  SyncStatus pending;
  pending.connectionState = "online";
  pending.pending = 3;
  EXPECT_EQ(syncIndicatorMessage(pending, true),
            Json::parse(R"([{"key":"mainSidebar.syncIndicator.pending","values":{"count":3}}])"));
  // The three pending items are still there, but a run in progress comes first and its text
  // carries no count.
  pending.syncInProgress = true;
  EXPECT_EQ(syncIndicatorMessage(pending, true), Json::parse(R"([{"key":"mainSidebar.syncIndicator.syncing"}])"));
  // Being signed out overrides both the online state and the run in progress.
  EXPECT_EQ(statusForInterface(pending, false)["indicatorState"], "offline");
}

}  // namespace
}  // namespace penlore::sync
