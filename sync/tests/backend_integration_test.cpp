// The backend client, bulk push and pull against penlore-devserver over a real PostgreSQL.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "common/http.h"
#include "common/ids.h"
#include "common/key_value_store.h"
#include "sync/backend_client.h"
#include "sync/bulk_sync.h"
#include "sync/connection_health.h"
#include "sync/remote_mapping.h"
#include "sync/testing/dev_backend_suite.h"

namespace penlore::sync {
namespace {

using common::Json;
using common::Result;

// Runs real clients against the suite's shared server. Answers come back through clock_, so a test
// has to pump it, which await() does. The accounts and rows of earlier tests stay on the server
// while the suite runs, so tests keep apart by using fresh accounts and random record ids.
class BackendIntegration : public testing::DevBackendSuite {
 protected:
  void SetUp() override {
    DevBackendSuite::SetUp();
    // The ASSERT in the base SetUp() returns from that function alone, so the failure must be
    // checked here before going on. GoogleTest then skips the test body, which would otherwise use
    // a null server_.
    if (HasFatalFailure()) return;
    dir_ = std::filesystem::temp_directory_path() /
           ("penlore-sync-it-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  // Runs after the test body has returned, when the machines created there as locals, with their
  // clients and stores, are already gone.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // One machine: its own storage file and client.
  struct Machine {
    // Declared before client, which is built on it: members are destroyed in reverse order, so the
    // client goes first. Both sit behind pointers, so their addresses stay the same when a Machine
    // is returned or moved.
    std::unique_ptr<common::KeyValueStore> storage;
    std::unique_ptr<BackendClient> client;
  };
  // The name selects the storage file. Two names in one test give two separate sessions, as on two
  // computers, while using one name twice would share the file.
  Machine machine(const std::string& name) {
    Machine m;
    m.storage = std::make_unique<common::KeyValueStore>(dir_ / (name + ".json"));
    m.client = std::make_unique<BackendClient>(clock_, http_, *m.storage,
                                               BackendConfig{server_->url, server_->key});
    return m;
  }

  // Waits (in real time, bounded) for an answer from the server.
  template <typename T>
  Result<T> await(const std::function<void(common::Completion<T>)>& start) {
    // Stays empty until the completion runs, which may happen inside start() or in a later
    // runPending(); the loop below copes with both.
    std::optional<Result<T>> got;
    start([&](Result<T> r) { got.emplace(std::move(r)); });
    // The deadline uses the real clock because the server works in real time. clock_ is not
    // advanced here, so token refresh timers do not come due while waiting.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!got && std::chrono::steady_clock::now() < deadline) {
      // Answers are queued on clock_ and delivered by this call on the test's own thread; without
      // it the loop would sleep until the deadline. The pause is skipped once the answer is in.
      clock_.runPending();
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A timeout becomes an ordinary error, so callers report it in the same way as a refused
    // request.
    if (!got) return common::Error{"no answer within 30 s"};
    return std::move(*got);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
  // the caller gets an empty session and the test goes on with the failure recorded.
  AuthSession signUp(BackendClient& client, const std::string& email) {
    auto r = await<AuthResponse>([&](auto done) {
      client.signUp(email, "correct horse", std::string("Writer"), "http://127.0.0.1/auth/callback",
                    done);
    });
    EXPECT_TRUE(r.ok()) << r.errorMessage();
    if (!r.ok() || !r->session) return {};
    return *r->session;
  }

  // r.ok() speaks for the push as a whole. Records that were refused appear in the result's
  // conflicts and errors, so a push with refused records still passes the check here and the test
  // has to look at the result.
  SyncResult push(BackendClient& client, std::vector<PushOperation> ops) {
    auto r = await<SyncResult>([&](auto done) { bulkPush(client, std::move(ops), done); });
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : SyncResult{};
  }

  // A failed pull gives an empty object, so looking up a table in it finds no rows and the
  // caller's own checks fail too.
  Json pull(BackendClient& client, const std::string& userId) {
    auto r = await<Json>([&](auto done) { pullChanges(client, userId, std::nullopt, done); });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.errorMessage());
    return r.ok() ? r.value() : Json::object();
  }

  // The eight random characters avoid "User already registered" from accounts that other tests
  // made on the shared server.
  static std::string uniqueEmail(const std::string& who) {
    return who + "-" + common::uuidV4().substr(0, 8) + "@example.com";
  }

  // Must stay above http_, which takes it in its initializer and, being declared later, is
  // destroyed before it.
  common::ManualScheduler clock_;
  common::Http http_{clock_};
  std::filesystem::path dir_;
};

// Text as LZ-String writes it for UTF-16 storage: code units from 32 upwards, no surrogates.
std::string compressedLooking(int seed) {
  std::string out;
  for (int i = 0; i < 400; ++i) {
    // The remainder is at most 32766, so c runs from 32 to 32798 (0x801E), below the surrogates at
    // 0xD800. With seed 1 and i 0 the sum is 7919, giving c = 7951 (0x1F0F). The same seed yields
    // the same text, so a failure can be repeated.
    char32_t c = 32 + static_cast<char32_t>((seed * 7919 + i * 104729) % 32767);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two-byte UTF-8: the upper five bits go into the first byte and the lower six into the
      // second. 0xE9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // Three-byte UTF-8, split into 4, 6 and 6 bits: 0x1F0F becomes E1 BC 8F. No fourth byte is
      // needed, as c stays below 0x10000.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// What a pulled record must equal: the local record without its local-only and null fields,
// marked synced.
Json expectedAfterPull(const Json& record) {
  Json out = Json::object();
  for (auto it = record.begin(); it != record.end(); ++it) {
    const std::string& key = it.key();
    // Drops bookkeeping such as _meta and _rev, and fields holding null such as deletedAt. An
    // empty string or array is not null and stays, so it has to survive the round trip.
    if (key[0] == '_' || key == "syncStatus" || key == "isDeleted" || key == "remoteModifiedAt" ||
        it.value().is_null()) {
      continue;
    }
    out[key] = it.value();
  }
  // Set after the loop, because the record's own "pending" was skipped there and must not come
  // back.
  out["syncStatus"] = "synced";
  return out;
}

TEST_F(BackendIntegration, PushedRecordsComeBackFieldForFieldOnAnotherMachine) {
  Machine first = machine("first");
  AuthSession session = signUp(*first.client, uniqueEmail("ada"));
  const std::string userId = session.user.id;
  // A fixed time in milliseconds; the records add small offsets to it, so their localModifiedAt
  // values can be told apart.
  const common::Millis t = 1766000000000;

  const std::string projectId = common::randomRecordId("project");
  const std::string s1 = common::randomRecordId("script"), s2 = common::randomRecordId("script");
  std::vector<std::pair<std::string, Json>> records;
  records.push_back({"projects",
                     {{"id", projectId}, {"name", "Noir \xe2\x80\x94 draft"}, {"isPrivate", true},
                      {"scriptIds", {s1, s2}}, {"userId", userId}, {"deletedAt", nullptr},
                      {"syncStatus", "pending"}, {"localModifiedAt", t}, {"_meta", {{"lwt", 1}}}}});
  // Varies the title, content and time of the two scripts, so rows mixed up between them would
  // show in the comparison.
  int seed = 1;
  for (const std::string& scriptId : {s1, s2}) {
    std::vector<std::string> sceneIds;
    for (int n = 1; n <= 2; ++n) {
      std::string sceneId = common::scopedRecordId("scene", scriptId, "scene " + std::to_string(n));
      sceneIds.push_back(sceneId);
      // The scenes enter the list before the script they belong to. records[1] is thus the first
      // scene of s1, which the delete at the end relies on.
      records.push_back({"scenes",
                         {{"id", sceneId}, {"number", n}, {"title", "INT. OFFICE - NIGHT"},
                          {"excerpt", "Rain on the glass."}, {"characterIds", Json::array()},
                          {"color", "red"}, {"documentOrder", n - 1}, {"scriptId", scriptId},
                          {"syncStatus", "pending"}, {"localModifiedAt", t + n}}});
    }
    // cursorPosition is a string that happens to contain JSON. It must come back as that same
    // string, not as a parsed object.
    records.push_back({"scripts",
                       {{"id", scriptId}, {"title", "Act " + std::to_string(seed)},
                        {"content", compressedLooking(seed)},
                        {"cursorPosition", R"({"anchorPath":[0,0],"anchorOffset":3,"focusPath":[0,0],"focusOffset":3})"},
                        {"projectId", projectId}, {"sceneIds", sceneIds},
                        {"characterIds", {"char-1a2b3c4d-5e6"}}, {"locationIds", Json::array()},
                        {"propIds", Json::array()}, {"isCompressed", true},
                        {"originalSize", 48213}, {"compressedSize", 1187}, {"isFavorite", false},
                        {"deletedAt", nullptr}, {"syncStatus", "pending"},
                        {"localModifiedAt", t + 10 * seed}, {"_rev", "3-abc"}}});
    ++seed;
  }
  // Here cursorPosition is empty but not null, so the pulled row must still have it as "". The
  // list now holds 8 records: one project, four scenes, two scripts and this version.
  records.push_back({"script_versions",
                     {{"id", "version-" + s1 + "-1-" + std::to_string(t)}, {"scriptId", s1},
                      {"versionNumber", 1}, {"title", "First draft"}, {"content", compressedLooking(9)},
                      {"cursorPosition", ""}, {"createdAt", t}, {"createdBy", userId},
                      {"isAutoSave", false}, {"isCompressed", true}, {"originalSize", 48213},
                      {"compressedSize", 1187}, {"sceneCount", 2}, {"characterCount", 1},
                      {"wordCount", 5120}, {"syncStatus", "pending"}, {"localModifiedAt", t}}});

  // Children listed first: the fixed table order still sends the parents first.
  std::vector<PushOperation> ops;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    ops.push_back(PushOperation::upsert(it->first, "create", it->second));
  }
  SyncResult pushed = push(*first.client, ops);
  EXPECT_TRUE(pushed.success);
  EXPECT_EQ(pushed.synced, records.size());
  // Names the table, the id and the reason for each refused record, which the bare count above
  // would not show.
  for (const auto& e : pushed.errors) ADD_FAILURE() << e.tableName << "/" << e.documentId << ": " << e.error;

  // The same account on a second machine.
  Machine second = machine("second");
  // The second machine has an empty storage file, so it must sign in by itself; whatever it pulls
  // can have come from the server alone.
  auto signedIn = await<AuthResponse>([&](auto done) {
    second.client->signInWithPassword(session.user.email, "correct horse", done);
  });
  ASSERT_TRUE(signedIn.ok()) << signedIn.errorMessage();
  Json changes = pull(*second.client, userId);
  EXPECT_TRUE(parseTimestamp(changes["server_time"]).has_value());

  std::size_t found = 0;
  for (const auto& [table, record] : records) {
    const Json* row = nullptr;
    for (const Json& candidate : changes[table]) {
      // row points into changes, so changes must stay unmodified until the row has been mapped.
      if (candidate["id"] == record["id"]) row = &candidate;
    }
    ASSERT_NE(row, nullptr) << table << "/" << record["id"];
    auto mapped = mapIncomingRow(table, *row);
    ASSERT_TRUE(mapped.ok()) << mapped.errorMessage();
    // Compares the whole object, so a field the server adds or that the mapping leaves in fails
    // just like a missing or altered one.
    EXPECT_EQ(mapped.value(), expectedAfterPull(record)) << table;
    ++found;
  }
  EXPECT_EQ(found, records.size());

  // Deletes go out last and are counted as synced.
  SyncResult deleted = push(*second.client, {PushOperation::remove("scenes", records[1].second["id"]),
                                             PushOperation::remove("scenes", "scene-unknown")});
  EXPECT_TRUE(deleted.success);
  EXPECT_EQ(deleted.synced, 1u);
}

TEST_F(BackendIntegration, OlderCopyIsAConflictAndMissingParentAnFkError) {
  Machine m = machine("m");
  AuthSession session = signUp(*m.client, uniqueEmail("bo"));
  const std::string projectId = common::randomRecordId("project");
  Json project = {{"id", projectId}, {"name", "P"}, {"isPrivate", false},
                  {"userId", session.user.id}, {"localModifiedAt", 1766000005000}};
  // The stored row is what the next push conflicts with, so the test stops here if it was not
  // saved.
  ASSERT_TRUE(push(*m.client, {PushOperation::upsert("projects", "create", project)}).success);

  Json older = project;
  older["name"] = "stale";
  // One second older than the stored copy (1766000004000 against 1766000005000), so the server has
  // to keep its own.
  older["localModifiedAt"] = 1766000004000;
  const std::string orphan = common::randomRecordId("script");
  // Both refusals happen in one push, which shows that each record is judged by itself: the old
  // project ends up among the conflicts, the script without a parent among the errors.
  SyncResult result = push(
      *m.client,
      {PushOperation::upsert("projects", "update", older),
       PushOperation::upsert("scripts", "create",
                             {{"id", orphan}, {"title", "T"}, {"projectId", "project-missing00"},
                              {"localModifiedAt", 1766000005000}})});
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.synced, 0u);
  ASSERT_EQ(result.conflicts.size(), 1u);
  EXPECT_EQ(result.conflicts[0].documentId, projectId);
  // The conflict reports the time of the server's row, not that of the copy just sent.
  EXPECT_EQ(result.conflicts[0].serverModifiedAt, 1766000005000);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].documentId, orphan);
  EXPECT_EQ(result.errors[0].error, "Foreign key constraint violation");
  // The script itself is not at fault: the same push can succeed once its project exists, hence
  // retryable.
  EXPECT_TRUE(result.errors[0].retryable);

  // Reads the data back to show that neither refusal left a trace: the name is still "P" and no
  // script was stored.
  Json changes = pull(*m.client, session.user.id);
  ASSERT_EQ(changes["projects"].size(), 1u);
  EXPECT_EQ(changes["projects"][0]["name"], "P");
  EXPECT_TRUE(changes["scripts"].empty());
}

TEST_F(BackendIntegration, AnotherAccountPullsNoneOfTheRows) {
  Machine a = machine("a");
  AuthSession first = signUp(*a.client, uniqueEmail("cy"));
  const std::string projectId = common::randomRecordId("project");
  ASSERT_TRUE(push(*a.client, {PushOperation::upsert("projects", "create",
                                                     {{"id", projectId}, {"name", "Mine"},
                                                      {"isPrivate", true},
                                                      {"userId", first.user.id},
                                                      {"localModifiedAt", 1766000000000}})})
                  .success);

  Machine b = machine("b");
  AuthSession second = signUp(*b.client, uniqueEmail("di"));
  // The second account asks once with its own id and once with the first account's. Naming a
  // foreign id must not open that account's rows.
  for (const std::string& asking : {second.user.id, first.user.id}) {
    Json changes = pull(*b.client, asking);
    for (std::string_view table : remoteTableOrder()) {
      if (table == "profiles") continue;
      // Checked before the lookup below, because operator[] adds a missing key as null, which also
      // counts as empty and would hide an absent table.
      EXPECT_TRUE(changes.contains(std::string(table))) << table;
      EXPECT_TRUE(changes[std::string(table)].empty()) << table << " asked as " << asking;
    }
  }
  // Deleting the other account's id finds nothing; the row stays.
  SyncResult removed = push(*b.client, {PushOperation::remove("projects", projectId)});
  // The refused delete shows up just as a count of 0. The pull as the owner afterwards proves that
  // the row is still there.
  EXPECT_EQ(removed.synced, 0u);
  EXPECT_EQ(pull(*a.client, first.user.id)["projects"].size(), 1u);
}

TEST_F(BackendIntegration, AccountLifecycleAgainstTheAuthService) {
  Machine m = machine("m");
  std::vector<std::string> events;
  // Registered before the sign-up, whose SIGNED_IN is the first entry of the list compared at the
  // end.
  m.client->onAuthStateChange(
      [&](AuthEvent event, const AuthSession*) { events.push_back(authEventName(event)); });
  const std::string email = uniqueEmail("ed");
  AuthSession session = signUp(*m.client, email);
  EXPECT_EQ(session.user.email, email);
  EXPECT_EQ(session.user.name, "Writer");

  // The address is taken even though the password differs. Neither this failure nor the wrong
  // password below may raise an event or disturb the current session, which getUser() confirms
  // next.
  auto taken = await<AuthResponse>([&](auto done) {
    m.client->signUp(email, "another pw", std::nullopt, "", done);
  });
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.errorMessage(), "User already registered");
  auto wrong = await<AuthResponse>([&](auto done) {
    m.client->signInWithPassword(email, "not the password", done);
  });
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.errorMessage(), "Invalid login credentials");

  auto user = await<std::optional<AuthUser>>([&](auto done) { m.client->getUser(done); });
  ASSERT_TRUE(user.ok() && user.value());
  EXPECT_EQ(user.value()->id, session.user.id);

  UserAttributes rename;
  rename.name = "Edith";
  auto renamed = await<AuthUser>([&](auto done) { m.client->updateUser(rename, done); });
  ASSERT_TRUE(renamed.ok()) << renamed.errorMessage();
  EXPECT_EQ(renamed->name, "Edith");
  auto profile = await<void>([&](auto done) {
    m.client->updateProfile(session.user.id,
                            {{"name", "Edith"}, {"updated_at", "2026-12-20T12:00:00.000Z"}}, done);
  });
  EXPECT_TRUE(profile.ok()) << profile.errorMessage();

  // Copied before the refresh replaces it. It is needed to show that the token changed, and again
  // for the last attempt after sign-out.
  const std::string oldRefresh = m.client->session()->refreshToken;
  auto refreshed = await<AuthSession>([&](auto done) { m.client->refreshSession(done); });
  ASSERT_TRUE(refreshed.ok()) << refreshed.errorMessage();
  EXPECT_NE(refreshed->refreshToken, oldRefresh);

  // The health check is given the client's probe as its way of asking the server, so both run on
  // clock_ and need it pumped.
  ConnectionHealth health(clock_, true, [&](common::Completion<void> done) {
    m.client->probeAuthService(std::move(done));
  });
  std::optional<bool> reachable;
  health.checkNow([&](bool ok) { reachable = ok; });
  // Waits with its own loop because checkNow() reports a plain bool, while await() expects a
  // completion taking a Result.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!reachable && std::chrono::steady_clock::now() < deadline) {
    clock_.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // An optional that is still empty does not equal true, so running into the deadline fails here
  // too.
  EXPECT_EQ(reachable, true);
  EXPECT_EQ(health.state(), ConnectionState::Online);

  // A session handed over in a callback address is checked and adopted by another machine.
  const std::string token = m.client->session()->accessToken;
  Machine other = machine("other");
  std::vector<std::string> otherEvents;
  other.client->onAuthStateChange(
      [&](AuthEvent event, const AuthSession*) { otherEvents.push_back(authEventName(event)); });
  // The event to announce is passed in, so the adopted session shows up as PASSWORD_RECOVERY and
  // not as an ordinary sign-in.
  auto handed = await<AuthSession>([&](auto done) {
    other.client->setSession(token, m.client->session()->refreshToken, AuthEvent::PasswordRecovery,
                             done);
  });
  ASSERT_TRUE(handed.ok()) << handed.errorMessage();
  EXPECT_EQ(handed->user.id, session.user.id);
  // The call passes no expiry, yet the adopted session must have one, since the refresh is timed
  // from it.
  EXPECT_GT(handed->expiresAt, 0);
  EXPECT_EQ(otherEvents, std::vector<std::string>{"PASSWORD_RECOVERY"});

  auto out = await<void>([&](auto done) { m.client->signOut(done); });
  EXPECT_TRUE(out.ok()) << out.errorMessage();
  // Four events for the whole life of the account: sign-up, rename, refresh and sign-out. The
  // profile update and the two refused attempts add none.
  EXPECT_EQ(events, (std::vector<std::string>{"SIGNED_IN", "USER_UPDATED", "TOKEN_REFRESHED",
                                              "SIGNED_OUT"}));
  // The signed-out session is refused by the server too.
  auto adopted = await<AuthSession>([&](auto done) {
    // Uses the copies taken earlier, because the client holds no session to read tokens from after
    // signing out.
    m.client->setSession(token, oldRefresh, AuthEvent::SignedIn, done);
  });
  EXPECT_FALSE(adopted.ok());
}

}  // namespace
}  // namespace penlore::sync
