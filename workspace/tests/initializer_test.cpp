/*
 * Drives the program in-process on a temporary directory, with a manual clock, so delays pass only
 * when a test advances it. A test starts a run, sends requests through the bridge and closes it,
 * then opens the database directly to check or change what was stored. Many start a second run on
 * the same directory to see what survived. Direct access to the database comes between runs, after
 * close has shut it and before another start opens it.
 */
#include "workspace/initializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

#include "common/log.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "editor/text_to_document.h"
#include "store/content_manager.h"
#include "store/database.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/script_session.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One run of the program on the test's data: App, initializer and command table.
struct ProgramRun {
  explicit ProgramRun(const fs::path& root) : app(std::make_unique<common::ManualScheduler>()) {
    AppOptions options;
    options.dataDirectory = root / "data";
    options.configDirectory = root / "config";
    options.cloud.backend = sync::BackendConfig{};  // local only, whatever the environment says
    options.cloud.watchNetwork = false;
    initializer = std::make_unique<AppInitializer>(app, options);
    registerCommands(app, *initializer);
  }
  // The cast holds because the constructor hands app a ManualScheduler.
  common::ManualScheduler& clock() { return static_cast<common::ManualScheduler&>(app.scheduler()); }
  // Starts the program and runs what start-up posted (the user's loads, the script opening).
  void start() {
    initializer->start();
    clock().runPending();
  }
  common::Result<json> invoke(const std::string& method, const json& params = json::object()) {
    std::optional<common::Result<json>> out;
    app.invoke(method, params, [&](common::Result<json> r) { out = std::move(r); });
    // The answer may come during app.invoke or from posted work, so pending work is run only when
    // there is no answer yet. A request that is still unanswered afterwards fails the test and
    // gives back a failure, so the empty optional is never read.
    if (!out) clock().runPending();
    EXPECT_TRUE(out.has_value()) << method << " did not answer";
    return out.value_or(common::Result<json>::failure("no answer"));
  }
  // Closes the window: flush, shutdown handlers, database closed.
  void close() {
    bool done = false;
    initializer->teardown([&] { done = true; });
    // As long as the coordinator's 5000 ms limit, which is the longest that a handler that never
    // answers can hold up a shutdown.
    clock().advance(5000);
    EXPECT_TRUE(done);
  }
  // Declared before initializer, which is built from it: members are constructed in this order and
  // destroyed in reverse, so app is there for the initializer's whole life.
  App app;
  std::unique_ptr<AppInitializer> initializer;
};

// Gives each test a directory of its own, absent at the start and removed at the end, and the
// helpers that look into its database.
class InitializerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side apart. The directory is
    // removed first as well, because a run that was broken off may have left one, and the
    // first-start checks need an empty place.
    root = fs::temp_directory_path() /
           ("penlore-init-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // Runs fn on the database of the test's data directory between two runs of the program.
  void withDatabase(const std::function<void(store::Database&)>& fn) {
    // Declared before db, so the clock is still there when the database opened with it is
    // destroyed.
    common::ManualScheduler clock;
    auto db = store::Database::open(root / "data", clock);
    // ASSERT_TRUE returns from this helper only: fn is skipped when the database does not open,
    // the failure is recorded, and the calling test goes on.
    ASSERT_TRUE(db.ok()) << db.errorMessage();
    fn(*db.value());
    ASSERT_TRUE(db.value()->close().ok());
  }

  // Gives the script's content as plain text, whether or not the record is compressed. A missing
  // record or content that cannot be decompressed gives an empty string, so a search in it fails
  // as an ordinary expectation.
  std::string storedContent(store::Database& db, const std::string& scriptId) {
    auto record = db.findById("scripts", scriptId);
    if (!record.ok() || !record.value()) return "";
    const json& r = *record.value();
    const std::string content = r.value("content", "");
    if (!r.value("isCompressed", false)) return content;
    auto plain = store::decompressContent(content);
    return plain ? plain->content : "";
  }

  // Gathers the lines of all runs in a test, so it has to be cleared before a check that a line of
  // an earlier run could satisfy.
  common::LogCapture logs;
  fs::path root;
};

TEST_F(InitializerTest, FirstStartCreatesTheSampleProjectOpensItAndSavesItLikeAnEdit) {
  ProgramRun run(root);
  // Subscribed before the start, so that the title sent while the program starts is caught.
  // Exactly one is expected, so a passing title for an empty window would fail the test.
  std::vector<json> titles;
  run.app.subscribe([&](const std::string& event, const json& data) {
    if (event == "window.title") titles.push_back(data["title"]);
  });
  run.start();
  const json scriptTitle = json::parse(R"([{"text":"Untitled Screenplay / Penlore"}])");
  EXPECT_EQ(titles, std::vector<json>{scriptTitle});
  auto stores = run.invoke("app.stores");
  ASSERT_TRUE(stores.ok());
  EXPECT_EQ(stores.value()["Window"]["title"], scriptTitle);
  // The sample project is first in the tree order and expanded, stored with the preferences.
  const json& ui = stores.value()["UIStore"];
  EXPECT_EQ(ui["preferencesLoaded"], true);
  const std::string sampleProject = run.initializer->session()->projectsJson()[0]["id"];
  EXPECT_EQ(ui["openProjects"], json::array({sampleProject}));
  // uiOrder holds JSON as text inside the JSON of the store, so it has to be parsed a second time.
  EXPECT_EQ(json::parse(ui["uiOrder"].get<std::string>())["privateProjects"], json::array({sampleProject}));
  EXPECT_EQ(stores.value()["TrashStore"]["trashedProjects"], json::array());
  EXPECT_EQ(stores.value()["ScriptStore"]["activeScriptId"], run.initializer->session()->activeScriptId());
  EXPECT_FALSE(stores.value()["ScriptStore"].contains("editorContent")) << "the document travels as patches";
  ScriptSession* session = run.initializer->session();
  ASSERT_NE(session, nullptr);
  const json projects = session->projectsJson();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0]["name"], "Your First Project");
  EXPECT_EQ(projects[0]["isPrivate"], true);
  ASSERT_EQ(projects[0]["scripts"].size(), 1u);
  EXPECT_EQ(projects[0]["scripts"][0]["title"], "Untitled Screenplay");
  const std::string scriptId = projects[0]["scripts"][0]["id"];
  EXPECT_EQ(session->activeScriptId(), scriptId);
  ASSERT_NE(session->editor(), nullptr);
  EXPECT_GT(session->editor()->document().size(), 40u);
  EXPECT_TRUE(logs.contains("[FirstTimeSetup] First-time user detected, creating sample project..."));
  EXPECT_TRUE(logs.contains("[FirstTimeSetup] Sample project setup complete"));

  auto snapshot = run.invoke("editor.snapshot");
  ASSERT_TRUE(snapshot.ok()) << snapshot.errorMessage();
  EXPECT_EQ(snapshot.value()["loaded"], true);
  EXPECT_EQ(snapshot.value()["blocks"][0]["block"]["scriptType"], "heading");
  auto active = run.invoke("script.active");
  ASSERT_TRUE(active.ok());
  EXPECT_EQ(active.value()["title"], "Untitled Screenplay");

  // The sample went in as an edit, still pending when the window closes 1999 ms later: closing
  // writes it (compressed: it is long) and, before the database closes, the scenes and
  // characters extracted from it.
  run.clock().advance(1999);
  run.close();
  withDatabase([&](store::Database& db) {
    const std::string content = storedContent(db, scriptId);
    // Each search begins where the previous heading was found, so the loop checks the order as
    // well as the presence. After a miss the position is npos, and every later heading is reported
    // as missing too.
    std::size_t at = 0;
    for (const char* heading :
         {"INT. WRITER'S BRAIN - DAY", "INT. ANYWHERE - ANYTIME", "INT. THE FEATURES TOUR - MOMENTARILY",
          "INT. PROJECT MANAGEMENT - THE ORGANIZATION", "INT. SCRIPT CREATION - THE BIRTH OF ART",
          "INT. NOTES & COMMENTS - THE META LAYER", "INT. FOCUS MODE - THE ZONE", "INT. EXPORT - SHOWTIME",
          "INT. REALITY - NOW", "FADE TO BLACK.", "THE END"}) {
      at = content.find(heading, at);
      EXPECT_NE(at, std::string::npos) << heading << " missing or out of order";
    }
    auto record = db.findById("scripts", scriptId);
    EXPECT_TRUE(record.value()->value("isCompressed", false));
    // Saving extracted the scenes and the speakers, as every edit does.
    store::Query ofScript;
    ofScript.whereField = "scriptId";
    ofScript.whereEquals = scriptId;
    // The nine INT. headings listed above are the scenes; FADE TO BLACK. and THE END are in the
    // text but do not count.
    EXPECT_EQ(db.find("scenes", ofScript).value().size(), 9u);
    // A set, so that neither the order of the records nor a repeated name matters.
    std::set<std::string> speakers;
    const std::vector<json> characters = db.find("characters", ofScript).value();
    for (const json& c : characters) speakers.insert(c.value("name", ""));
    EXPECT_EQ(speakers, (std::set<std::string>{"NARRATOR", "WRITER"}));
  });
  EXPECT_TRUE(logs.contains("[Shutdown] Database closed successfully"));
}

TEST_F(InitializerTest, AnEditTypedJustBeforeClosingIsKeptAndTheScriptReopensAtTheNextStart) {
  std::string scriptId;
  {
    ProgramRun run(root);
    run.start();
    scriptId = run.initializer->session()->activeScriptId();
    // Lets the save of the sample itself go through first, so that the typed text is the only edit
    // still pending when the window closes.
    run.clock().advance(2000);
    auto snapshot = run.invoke("editor.snapshot");
    ASSERT_TRUE(snapshot.ok());
    const json& blocks = snapshot.value()["blocks"];
    const json first = blocks[0];
    // The patch names the version of the snapshot it is based on. It puts the caret at offset 0 of
    // the first block and then types, so the heading becomes "ZZ INT. WRITER'S BRAIN - DAY".
    auto patch = run.invoke("editor.apply",
                            {{"version", snapshot.value()["version"]},
                             {"ops", json::array({{{"op", "setSelection"},
                                                   {"anchor", {{"key", first["key"]}, {"offset", 0}}},
                                                   {"focus", {{"key", first["key"]}, {"offset", 0}}}},
                                                  {{"op", "insertText"}, {"text", "ZZ "}}})}});
    ASSERT_TRUE(patch.ok()) << patch.errorMessage();
    run.clock().advance(500);  // closed well inside the 2000 ms
    run.close();
  }
  withDatabase([&](store::Database& db) {
    EXPECT_NE(storedContent(db, scriptId).find("ZZ INT. WRITER'S BRAIN - DAY"), std::string::npos);
  });
  // The first run has queued entries of its own; counting them here lets the last check measure
  // only what the second run adds.
  std::size_t queuedBefore = 0;
  withDatabase([&](store::Database& db) { queuedBefore = db.find("sync_queue").value().size(); });
  // Drops the lines of the first run, so that only the second can satisfy the checks below.
  logs.clear();
  {
    ProgramRun again(root);
    again.start();
    EXPECT_TRUE(logs.contains("[FirstTimeSetup] Returning user, skipping sample project creation"));
    EXPECT_TRUE(logs.contains("[StatePersistence] Restoring active script: " + scriptId));
    ASSERT_NE(again.initializer->session()->editor(), nullptr);
    EXPECT_EQ(again.initializer->session()->activeScriptId(), scriptId);
    EXPECT_EQ(again.initializer->session()->projectsJson().size(), 1u);
    // Well past the 2000 ms save delay: had opening the script counted as an edit, it would have
    // been saved and queued by now.
    again.clock().advance(5000);
    again.close();
  }
  // Re-opening the script where its caret was stored changed nothing, so nothing waits for sync.
  withDatabase([&](store::Database& db) { EXPECT_EQ(db.find("sync_queue").value().size(), queuedBefore); });
}

TEST_F(InitializerTest, ALastScriptThatIsGoneIsForgottenAndATrashedWorkspaceGetsTheSampleAgain) {
  std::string projectId;
  {
    ProgramRun run(root);
    run.start();
    projectId = run.initializer->session()->projectsJson()[0]["id"];
    run.close();
  }
  // The script was deleted on another machine.
  withDatabase([&](store::Database& db) {
    auto scripts = db.find("scripts").value();
    ASSERT_EQ(scripts.size(), 1u);
    json script = scripts[0];
    // The record stays in the table with a deletion time set. The remembered script id therefore
    // still has a row, but no script among the loaded projects.
    script["deletedAt"] = 1700000000000.0;
    ASSERT_TRUE(db.upsert("scripts", script).ok());
  });
  {
    ProgramRun run(root);
    run.start();
    EXPECT_TRUE(logs.contains("not found in loaded projects (may be deleted)"));
    EXPECT_TRUE(logs.contains("[UIStore] Clearing lastActiveScriptId (script was deleted or not found)"));
    EXPECT_EQ(run.initializer->session()->editor(), nullptr);
    auto snapshot = run.invoke("editor.snapshot");
    ASSERT_FALSE(snapshot.ok());
    EXPECT_EQ(snapshot.errorMessage(), "No script is open");
    // This id has no record at all, unlike the script above, whose record is there but marked as
    // deleted.
    auto missing = run.invoke("script.loadAndActivate", {{"scriptId", "script-00000000-000"}});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.errorMessage(), "Script not found");
    run.close();
  }
  // Every project in the trash: a first-time user again.
  withDatabase([&](store::Database& db) {
    json project = *db.findById("projects", projectId).value();
    project["deletedAt"] = 1700000000000.0;
    ASSERT_TRUE(db.upsert("projects", project).ok());
  });
  // The first run logged the same first-time line, so without this the check below would pass
  // whatever the new run did.
  logs.clear();
  ProgramRun run(root);
  run.start();
  EXPECT_TRUE(logs.contains("[FirstTimeSetup] First-time user detected"));
  const json projects = run.initializer->session()->projectsJson();
  ASSERT_EQ(projects.size(), 1u);
  // A different id shows that a new project was made and the trashed one was not brought back.
  EXPECT_NE(projects[0]["id"], projectId);
  EXPECT_NE(run.initializer->session()->editor(), nullptr);
}

TEST_F(InitializerTest, AVeryLargeScriptIsCompressedOffTheLoopAndItsLastEditIsKept) {
  // A script of well over 256 KB, written by an earlier run.
  std::string text;
  for (int scene = 0; scene < 1500; ++scene) {
    text += "INT. ROOM " + std::to_string(scene) + " - DAY\n\nSomething happens in this room, at length and in detail.\n\n";
    text += "ALICE\nA line that Alice says here, and it goes on for a while.\n\n";
  }
  const std::string document = editor::textToDocument(text);
  // The plain text is only about 215,000 bytes: 140 for each of the 1,500 scenes, plus the digits
  // of its number. The limit is 262,144, which only the stored document form exceeds, so the size
  // is checked on that form. Shortening the text could bring it below the limit.
  ASSERT_GT(document.size(), 256u * 1024);
  {
    // This run only creates the database and the sample project that the large script is then put
    // into.
    ProgramRun run(root);
    run.start();
    run.close();
  }
  withDatabase([&](store::Database& db) {
    auto projects = db.find("projects").value();
    ASSERT_EQ(projects.size(), 1u);
    // Written without isCompressed and with its content plain, so the compression found at the end
    // must come from the save made in this test.
    auto written = db.upsert("scripts", json{{"id", "script-large0000000"},
                                             {"title", "Long"},
                                             {"projectId", projects[0]["id"]},
                                             {"content", document},
                                             {"syncStatus", "synced"},
                                             {"localModifiedAt", 1700000000000.0}});
    ASSERT_TRUE(written.ok()) << written.errorMessage();
  });
  ProgramRun run(root);
  run.start();
  auto opened = run.invoke("script.loadAndActivate", {{"scriptId", "script-large0000000"}});
  ASSERT_TRUE(opened.ok()) << opened.errorMessage();
  auto snapshot = run.invoke("editor.snapshot");
  ASSERT_TRUE(snapshot.ok());
  const json first = snapshot.value()["blocks"][0];
  // The edit is what makes the script due for saving; opening it alone would leave the record as
  // it was written above.
  ASSERT_TRUE(run.invoke("editor.apply",
                         {{"version", snapshot.value()["version"]},
                          {"ops", json::array({{{"op", "setSelection"},
                                                {"anchor", {{"key", first["key"]}, {"offset", 0}}},
                                                {"focus", {{"key", first["key"]}, {"offset", 0}}}},
                                               {{"op", "insertText"}, {"text", "LAST "}}})}})
                  .ok());
  run.clock().advance(2000);  // the save starts; its compression runs on a worker thread
  run.close();                // closing waits for it, and for the extraction
  withDatabase([&](store::Database& db) {
    auto record = db.findById("scripts", "script-large0000000");
    ASSERT_TRUE(record.ok() && record.value());
    EXPECT_TRUE(record.value()->value("isCompressed", false));
    EXPECT_NE(storedContent(db, "script-large0000000").find("LAST INT. ROOM 0 - DAY"), std::string::npos);
    // and so were the 1,500 scenes extracted from it, however many batches that took.
    store::Query ofScript;
    ofScript.whereField = "scriptId";
    ofScript.whereEquals = "script-large0000000";
    const std::vector<json> scenes = db.find("scenes", ofScript).value();
    EXPECT_EQ(scenes.size(), 1500u);
  });
}

TEST_F(InitializerTest, EditorModesAndTheFontSizeAreKeptAcrossRestarts) {
  {
    ProgramRun run(root);
    run.start();
    // The size 40 lies above the limit: the request succeeds, yet 24 is read back after the
    // restart. A value that is not a number is refused instead, as the request after the loop
    // shows.
    for (const auto& [method, params] : std::vector<std::pair<std::string, json>>{
             {"ui.toggleFocusMode", json::object()},
             {"ui.setEditorFontSize", {{"value", 40}}},
             {"ui.toggleOutlineVisible", json::object()},
             {"ui.setMainSidebarWidth", {{"value", 18.5}}},
             {"ui.toggleHistoryPanel", json::object()}}) {
      auto answer = run.invoke(method, params);
      EXPECT_TRUE(answer.ok()) << method << ": " << answer.errorMessage();
    }
    auto bad = run.invoke("ui.setEditorFontSize", {{"value", "big"}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.errorMessage(), "value must be a number");
    EXPECT_FALSE(run.invoke("ui.navigateTo", {{"view", "attic"}}).ok());
    run.close();
  }
  ProgramRun again(root);
  std::vector<json> uiChanges;
  // Subscribed before the start, because the stored preferences are loaded during it and the front
  // end must be told of them.
  again.app.subscribe([&](const std::string& event, const json& data) {
    if (event == "store" && data["store"] == "UIStore") uiChanges.push_back(data["changes"]);
  });
  again.start();
  ASSERT_FALSE(uiChanges.empty());
  const json ui = again.invoke("app.stores").value()["UIStore"];
  // One toggle each turned focus mode on and the outline off, so a new user starts with focus mode
  // off and the outline showing.
  EXPECT_EQ(ui["focusModeEnabled"], true);
  EXPECT_EQ(ui["editorFontSize"], 24) << "the toolbar's and the settings' bound";
  EXPECT_EQ(ui["outlineVisible"], false);
  EXPECT_EQ(ui["mainSidebarWidth"], 18.5);
  EXPECT_EQ(ui["showHistoryPanel"], false) << "not a preference";
}

TEST_F(InitializerTest, LeavingTheScriptViewClosesTheScriptAndTitlesTheWindowWithThePage) {
  ProgramRun run(root);
  run.start();
  // Collected only from here on, so the title from the start is not in the list.
  std::vector<json> titles;
  run.app.subscribe([&](const std::string& event, const json& data) {
    if (event == "window.title") titles.push_back(data["title"]);
  });
  // No script has the id script-x; the change of view succeeds without one.
  ASSERT_TRUE(run.invoke("ui.navigateToEntityViewer", {{"view", "scenes"}, {"scriptId", "script-x"}}).ok());
  EXPECT_NE(run.initializer->session()->editor(), nullptr) << "the entity view keeps the script open";
  ASSERT_TRUE(run.invoke("ui.navigateTo", {{"view", "trash"}}).ok());
  EXPECT_EQ(run.initializer->session()->editor(), nullptr);
  // With no script open the request still succeeds, and its answer is JSON null.
  EXPECT_EQ(run.invoke("script.active").value(), json(nullptr));
  ASSERT_TRUE(run.invoke("ui.navigateTo", {{"view", "script"}}).ok());
  // One title for each of the three navigations. A page is titled by a catalogue key, while the
  // script view with nothing open shows just the program's name.
  EXPECT_EQ(titles, (std::vector<json>{json::parse(R"([{"key":"pageTitles.scenes"},{"text":" / Penlore"}])"),
                                       json::parse(R"([{"key":"pageTitles.trash"},{"text":" / Penlore"}])"),
                                       json::parse(R"([{"text":"Penlore"}])")}));
  const json stores = run.invoke("app.stores").value();
  EXPECT_EQ(stores["ScriptStore"]["activeScriptId"], nullptr);
  EXPECT_EQ(stores["ProjectsStore"]["activeItemId"], nullptr);
}

TEST_F(InitializerTest, TheTrashIsLoadedForTheUser) {
  {
    ProgramRun run(root);
    run.start();
    run.close();
  }
  withDatabase([&](store::Database& db) {
    // Only the script is marked as deleted and its project stays, so the trash entry has to find
    // the project's name among the live ones.
    json script = db.find("scripts").value()[0];
    script["deletedAt"] = 1700000000000.0;
    ASSERT_TRUE(db.upsert("scripts", script).ok());
  });
  ProgramRun run(root);
  run.start();
  const json trash = run.invoke("app.stores").value()["TrashStore"];
  ASSERT_EQ(trash["trashedScripts"].size(), 1u);
  EXPECT_EQ(trash["trashedScripts"][0]["title"], "Untitled Screenplay");
  EXPECT_EQ(trash["trashedScripts"][0]["projectName"], "Your First Project");
}

TEST_F(InitializerTest, LanguageAndThemeAreStoredPerMachineAndAnnounced) {
  std::vector<std::pair<std::string, json>> events;
  {
    ProgramRun run(root);
    run.app.subscribe([&](const std::string& event, const json& data) {
      if (event == "locale" || event == "theme") events.emplace_back(event, data);
    });
    run.start();
    // No language has been chosen yet, so the system's decides, and pt-BR is reduced to pt. This
    // answer is not announced as a change.
    EXPECT_EQ(run.invoke("locale.get", {{"systemLanguage", "pt-BR"}}).value(), json({{"code", "pt"}}));
    EXPECT_EQ(run.invoke("locale.set", {{"code", "de"}}).value(), json({{"code", "de"}}));
    EXPECT_FALSE(run.invoke("locale.set", {{"code", "xx"}}).ok());
    // systemDark is null until setSystemDark is first called, which keeps "not known" apart from
    // false.
    EXPECT_EQ(run.invoke("theme.get").value(), json::parse(R"({"theme":"system","systemDark":null})"));
    EXPECT_TRUE(run.invoke("theme.set", {{"theme", "dark"}}).ok());
    EXPECT_FALSE(run.invoke("theme.set", {{"theme", "sepia"}}).ok());
    run.initializer->setSystemDark(true);
    // The same value again is no change and must not be announced.
    run.initializer->setSystemDark(true);
    run.close();
  }
  // Three events in all, one each for the accepted language, the accepted theme and the first
  // setSystemDark. The refused values xx and sepia add none.
  EXPECT_EQ(events, (std::vector<std::pair<std::string, json>>{
                        {"locale", {{"code", "de"}}},
                        {"theme", json::parse(R"({"theme":"dark","systemDark":null})")},
                        {"theme", json::parse(R"({"theme":"dark","systemDark":true})")}}));
  ProgramRun again(root);
  again.start();
  // The stored choice wins over the system language: fr-FR is passed in and de comes back.
  EXPECT_EQ(again.invoke("locale.get", {{"systemLanguage", "fr-FR"}}).value(), json({{"code", "de"}}));
  EXPECT_EQ(again.invoke("theme.get").value()["theme"], "dark");
}

}  // namespace
}  // namespace penlore::workspace
