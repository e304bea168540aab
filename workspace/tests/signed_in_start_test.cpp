// The application's start-up and user changes against penlore-devserver over a real PostgreSQL:
// signing in through the bridge links the local work and pushes it, a second machine that signs
// in opens it, a signed-in start pulls what changed elsewhere, signing out keeps every record,
// and a signed-in start without the backend falls back to the local data with one toast.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "common/log.h"
#include "common/real_time.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "sync/testing/dev_backend_suite.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "store/script_store.h"
#include "workspace/script_session.h"
#include "workspace/tests/reply.h"
#include "workspace/user_change.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One run of the program on a machine's directories, its clock following real time so that the
// HTTP answers (posted from libsoup's thread) and the time limits behave as in the hosts.
struct Machine {
  Machine(const fs::path& root, const sync::BackendConfig& backend)
      : app(std::make_unique<common::ManualScheduler>(common::wallClockMillis())) {
    AppOptions options;
    options.dataDirectory = root / "data";
    options.configDirectory = root / "config";
    options.cloud.backend = backend;
    options.cloud.watchNetwork = false;
    options.cloud.throttleDelayMs = 0;
    initializer = std::make_unique<AppInitializer>(app, options);
    registerCommands(app, *initializer);
    app.subscribe([this](const std::string& event, const json& data) { events.push_back({event, data}); });
  }
  ~Machine() {
    if (initializer) close();
  }
  common::ManualScheduler& clock() { return static_cast<common::ManualScheduler&>(app.scheduler()); }

  // Runs the loop until `done` holds or `limit` of real time passes.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return common::runInRealTime(clock(), done, limit);
  }
  common::Result<json> invoke(const std::string& method, const json& params = json::object()) {
    std::optional<common::Result<json>> out;
    app.invoke(method, params, [&](common::Result<json> r) { out = std::move(r); });
    EXPECT_TRUE(runUntil([&] { return out.has_value(); })) << method << " did not answer";
    return testing::asReceived(out.value_or(common::Result<json>::failure("no answer")));
  }
  // The user is known and the user-change procedure has settled (loads done, queue pushed).
  bool settledAs(const std::function<bool(const json& user)>& who) {
    return runUntil([&] {
      auto* change = initializer->userChange();
      if (!change || change->linkingInProgress() || !change->previousUserId()) return false;
      const json stores = initializer->storesJson();
      const json& user = stores["UserStore"]["currentUser"];
      if (user.is_null() || !who(user) || user["id"] != *change->previousUserId()) return false;
      auto status = invoke("sync.status");
      return status.ok() && !status.value()["syncInProgress"].get<bool>() &&
             (!stores["UserStore"]["isAuthenticated"].get<bool>() || status.value()["pending"] == 0);
    });
  }
  void typeAtStart(const std::string& text) {
    auto snapshot = invoke("editor.snapshot");
    ASSERT_TRUE(snapshot.ok()) << snapshot.errorMessage();
    const json first = snapshot.value()["blocks"][0];
    auto patch = invoke("editor.apply",
                        {{"version", snapshot.value()["version"]},
                         {"ops", json::array({{{"op", "setSelection"},
                                               {"anchor", {{"key", first["key"]}, {"offset", 0}}},
                                               {"focus", {{"key", first["key"]}, {"offset", 0}}}},
                                              {{"op", "insertText"}, {"text", text}}})}});
    ASSERT_TRUE(patch.ok()) << patch.errorMessage();
    initializer->session()->flush();
  }
  std::string firstBlockText() {
    auto snapshot = invoke("editor.snapshot");
    if (!snapshot.ok()) return "";
    std::string text;
    for (const auto& run : snapshot.value()["blocks"][0]["block"]["children"]) text += run.value("text", "");
    return text;
  }
  std::vector<std::string> scriptIds() {
    std::vector<std::string> ids;
    for (const auto& project : initializer->session()->projectsJson()) {
      for (const auto& script : project["scripts"]) ids.push_back(script["id"]);
    }
    return ids;
  }
  json lastEvent(const std::string& name) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->first == name) return it->second;
    }
    return nullptr;
  }
  // Toasts whose title is the catalogue text `key`.
  std::size_t toasts(const std::string& key) const {
    const json title = json::array({{{"key", key}}});
    std::size_t count = 0;
    for (const auto& [event, data] : events) count += event == "toast" && data.value("title", json()) == title;
    return count;
  }
  bool sawStoreField(const std::string& store, const std::string& field, const json& value) const {
    for (const auto& [event, data] : events) {
      if (event != "store" || data.value("store", "") != store) continue;
      auto found = data["changes"].find(field);
      if (found != data["changes"].end() && *found == value) return true;
    }
    return false;
  }
  void close() {
    bool done = false;
    initializer->teardown([&] { done = true; });
    EXPECT_TRUE(runUntil([&] { return done; }));
    initializer.reset();
  }

  App app;
  std::unique_ptr<AppInitializer> initializer;
  std::vector<std::pair<std::string, json>> events;
};

class SignedInStart : public sync::testing::DevBackendSuite {
 protected:
  void SetUp() override {
    DevBackendSuite::SetUp();
    if (HasFatalFailure()) return;
    root_ = fs::temp_directory_path() /
            ("penlore-signed-in-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    backend_ = {server_->url, server_->key};
  }
  void TearDown() override { fs::remove_all(root_); }

  std::unique_ptr<Machine> machine(const std::string& name) {
    auto m = std::make_unique<Machine>(root_ / name, backend_);
    m->initializer->start();
    return m;
  }
  static bool anonymous(const json& user) { return user.value("email", "").empty(); }
  static auto signedInAs(const std::string& email) {
    return [email](const json& user) { return user.value("email", "") == email; };
  }
  fs::path root_;
  sync::BackendConfig backend_;
  common::LogCapture logs_;
};

TEST_F(SignedInStart, SigningInLinksTheLocalWorkAndTheAccountFollowsItToAnotherMachine) {
  const std::string email = "writer@example.com";
  std::string scriptId;
  {
    auto a = machine("a");
    ASSERT_TRUE(a->settledAs(anonymous));
    ASSERT_EQ(a->scriptIds().size(), 1u);
    scriptId = a->scriptIds()[0];
    a->typeAtStart("FROM A ");
    // The save extracts the nine scenes of the sample (after the calculation's quiet time).
    ASSERT_TRUE(a->runUntil([&] { return a->initializer->session()->scripts().scenes().size() == 9; }));

    auto registered = a->invoke("user.register", {{"email", email}, {"password", "secret-6"}, {"name", "Ann"}});
    ASSERT_TRUE(registered.ok()) << registered.errorMessage();
    ASSERT_TRUE(a->settledAs(signedInAs(email)));
    EXPECT_TRUE(logs_.contains("[StatePersistence] Anonymous → Authenticated transition detected"));
    EXPECT_TRUE(logs_.contains("[StatePersistence] Cloud sync completed successfully"));
    EXPECT_TRUE(a->sawStoreField("UserStore", "isAuthenticated", true));
    // The signed-in user's projects are the ones now owned by the account: the sample, still open.
    EXPECT_EQ(a->scriptIds(), std::vector<std::string>{scriptId});
    EXPECT_EQ(a->initializer->session()->activeScriptId(), scriptId);
    // The status the account menu shows arrives by itself once everything is pushed.
    EXPECT_TRUE(a->runUntil([&] { return a->lastEvent("sync.status").value("indicator", "") == "Synced"; }))
        << a->lastEvent("sync.status").dump();
  }

  // Machine B starts anonymous (its own sample project), then signs in to the same account.
  auto b = machine("b");
  ASSERT_TRUE(b->settledAs(anonymous));
  const std::vector<std::string> ownSample = b->scriptIds();
  ASSERT_EQ(ownSample.size(), 1u);
  auto login = b->invoke("user.login", {{"email", email}, {"password", "secret-6"}});
  ASSERT_TRUE(login.ok()) << login.errorMessage();
  ASSERT_TRUE(b->settledAs(signedInAs(email)));
  std::vector<std::string> seen = b->scriptIds();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_NE(std::find(seen.begin(), seen.end(), scriptId), seen.end());
  auto opened = b->invoke("script.loadAndActivate", {{"scriptId", scriptId}});
  ASSERT_TRUE(opened.ok()) << opened.errorMessage();
  EXPECT_EQ(b->firstBlockText().rfind("FROM A INT. WRITER'S BRAIN - DAY", 0), 0u) << b->firstBlockText();
  // The scenes came with it: B's scene list is A's, first heading as A typed it.
  const auto& scenes = b->initializer->session()->scripts().scenes();
  ASSERT_EQ(scenes.size(), 9u);
  EXPECT_EQ(scenes[0].title, "FROM A INT. WRITER'S BRAIN - DAY");
  b->typeAtStart("AND B ");
  ASSERT_TRUE(b->settledAs(signedInAs(email)));

  // A starts again, signed in: the initial full sync brings B's edit, and no sample is made.
  {
    logs_.clear();
    auto a = machine("a");
    ASSERT_TRUE(a->settledAs(signedInAs(email)));
    EXPECT_TRUE(logs_.contains("[StatePersistence] Initial cloud sync completed, loading data..."));
    EXPECT_FALSE(logs_.contains("[FirstTimeSetup]"));
    EXPECT_EQ(a->scriptIds().size(), 2u);
    auto reopened = a->invoke("script.loadAndActivate", {{"scriptId", scriptId}});
    ASSERT_TRUE(reopened.ok()) << reopened.errorMessage();
    EXPECT_EQ(a->firstBlockText().rfind("AND B FROM A ", 0), 0u) << a->firstBlockText();
  }

  // B signs out: nothing local goes; the anonymous user sees every local project.
  auto out = b->invoke("user.logout");
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE(b->settledAs(anonymous));
  EXPECT_TRUE(logs_.contains("[StatePersistence] Authenticated → Anonymous transition detected (logout)"));
  EXPECT_EQ(b->scriptIds().size(), 2u);
  EXPECT_TRUE(b->sawStoreField("UserStore", "isAuthenticated", false));
}

TEST_F(SignedInStart, WithoutTheBackendASignedInStartUsesTheLocalDataAndSaysSoOnce) {
  const std::string email = "offline@example.com";
  std::size_t scripts = 0;
  {
    auto m = machine("m");
    ASSERT_TRUE(m->settledAs(anonymous));
    ASSERT_TRUE(m->invoke("user.register", {{"email", email}, {"password", "secret-6"}}).ok());
    ASSERT_TRUE(m->settledAs(signedInAs(email)));
    scripts = m->scriptIds().size();
    ASSERT_EQ(scripts, 1u);
  }
  // The same machine, the backend's address now leading nowhere.
  backend_.url = "http://127.0.0.1:9";
  logs_.clear();
  auto m = machine("m");
  ASSERT_TRUE(m->runUntil([&] { return m->toasts("toasts.statePersistence.cloudSyncUnavailable") > 0; }));
  ASSERT_TRUE(m->runUntil([&] { return m->initializer->session()->editor() != nullptr; }));
  EXPECT_TRUE(logs_.contains("[StatePersistence] Initial cloud sync failed:"));
  EXPECT_FALSE(logs_.contains("[FirstTimeSetup]"));
  EXPECT_EQ(m->scriptIds().size(), scripts);
  // It stays one toast while the program keeps running.
  m->runUntil([] { return false; }, std::chrono::seconds(3));
  EXPECT_EQ(m->toasts("toasts.statePersistence.cloudSyncUnavailable"), 1u);
  // No page was there to show it yet: the first view to ask for the stores gets it, once.
  auto first = m->invoke("app.stores");
  ASSERT_TRUE(first.ok());
  ASSERT_EQ(first.value()["toasts"].size(), 1u);
  EXPECT_EQ(first.value()["toasts"][0]["title"], json::parse(R"([{"key":"toasts.statePersistence.cloudSyncUnavailable"}])"));
  EXPECT_EQ(m->invoke("app.stores").value()["toasts"], json::array());
}

}  // namespace
}  // namespace penlore::workspace
