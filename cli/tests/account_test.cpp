// Two machines, one account, end to end: penlore-cli on two throw-away XDG directory pairs
// against penlore-devserver over a real PostgreSQL.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli/tests/cli_helpers.h"
#include "common/ids.h"
#include "common/key_value_store.h"
#include "store/database.h"
#include "store/record_service.h"
#include "store/sync_queue.h"
#include "sync/testing/dev_backend_suite.h"

namespace penlore::cli {
namespace {

using Json = nlohmann::json;
using testing::runCli;

// A machine is only a name, "a" or "b", with its own data and config folders under root_; both use
// the one server of the suite. Tests alternate between running the tool through account() and
// opening the same files directly through open().
class TwoMachines : public sync::testing::DevBackendSuite {
 protected:
  void SetUp() override {
    DevBackendSuite::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    // The process id keeps simultaneous runs apart, and the removal clears what an earlier run
    // with the same id left behind.
    root_ = std::filesystem::temp_directory_path() / ("penlore-two-machines-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // These paths must match the folders the tool uses below its XDG directories, or open() would
  // look at different files.
  std::filesystem::path data(const std::string& machine) const { return root_ / machine / "data" / "com.vantrel.penlore"; }
  std::filesystem::path config(const std::string& machine) const { return root_ / machine / "config" / "com.vantrel.penlore"; }

  // Runs "penlore-cli account ..." as the given machine, with input as its standard input.
  testing::CliResult account(const std::string& machine, std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "account");
    return runCli(args, input,
                  {"XDG_DATA_HOME=" + (root_ / machine / "data").string(),
                   "XDG_CONFIG_HOME=" + (root_ / machine / "config").string(),
                   "PENLORE_BACKEND_URL=" + server_->url, "PENLORE_BACKEND_KEY=" + server_->key});
  }

  // The machine's database while the tool is not running.
  struct Local {
    common::ManualScheduler clock{std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count()};
    // Order matters: later members are built on earlier ones, and destruction runs in reverse, so
    // records and queue go before the database and storage they use.
    std::unique_ptr<common::KeyValueStore> keyValues;
    std::unique_ptr<store::Database> database;
    std::unique_ptr<store::SyncQueue> queue;
    std::unique_ptr<store::RecordService> records;
    void save(const char* collection, const Json& record) {
      // The callback has to run before saveRecord returns; otherwise ok is still false and the
      // check fails.
      bool ok = false;
      records->saveRecord(collection, record, [&](common::Result<Json> r) { ok = r.ok(); });
      EXPECT_TRUE(ok) << collection;
    }
    Json get(const char* collection, const std::string& id) {
      // A missing record comes back as JSON null. Indexing that yields null again, so a comparison
      // fails with a message instead of crashing.
      return database->findById(collection, id).value().value_or(Json());
    }
    ~Local() {
      // The destructor body runs before any member is destroyed, so the queue is flushed while its
      // database is still open. The check covers an open() that stopped before making the queue.
      if (queue) (void)queue->flush();
    }
  };
  std::unique_ptr<Local> open(const std::string& machine) {
    auto local = std::make_unique<Local>();
    local->keyValues = std::make_unique<common::KeyValueStore>(config(machine) / "local-storage.json");
    local->database = std::move(store::Database::open(data(machine), local->clock)).value();
    local->queue = std::make_unique<store::SyncQueue>(*local->database, local->clock, local->keyValues.get());
    local->records = std::make_unique<store::RecordService>(*local->database, *local->queue);
    return local;
  }

  std::filesystem::path root_;
};

// The two contents differ only in the heading's text, so comparing them shows which version
// reached a machine.
const std::string kContent = R"({"root":{"children":[{"type":"script-paragraph","scriptType":"heading","children":[{"type":"text","text":"INT. KITCHEN - DAY"}]}]}})";
const std::string kEdited = R"({"root":{"children":[{"type":"script-paragraph","scriptType":"heading","children":[{"type":"text","text":"EXT. GARDEN - NIGHT"}]}]}})";

// Follows one project from anonymous work on A through registration, login on B, an edit on B, a
// sync back to A, and B's logout.
TEST_F(TwoMachines, WorkFollowsTheAccountAndSignOutKeepsIt) {
  // Machine A works anonymously.
  auto status = account("a", {"status"});
  ASSERT_EQ(status.exitCode, 0) << status.err;
  const std::string anonymous = Json::parse(status.out)["user"]["id"];
  const std::string projectId = common::randomRecordId("project");
  const std::string scriptId = common::randomRecordId("script");
  {
    // The block ends before the next command runs, so the queue is flushed and the files are
    // closed by the time the tool opens them.
    auto a = open("a");
    // The project is owned by the anonymous user id that status reported, which registration must
    // later replace.
    a->save("projects", {{"id", projectId}, {"name", "Heist"}, {"isPrivate", true}, {"userId", anonymous},
                         {"scriptIds", {scriptId}}});
    a->save("scripts", {{"id", scriptId}, {"title", "Draft 1"}, {"projectId", projectId}, {"content", kContent}});
    a->save("scenes", {{"id", "scene-1"}, {"number", 1}, {"title", "INT. KITCHEN - DAY"}, {"documentOrder", 0},
                       {"scriptId", scriptId}});
    a->save("script_metadata", {{"id", "meta-" + scriptId}, {"scriptId", scriptId}, {"title", "HEIST"},
                                {"author", "Ada"}, {"writtenBy", "Written by"}});
  }

  // A registers: its work is linked and pushed.
  const std::string email = "ada-" + common::uuidV4().substr(0, 8) + "@example.com";
  // Five characters is one short of the minimum of six. The next registration uses the same
  // address, so it also shows that a refused attempt does not claim it.
  auto refused = account("a", {"register", "--email", email}, "12345\n12345\n");
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("Password must be at least 6 characters"), std::string::npos);
  auto registered = account("a", {"register", "--email", email, "--name", "Ada"}, "secret-pass\nsecret-pass\n");
  ASSERT_EQ(registered.exitCode, 0) << registered.err;
  Json aUser = Json::parse(registered.out);
  EXPECT_TRUE(aUser["isAuthenticated"]);
  // Zero pending means the anonymous work was pushed as part of registering, without a separate
  // sync.
  EXPECT_EQ(aUser["sync"]["pending"], 0) << registered.err;
  const std::string accountId = aUser["user"]["id"];
  {
    auto a = open("a");
    // The stored record itself must now carry the account's id instead of the anonymous one.
    EXPECT_EQ(a->get("projects", projectId)["userId"], accountId);
    EXPECT_EQ(a->get("projects", projectId)["syncStatus"], "synced");
  }
  struct stat info {};
  ASSERT_EQ(::stat((config("a") / "local-storage.json").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions. The file holds the session's
  // access token, so only its owner may read or write it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // B, on an empty data directory, signs in and sees the same work.
  auto wrong = account("b", {"login", "--email", email}, "not-the-password\n");
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.err.find("Invalid login credentials"), std::string::npos);
  auto signedIn = account("b", {"login", "--email", email}, "secret-pass\n");
  ASSERT_EQ(signedIn.exitCode, 0) << signedIn.err;
  EXPECT_EQ(Json::parse(signedIn.out)["user"]["id"], accountId);
  // The pointer comparison picks the machine whose storage belongs to each result. The access
  // token found there must appear in neither output stream of the command that obtained it.
  for (const auto* result : {&registered, &signedIn}) {
    auto session = common::KeyValueStore(config(result == &registered ? "a" : "b") / "local-storage.json")
                       .get("penlore_backend_session");
    ASSERT_TRUE(session);
    const std::string token = Json::parse(*session)["access_token"];
    EXPECT_EQ(result->err.find(token), std::string::npos);
    EXPECT_EQ(result->out.find(token), std::string::npos);
  }
  {
    // B began with no data, so whatever is found here came from the server during login.
    auto b = open("b");
    Json project = b->get("projects", projectId);
    EXPECT_EQ(project["name"], "Heist");
    Json script = b->get("scripts", scriptId);
    EXPECT_EQ(script["title"], "Draft 1");
    EXPECT_EQ(script["content"], kContent);
    EXPECT_EQ(b->get("scenes", "scene-1")["title"], "INT. KITCHEN - DAY");
    EXPECT_EQ(b->get("script_metadata", "meta-" + scriptId)["title"], "HEIST");
    // B edits the script.
    b->save("scripts", {{"id", scriptId}, {"content", kEdited}});
  }
  // The edit was saved directly into B's files, so this sync is what carries it to the server.
  auto pushed = account("b", {"sync"});
  ASSERT_EQ(pushed.exitCode, 0) << pushed.err;
  EXPECT_EQ(Json::parse(pushed.out)["sync"]["pending"], 0);

  // A pulls the edit.
  auto pulled = account("a", {"sync"});
  ASSERT_EQ(pulled.exitCode, 0) << pulled.err;
  // The temporary Local lasts until the end of this statement, then flushes and closes.
  EXPECT_EQ(open("a")->get("scripts", scriptId)["content"], kEdited);

  // B signs out: nothing local is deleted.
  auto out = account("b", {"logout"});
  ASSERT_EQ(out.exitCode, 0) << out.err;
  EXPECT_FALSE(Json::parse(out.out)["isAuthenticated"]);
  // This one stays open to the end of the test, which is still before TearDown removes the
  // folders.
  auto b = open("b");
  EXPECT_EQ(b->get("projects", projectId)["name"], "Heist");
  EXPECT_EQ(b->get("scripts", scriptId)["content"], kEdited);
  // Logging out removes the stored user, although the projects and scripts stay.
  EXPECT_FALSE(common::KeyValueStore(config("b") / "local-storage.json").get("penlore_auth_user"));
}

// Arguments can show up in process listings and shell history, so the option is refused and the
// message points to standard input instead.
TEST_F(TwoMachines, PasswordIsNeverTakenFromTheCommandLine) {
  auto result = account("a", {"login", "--email", "x@example.com", "--password", "secret"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.err.find("standard input"), std::string::npos);
}

}  // namespace
}  // namespace penlore::cli
