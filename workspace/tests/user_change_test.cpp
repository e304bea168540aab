// The user-change procedure on the manual clock (first user, same user, sign-in, account switch,
// sign-out, linking once), and transferLocalDataToAccount on a real database.

#include "workspace/user_change.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>

#include "account/auth_service.h"
#include "account/user_store.h"
#include "common/key_value_store.h"
#include "common/log.h"
#include "store/database.h"
#include "store/sync_queue.h"
#include "sync/connection_health.h"
#include "workspace/app.h"

namespace penlore::workspace {
namespace {

using Json = nlohmann::json;

// Only kAnon passes the fixture's isAnonymous hook, so kAda and kBo both count as signed-in
// accounts.
constexpr const char* kAnon = "user-0a0a0a0a-0a0";
constexpr const char* kAda = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kBo = "bbbbbbbb-0000-4000-8000-000000000002";

// Records what the procedure asked for; the sync answers when the test says so.
class UserChangeTest : public ::testing::Test {
 protected:
  // The hooks capture the fixture and append to calls, so one list shows the order across all of
  // them. The procedure is built here in the body, when the members it is handed already exist.
  UserChangeTest() {
    UserChangeHooks hooks;
    hooks.isAnonymous = [](const std::string& id) { return id == kAnon; };
    hooks.backendConfigured = [this] { return configured; };
    // Keeps the completion instead of calling it. A change that needs a sync stays suspended until
    // answerSync() runs or the procedure's own time limit ends the wait.
    hooks.fullSync = [this](const std::string& id, common::Completion<void> done) {
      calls.push_back("sync " + id);
      pendingSync = std::move(done);
    };
    hooks.transfer = [this](const std::string& from, const std::string& to) {
      calls.push_back("transfer " + from + " " + to);
      // Thrown after the call was recorded, so the list still shows the attempt. The text
      // reappears in the logged error.
      if (transferThrows) throw std::runtime_error("disk full");
      // The 2 is the project count that the sign-in test expects in the "Transferred 2 projects"
      // log line.
      return TransferResult{true, 2, 1, {}};
    };
    // Makes a loader that records its label with the user id and finishes at once. No load is ever
    // left open, so calls holds the loads in the order in which the procedure starts them.
    auto load = [this](const char* what) {
      return [this, what](const std::string& id, UserChangeHooks::Done done) {
        calls.push_back(std::string(what) + " " + id);
        done();
      };
    };
    hooks.loadProjects = load("projects");
    hooks.loadPreferences = load("preferences");
    hooks.loadTrash = load("trash");
    hooks.firstTimeCheck = load("first-time");
    hooks.keepLayoutFor = [this](const std::string& id) { calls.push_back("keep-layout " + id); };
    hooks.errorToast = [this](const std::string& key, const std::string& text) {
      toasts.push_back(key + ": " + text);
    };
    hooks.afterLoads = [this](const std::string& id) { calls.push_back("restore " + id); };
    procedure = std::make_unique<UserChangeProcedure>(clock, health, std::move(hooks));
  }

  // Runs a change and reports whether it finished (a change still waiting for its sync
  // finishes later: the flag lives in the fixture, not on this frame).
  bool change(const std::string& id) {
    auto finished = std::make_shared<bool>(false);
    procedure->userChanged(id, [finished] { *finished = true; });
    // Runs what is due without moving the time forward, so a pending sync is not timed out here
    // and the result is false.
    clock.runPending();
    return *finished;
  }
  void answerSync(common::Status status = common::Status::success()) {
    // A fatal assertion in a helper leaves only the helper; the calling test carries on with its
    // next line.
    ASSERT_TRUE(pendingSync);
    auto done = std::move(pendingSync);
    // Emptied before the call, because running done may lead to another sync request. Clearing the
    // member afterwards would throw that new completion away.
    pendingSync = nullptr;
    done(status);
    clock.runPending();
  }
  bool called(const std::string& what) const {
    return std::find(calls.begin(), calls.end(), what) != calls.end();
  }

  common::ManualScheduler clock;
  // Declared ahead of health, whose probe callback increments it. Members are initialized in
  // declaration order, so the counter is ready even if a probe runs during construction.
  int probes = 0;
  sync::ConnectionHealth health{clock, true, [this](common::Completion<void> done) {
                                  // Each probe succeeds at once, so the tests look only at whether
                                  // the count has grown.
                                  ++probes;
                                  done(common::Status::success());
                                }};
  bool configured = true;
  bool transferThrows = false;
  common::Completion<void> pendingSync;
  std::vector<std::string> calls;
  std::vector<std::string> toasts;
  // Declared last and so destroyed first, while the clock and the connection health it was given
  // still exist.
  std::unique_ptr<UserChangeProcedure> procedure;
};

// An anonymous first user needs no sync although a backend is configured. The exact list also
// fixes the order: the restore of the last script comes after all loads.
TEST_F(UserChangeTest, FirstAnonymousUserLoadsEverythingWithTheFirstTimeCheck) {
  EXPECT_TRUE(change(kAnon));
  EXPECT_EQ(calls, (std::vector<std::string>{"projects user-0a0a0a0a-0a0", "first-time user-0a0a0a0a-0a0",
                                             "preferences user-0a0a0a0a-0a0", "trash user-0a0a0a0a-0a0",
                                             "restore user-0a0a0a0a-0a0"}));
  EXPECT_EQ(procedure->previousUserId(), kAnon);
  calls.clear();
  EXPECT_TRUE(change(kAnon));  // the same user again: nothing
  EXPECT_TRUE(calls.empty());
}

TEST_F(UserChangeTest, FirstSignedInUserSyncsFirstAndGetsNoSample) {
  common::LogCapture log;
  // The change cannot finish while its sync is open, and the list below shows that no local data
  // has been loaded by then either.
  EXPECT_FALSE(change(kAda));
  EXPECT_EQ(calls, std::vector<std::string>{std::string("sync ") + kAda});
  answerSync();
  EXPECT_TRUE(log.contains("[StatePersistence] Initial cloud sync completed, loading data..."));
  EXPECT_TRUE(called(std::string("projects ") + kAda));
  EXPECT_TRUE(called(std::string("preferences ") + kAda));
  EXPECT_TRUE(called(std::string("trash ") + kAda));
  // The first-time check is left out for an account that has just synced, whereas the anonymous
  // first user above gets it.
  EXPECT_FALSE(called(std::string("first-time ") + kAda));
  EXPECT_TRUE(toasts.empty());
}

TEST_F(UserChangeTest, FirstSignedInUserWithoutBackendIsTreatedLikeALocalUser) {
  // Without a backend there is nothing to wait for, so the change finishes in one go and includes
  // the first-time check.
  configured = false;
  EXPECT_TRUE(change(kAda));
  EXPECT_FALSE(called(std::string("sync ") + kAda));
  EXPECT_TRUE(called(std::string("first-time ") + kAda));
}

TEST_F(UserChangeTest, OfflineStartGivesUpAfterTenSecondsWithOneToast) {
  common::LogCapture log;
  bool finished = false;
  procedure->userChanged(kAda, [&] { finished = true; });
  // 9999 ms followed by 1 ms pins the limit to exactly 10000 ms; a shorter limit fails the first
  // check and a longer one the second.
  clock.advance(9999);
  EXPECT_FALSE(finished);
  // Taken just before the last millisecond, so any growth belongs to the timeout, which asks for a
  // new connection check.
  const int probesBefore = probes;
  clock.advance(1);
  EXPECT_TRUE(finished);
  EXPECT_EQ(toasts, std::vector<std::string>{"toasts.statePersistence.cloudSyncUnavailable: "
                                             "Cloud sync unavailable. Using local data."});
  EXPECT_TRUE(log.contains("[StatePersistence] Initial cloud sync failed: cloud-sync timed out after 10000ms"));
  EXPECT_GT(probes, probesBefore);
  // Giving up on the sync does not give up on the user: the loads still run, on local data.
  EXPECT_TRUE(called(std::string("projects ") + kAda));
  // The late answer of the sync changes nothing.
  answerSync();
  EXPECT_EQ(toasts.size(), 1u);
}

TEST_F(UserChangeTest, SigningInLinksSyncsThenReloadsInOrder) {
  // Makes the anonymous user the previous one, which is what turns the next change into a sign-in
  // rather than a first user.
  change(kAnon);
  calls.clear();
  common::LogCapture log;
  bool finished = false;
  procedure->userChanged(kAda, [&] { finished = true; });
  // All of this is checked before the clock has moved or the sync has answered, so the transfer
  // runs within userChanged() and the linking then stays open for the sync.
  EXPECT_TRUE(procedure->linkingInProgress());
  EXPECT_TRUE(log.contains("[StatePersistence] Anonymous → Authenticated transition detected"));
  EXPECT_TRUE(log.contains(std::string("[StatePersistence] Linking local data to account ") + kAda));
  EXPECT_TRUE(log.contains("[StatePersistence] Transferred 2 projects to account"));
  answerSync();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(procedure->linkingInProgress());
  const std::string a = kAda;
  // The exact list also shows what is absent: no preferences load and no first-time check. The
  // layout on screen is kept for the account instead, after projects and trash have been reloaded.
  EXPECT_EQ(calls, (std::vector<std::string>{"transfer " + std::string(kAnon) + " " + a, "sync " + a,
                                             "projects " + a, "trash " + a, "keep-layout " + a,
                                             "restore " + a}));
  EXPECT_TRUE(log.contains("[StatePersistence] Cloud sync completed successfully"));
}

TEST_F(UserChangeTest, TwoRapidSignInEventsLinkOnce) {
  change(kAnon);
  calls.clear();
  procedure->userChanged(kAda);
  // Arrives while the first linking still waits for its sync. A second transfer would show up as a
  // count of 2 below.
  procedure->userChanged(kAda);
  answerSync();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "transfer " + std::string(kAnon) + " " + kAda), 1);
}

TEST_F(UserChangeTest, LinkingIsNotStartedTwiceAtOnce) {
  change(kAnon);
  procedure->userChanged(kAda);  // linking waits for its sync
  common::LogCapture log;
  procedure->userChanged(kBo);   // an account switch meanwhile: the running linking wins
  // The switch is detected and logged before the running linking turns it down, so the log line
  // appears without a transfer.
  EXPECT_TRUE(log.contains("[StatePersistence] Account switch detected (different user login)"));
  EXPECT_FALSE(called("transfer " + std::string(kAda) + " " + kBo));
  answerSync();
  EXPECT_FALSE(procedure->linkingInProgress());
  procedure->userChanged(kAda);  // a later change links again
  // The source is kBo: the refused switch was still recorded as the previous user. The transfer is
  // already in the list without a sync answer because it comes before the sync.
  EXPECT_TRUE(called("transfer " + std::string(kBo) + " " + kAda));
}

TEST_F(UserChangeTest, SyncFailureWhileLinkingOnlyLogsAndChecks) {
  change(kAnon);
  common::LogCapture log;
  procedure->userChanged(kAda);
  const int probesBefore = probes;
  // Unlike the timeout of a first sign-in, a failed sync during linking shows no toast. It is
  // logged, the connection is checked again and the change goes on to keep the layout.
  answerSync(common::Status::failure("Network error"));
  EXPECT_TRUE(log.contains("[StatePersistence] Cloud sync failed: Network error"));
  EXPECT_TRUE(toasts.empty());
  EXPECT_GT(probes, probesBefore);
  EXPECT_TRUE(called(std::string("keep-layout ") + kAda));
}

TEST_F(UserChangeTest, FailingTransferShowsTheToastAndClearsTheGuard) {
  change(kAnon);
  transferThrows = true;
  common::LogCapture log;
  // True without any answerSync(): the exception ends the linking at once instead of leaving it
  // waiting for a sync.
  EXPECT_TRUE(change(kAda));
  EXPECT_TRUE(log.contains("[StatePersistence] Error during data transfer: disk full"));
  EXPECT_EQ(toasts, std::vector<std::string>{"toasts.statePersistence.errorDuringAccountTransition: "
                                             "Error during account transition"});
  // A guard left set would turn down later linkings, as the test with kBo above shows for a
  // running one.
  EXPECT_FALSE(procedure->linkingInProgress());
}

TEST_F(UserChangeTest, SigningOutKeepsTheLayoutAndReloadsProjects) {
  // Lets the signed-in start finish without a sync, so the test begins from a settled account.
  configured = false;
  change(kAda);
  calls.clear();
  common::LogCapture log;
  EXPECT_TRUE(change(kAnon));
  EXPECT_TRUE(log.contains("[StatePersistence] Authenticated → Anonymous transition detected (logout)"));
  const std::string n = kAnon;
  // Signing out neither syncs nor transfers anything. The layout is kept first, and the
  // preferences are not loaded again.
  EXPECT_EQ(calls, (std::vector<std::string>{"keep-layout " + n, "projects " + n, "trash " + n, "restore " + n}));
}

// Joins a real user store to both of its followers, the app's event stream and the procedure. Only
// two hooks are set, so the change also has to get through with the others empty.
TEST(UserStoreForwarding, StoreChangesReachTheFrontEndAndDriveTheProcedure) {
  // The process id keeps test runs in parallel apart, and the removal below clears what an earlier
  // process with the same id may have left.
  auto dir = std::filesystem::temp_directory_path() / ("penlore-forward-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  App app(std::make_unique<common::ManualScheduler>());
  common::KeyValueStore storage(dir / "kv.json");
  sync::ConnectionHealth health(app.scheduler(), false, {});
  account::AuthService auth(app.scheduler(), storage, nullptr, health);
  account::UserStore users(auth);
  std::vector<Json> events;
  app.subscribe([&](const std::string& event, const Json& data) {
    if (event == "store") events.push_back(data);
  });
  forwardUserStore(app, users);
  std::vector<std::string> loaded;
  UserChangeHooks hooks;
  hooks.isAnonymous = [&auth](const std::string& id) { return auth.isAnonymousUser(id); };
  hooks.loadProjects = [&](const std::string& id, UserChangeHooks::Done done) {
    loaded.push_back(id);
    done();
  };
  UserChangeProcedure procedure(app.scheduler(), health, std::move(hooks));
  // Both followers are attached before initializeUser(), so that the very first user change
  // reaches them.
  procedure.follow(users);

  users.initializeUser();
  // The downcast is valid because the app was constructed with a ManualScheduler above.
  static_cast<common::ManualScheduler&>(app.scheduler()).runPending();
  // Fatal on purpose: back() on an empty vector is undefined. The size check on loaded guards its
  // index in the same way.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["store"], "UserStore");
  EXPECT_EQ(events.back()["changes"]["currentUser"]["name"], "Guest");
  EXPECT_EQ(events.back()["changes"]["isLoadingUser"], false);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], auth.anonymousUserId());
  std::filesystem::remove_all(dir);
}

// --- transferLocalDataToAccount

class TransferTest : public ::testing::Test {
 protected:
  // Each test gets its own directory, named after the process and the test, so tests running side
  // by side do not share a database.
  TransferTest() {
    dir = std::filesystem::temp_directory_path() /
          ("penlore-transfer-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    keyValues = std::make_unique<common::KeyValueStore>(dir / "kv.json");
    (void)keyValues->set(store::kAnonymousUserIdKey, kAnon);
    database = std::move(store::Database::open(dir, clock)).value();
    queue = std::make_unique<store::SyncQueue>(*database, clock, keyValues.get());
  }
  ~TransferTest() override {
    // The queue works on the database, so it goes first. The directory is removed only when both
    // are gone.
    queue.reset();
    database.reset();
    std::filesystem::remove_all(dir);
  }
  // Starts out as synced with a modification time of 1, so a transfer is visible in both fields.
  // The name repeats the id, which a later check on the queued data relies on.
  void project(const std::string& id, const std::string& owner) {
    ASSERT_TRUE(database->insert("projects", {{"id", id}, {"name", id}, {"isPrivate", true}, {"userId", owner},
                                             {"syncStatus", "synced"}, {"localModifiedAt", 1}}));
  }
  void version(const std::string& id, const std::string& owner) {
    ASSERT_TRUE(database->insert("script_versions",
                                 {{"id", id}, {"scriptId", "script-1"}, {"versionNumber", 1}, {"title", "v"},
                                  {"content", ""}, {"createdAt", 1}, {"createdBy", owner}, {"isAutoSave", false},
                                  {"syncStatus", "synced"}, {"localModifiedAt", 1}}));
  }
  // A record that is not there comes back as JSON null, so a comparison on one of its fields fails
  // as an ordinary expectation.
  Json record(const char* collection, const std::string& id) {
    return database->findById(collection, id).value().value_or(Json());
  }
  // Flushes first so that the list reflects what has been queued so far, and sorts so that
  // expectations do not depend on queue order. An unreadable queue yields one message entry, which
  // makes even a check for an empty list fail.
  std::vector<std::string> queuedIds(const char* collection) {
    (void)queue->flush();
    std::vector<std::string> ids;
    auto items = queue->items();
    if (!items.ok()) return {"unreadable queue: " + items.errorMessage()};
    const std::vector<Json> list = std::move(items).value();
    for (const auto& item : list) {
      if (item["collectionName"] == collection) ids.push_back(item["documentId"]);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  common::ManualScheduler clock;
  std::filesystem::path dir;
  std::unique_ptr<common::KeyValueStore> keyValues;
  std::unique_ptr<store::Database> database;
  std::unique_ptr<store::SyncQueue> queue;
};

TEST_F(TransferTest, EveryProjectAndVersionGoesToTheAccount) {
  project("project-anon", kAnon);
  project("project-other", kBo);  // another account's leftovers are taken over too
  project("project-own", kAda);
  version("version-1", kAnon);
  version("version-2", kAda);
  // Moves the clock on so that the stamp written by the transfer can be told from the 1 in the
  // fixtures.
  clock.advance(1000);
  auto result = transferLocalDataToAccount(*database, *queue, kAnon, kAda);
  ASSERT_TRUE(result.success) << result.error;
  // project-anon and project-other count; project-own already belongs to kAda and stays synced. In
  // the same way only version-1 is counted, since kAda created version-2.
  EXPECT_EQ(result.projectsTransferred, 2u);
  EXPECT_EQ(result.versionsTransferred, 1u);
  for (const char* id : {"project-anon", "project-other"}) {
    Json p = record("projects", id);
    EXPECT_EQ(p["userId"], kAda);
    EXPECT_EQ(p["syncStatus"], "pending");
    EXPECT_EQ(p["localModifiedAt"], clock.now());
  }
  EXPECT_EQ(record("projects", "project-own")["syncStatus"], "synced");
  EXPECT_EQ(record("script_versions", "version-1")["createdBy"], kAda);
  EXPECT_EQ(record("script_versions", "version-1")["syncStatus"], "pending");

  // Projects are queued as full updates with the new owner; versions wait for the re-queue.
  EXPECT_EQ(queuedIds("projects"), (std::vector<std::string>{"project-anon", "project-other"}));
  auto items = queue->items();
  ASSERT_TRUE(items.ok());
  const std::vector<Json> list = std::move(items).value();
  for (const auto& item : list) {
    if (item["collectionName"] != "projects") continue;
    EXPECT_EQ(item["operation"], "update");
    EXPECT_EQ(item["data"]["userId"], kAda);
    // The name was not changed by the transfer, so finding it in the queued data shows that the
    // whole record travels, not just the new owner.
    EXPECT_EQ(item["data"]["name"], item["documentId"]);
  }
  EXPECT_TRUE(queuedIds("script_versions").empty());
  // Version-1 is marked pending but has no queue entry, and this call gives it one. Version-2 is
  // still synced and is left out.
  ASSERT_TRUE(queue->requeueOrphans().ok());
  EXPECT_EQ(queuedIds("script_versions"), std::vector<std::string>{"version-1"});
}

TEST_F(TransferTest, PreferencesAreCopiedOnlyWhenTheAccountHasNone) {
  // The anonymous user's record carries layout fields and one editor field, to show which of them
  // are copied.
  ASSERT_TRUE(database->insert("user_preferences",
                               {{"id", std::string("prefs-") + kAnon}, {"userId", kAnon},
                                {"openProjectIds", {"project-anon"}}, {"mainSidebarWidth", 22},
                                {"showSceneSidebar", false}, {"activeScriptId", "script-1"},
                                {"editorFontSize", 20}, {"syncStatus", "synced"}, {"localModifiedAt", 1}}));
  common::LogCapture log;
  ASSERT_TRUE(transferLocalDataToAccount(*database, *queue, kAnon, kAda).success);
  Json prefs = record("user_preferences", std::string("prefs-") + kAda);
  EXPECT_EQ(prefs["userId"], kAda);
  EXPECT_EQ(prefs["openProjectIds"], Json::array({"project-anon"}));
  EXPECT_EQ(prefs["mainSidebarWidth"], 22);
  EXPECT_EQ(prefs["showSceneSidebar"], false);
  EXPECT_EQ(prefs["activeScriptId"], "script-1");
  EXPECT_FALSE(prefs.contains("editorFontSize"));  // only the layout is taken over
  EXPECT_EQ(prefs["syncStatus"], "pending");
  EXPECT_TRUE(log.contains("[DB Service] Created user preferences from existing"));

  // The account's own preferences stay as they are.
  ASSERT_TRUE(database->upsert("user_preferences", [&] {
    Json own = prefs;
    // 40 and "synced" are values that a repeated copy would replace with 22 and "pending", so
    // either one changing would reveal an overwrite.
    own["mainSidebarWidth"] = 40;
    own["syncStatus"] = "synced";
    return own;
  }()));
  ASSERT_TRUE(transferLocalDataToAccount(*database, *queue, kAnon, kAda).success);
  EXPECT_EQ(record("user_preferences", std::string("prefs-") + kAda)["mainSidebarWidth"], 40);
  EXPECT_EQ(record("user_preferences", std::string("prefs-") + kAda)["syncStatus"], "synced");
  EXPECT_TRUE(log.contains("[DB Service] User already has preferences, keeping existing"));
}

TEST_F(TransferTest, AFailedWriteChangesNothingAndReportsTheError) {
  project("project-a", kAnon);
  project("project-b", kAnon);
  int upserts = 0;
  database->setFaultInjector([&](std::string_view operation, std::string_view) -> std::optional<common::Error> {
    // The operation is tested first, so only upserts are counted. The second one fails, which
    // leaves a write already made for the rollback to undo.
    if (operation == "upsert" && ++upserts == 2) return common::Error{"disk I/O error", store::kStorageError};
    return std::nullopt;
  });
  auto result = transferLocalDataToAccount(*database, *queue, kAnon, kAda);
  // Removed before the checks, so that reading the records and the queue runs without the
  // injector.
  database->setFaultInjector({});
  EXPECT_FALSE(result.success);
  // Zero although one upsert had gone through before the fault: a rolled-back transfer reports no
  // partial count.
  EXPECT_EQ(result.projectsTransferred, 0u);
  EXPECT_NE(result.error.find("disk I/O error"), std::string::npos);
  EXPECT_EQ(record("projects", "project-a")["userId"], kAnon);  // rolled back
  EXPECT_TRUE(queuedIds("projects").empty());
}

}  // namespace
}  // namespace penlore::workspace
