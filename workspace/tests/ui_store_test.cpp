// The UI store on a real database and the manual clock: what is stored when, what loading reads
// back, the tree order's delayed write and the navigation rules.

#include "workspace/ui_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

#include "common/log.h"
#include "common/scheduler.h"
#include "store/database.h"
#include "store/record_service.h"
#include "store/sync_queue.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets its own directory, so a record found in it was written by that test. The store
// reaches the rest of the program through two hooks, which the fixture answers with plain members
// a test can set and read.
class UIStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test runs at the same time apart, and the test's name keeps tests
    // of one run apart.
    dir = fs::temp_directory_path() / ("penlore-ui-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended before TearDown may have left a directory of the same name, and its records
    // would break the tests that expect an empty store.
    fs::remove_all(dir);
    auto opened = store::Database::open(dir, clock);
    // A fatal failure here skips the test body, but gtest still runs TearDown. That is harmless
    // with members not yet built, as reset() on an empty unique_ptr does nothing.
    ASSERT_TRUE(opened.ok()) << opened.errorMessage();
    database = std::move(opened).value();
    queue = std::make_unique<store::SyncQueue>(*database, clock, nullptr);
    records = std::make_unique<store::RecordService>(*database, *queue);
    UIStore::Hooks hooks;
    // The hook looks at the member when it is called, not when it is installed, so a test can set
    // activeScript at any point and the next write sees it.
    hooks.activeScriptId = [this] { return activeScript; };
    // The count shows whether navigation asked for the script to be closed, which the reset alone
    // could not show when no script was active.
    hooks.clearActiveScript = [this] {
      ++activeScriptClears;
      activeScript.reset();
    };
    ui = std::make_unique<UIStore>(clock, *records, hooks);
    // Each notification is kept as its own entry, so the size of the vector counts notifications
    // and an entry's size counts the fields it names.
    ui->observe([this](const store::Observable::Fields& fields) { notifications.push_back(fields); });
  }
  // The objects go in the reverse order of their building, because each was given references to
  // the ones before it. The directory is removed last, once the database in it has been released.
  void TearDown() override {
    ui.reset();
    records.reset();
    queue.reset();
    database.reset();
    fs::remove_all(dir);
  }

  // Reads the database directly, past the UI store, so a test compares memory with what was really
  // written. An empty result means no record; a failed read also gives one but marks the test as
  // failed.
  std::optional<json> stored(const std::string& userId = "user-1") {
    auto found = database->findById("user_preferences", "prefs-" + userId);
    EXPECT_TRUE(found.ok());
    return found.ok() ? found.value() : std::nullopt;
  }
  // Puts a record in place as if it had been stored earlier, filling in the id that stored() looks
  // up. The ASSERT returns only from this helper, so the calling test goes on after a failed
  // insert.
  void storeRecord(json record) {
    record["id"] = "prefs-user-1";
    record["userId"] = "user-1";
    record["syncStatus"] = "synced";
    record["localModifiedAt"] = 1;
    auto inserted = database->insert("user_preferences", record);
    ASSERT_TRUE(inserted.ok()) << inserted.errorMessage();
  }
  // The stored record's write time, which moves with every write (the clock is advanced first).
  json writtenAt() {
    // Advancing before the read leaves the clock one past the time of the last write. An operation
    // that follows is therefore stamped later than the value returned here, even if the test moves
    // the clock no further. Without a record the result is null.
    clock.advance(1);
    auto record = stored();
    return record ? (*record)["localModifiedAt"] : json(nullptr);
  }

  common::ManualScheduler clock;
  fs::path dir;
  std::unique_ptr<store::Database> database;
  std::unique_ptr<store::SyncQueue> queue;
  std::unique_ptr<store::RecordService> records;
  std::unique_ptr<UIStore> ui;
  std::optional<std::string> activeScript;
  int activeScriptClears = 0;
  std::vector<store::Observable::Fields> notifications;
  common::LogCapture logs;
};

TEST_F(UIStoreTest, NothingIsStoredBeforeTheUsersPreferencesAreLoaded) {
  ui->toggleFocusMode();
  ui->setEditorFontSize(20);
  ui->toggleProject("project-a");
  ui->savePreferences();
  ui->setUIOrderDebounced(R"({"privateProjects":["project-a"]})");
  // The delay runs out without a user, so the order moves into the store's memory but not into the
  // database. That is why it appears in the record written at the end of this test.
  clock.advance(kUIOrderWriteDelayMs);
  EXPECT_FALSE(stored().has_value()) << "no user yet";

  // Without a stored record the layout on screen stays and the preferences count as loaded;
  // loading itself writes nothing.
  ui->loadPreferencesFromDB("user-1");
  EXPECT_TRUE(ui->preferencesLoaded());
  EXPECT_EQ(ui->value("focusModeEnabled"), true);
  EXPECT_EQ(ui->value("editorFontSize"), 20);
  EXPECT_EQ(ui->value("openProjects"), json::array({"project-a"}));
  EXPECT_FALSE(stored().has_value());

  // The active script comes from the hook at the time of the write, so it has to be set before the
  // operation that stores.
  activeScript = "script-9";
  // One setter is enough to write the whole state. Focus mode, the font size and the open project
  // were changed before loading and reach the database only with this write.
  ui->setOutlineVisible(false);
  auto record = stored();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ((*record)["focusModeEnabled"], true);
  EXPECT_EQ((*record)["editorFontSize"], 20);
  EXPECT_EQ((*record)["outlineVisible"], false);
  // The record uses its own names for some fields: openProjects is stored as openProjectIds, and
  // openScripts likewise comes from openScriptIds.
  EXPECT_EQ((*record)["openProjectIds"], json::array({"project-a"}));
  EXPECT_EQ((*record)["activeScriptId"], "script-9");
  EXPECT_EQ((*record)["uiOrder"], R"({"privateProjects":["project-a"]})");
  EXPECT_EQ((*record)["syncStatus"], "pending");
}

TEST_F(UIStoreTest, LoadingReadsTheRecordWithDefaultsForWhatItLacks) {
  // A width of 0 counts as not given and reads as the default 13, not as the lower bound 8. A
  // width of 1 is out of range instead and reads as 8, as the test of stored sizes shows.
  storeRecord({{"showMainSidebar", false},
               {"mainSidebarWidth", 0},
               {"sceneSidebarWidth", 31},  // beyond the bound: read as the bound
               {"paginationEnabled", true},
               {"openScriptIds", {"script-1"}},
               {"activeScriptId", "script-1"},
               {"uiOrder", "not json"}});
  ui->toggleFocusMode();  // on screen before loading; the record lacks it, so it reads as false
  // The record has no openProjectIds, so the project opened here must be gone after loading. Once
  // a record exists, what it lacks comes from the defaults and not from the screen.
  ui->toggleProject("project-z");
  ui->loadPreferencesFromDB("user-1");
  const json expected = {{"showMainSidebar", false},     {"showSceneSidebar", true},   {"showSceneNotes", true},
                         {"showOutlinesInSidebar", true}, {"scrollSyncEnabled", true},  {"outlineVisible", true},
                         {"lockScriptToolbar", true},     {"privateOpen", true},        {"publicOpen", true},
                         {"focusModeEnabled", false},     {"paginationEnabled", true},  {"commentingModeEnabled", false},
                         {"mainSidebarWidth", 13},        {"sceneSidebarWidth", 25},    {"editorFontSize", 16},
                         {"openProjects", json::array()}, {"openScripts", {"script-1"}}, {"lastActiveScriptId", "script-1"},
                         {"uiOrder", "not json"},         {"currentUserId", "user-1"},  {"preferencesLoaded", true}};
  // Walking the table by key compares each listed field, and the key in the message tells which
  // one differs.
  for (auto it = expected.begin(); it != expected.end(); ++it) EXPECT_EQ(ui->value(it.key()), *it) << it.key();
  // The raw text stays in uiOrder as it was stored; only the parsed form falls back to empty
  // lists, so callers can index its three parts without checking.
  EXPECT_EQ(ui->getUIOrderObject(), json::parse(R"({"privateProjects":[],"publicProjects":[],"scripts":{}})"))
      << "an unreadable order reads as the empty order";
}

TEST_F(UIStoreTest, AReadFailureCountsAsNoRecord) {
  // With the database closed the read fails: the layout stays, and counts as loaded.
  ASSERT_TRUE(database->close().ok());
  // The default is true, so finding false after the load proves that the failed read did not put
  // the defaults in place.
  ui->setShowSceneSidebar(false);
  ui->loadPreferencesFromDB("user-1");
  EXPECT_TRUE(logs.contains("Error loading user preferences:"));
  EXPECT_TRUE(ui->preferencesLoaded());
  EXPECT_EQ(ui->value("showSceneSidebar"), false);
  // The preferences count as loaded, so this setter tries to write and meets the closed database.
  // The failure goes to the log and does not reach the caller.
  ui->setShowSceneSidebar(true);
  EXPECT_TRUE(logs.contains("Failed to save user preferences:"));
  EXPECT_EQ(ui->value("showSceneSidebar"), true) << "a failed write keeps the state as set";
}

TEST_F(UIStoreTest, OnlyStoringOperationsWrite) {
  ui->loadPreferencesFromDB("user-1");
  // With no record yet, this write creates one and gives the comparisons below a time to start
  // from.
  ui->savePreferences();
  json before = writtenAt();
  ASSERT_FALSE(before.is_null());
  ui->toggleHistoryPanel();
  ui->navigateTo("settings");
  ui->navigateToProject("project-a");
  ui->setShowNewProjectDialog(true);
  ui->openNewScriptDialog("project-a");
  ui->setShowRenameDialog(true, json{{"id", "script-1"}, {"type", "script"}});
  ui->setSettingsTab("shortcuts");
  ui->setToolbarLocked(true);
  ui->setMobileMainSidebarOpen(true);
  // The clock was moved on when the first time was read, so a write by one of the operations above
  // would show a later time here.
  EXPECT_EQ(writtenAt(), before) << "views, dialogs and drawers are not preferences";
  ui->savePreferences();
  EXPECT_EQ(writtenAt(), before) << "a write that changes nothing is skipped";

  // Each entry has to change a stored value, because a write that changes nothing is skipped and
  // would leave the time as it was. New entries must therefore pick a value other than the one
  // held at that point, such as false where the default is true.
  struct Storing {
    const char* name;
    std::function<void()> run;
  } storing[] = {
      {"setLayout", [&] { ui->setLayout(false, false); }},
      {"setLockScriptToolbar", [&] { ui->setLockScriptToolbar(false); }},
      {"togglePagination", [&] { ui->togglePagination(); }},
      {"toggleCommentingMode", [&] { ui->toggleCommentingMode(); }},
      {"toggleScrollSync", [&] { ui->toggleScrollSync(); }},
      {"toggleShowSceneNotes", [&] { ui->toggleShowSceneNotes(); }},
      {"toggleShowOutlinesInSidebar", [&] { ui->toggleShowOutlinesInSidebar(); }},
      {"setSceneSidebarWidth", [&] { ui->setSceneSidebarWidth(25); }},
      {"toggleScenes", [&] { ui->toggleScenes("script-1"); }},
      {"setPublicOpen", [&] { ui->setPublicOpen(false); }},
  };
  for (const auto& op : storing) {
    // The history panel is changed alongside each storing operation, so its state has many chances
    // to slip into the record; the last check of the test shows that it does not.
    ui->toggleHistoryPanel();
    op.run();
    json after = writtenAt();
    EXPECT_NE(after, before) << op.name;
    // The next operation is measured against this write. Without the step, one early write would
    // make the later entries pass even if they stored nothing.
    before = after;
  }
  auto record = stored();
  EXPECT_EQ((*record)["showMainSidebar"], false);
  EXPECT_EQ((*record)["lockScriptToolbar"], false);
  EXPECT_EQ((*record)["openSceneIds"], json::array({"script-1"}));
  EXPECT_EQ((*record)["publicSectionOpen"], false);
  EXPECT_FALSE(record->contains("showHistoryPanel"));
}

TEST_F(UIStoreTest, SizesAreKeptWithinTheirBoundsAtEachLimitAndOnePast) {
  ui->loadPreferencesFromDB("user-1");
  // A row gives the size asked for and the size that must be kept, both in memory and in the
  // record. Values past a limit go to that limit, so 25 becomes 24 for the font. NAN and INFINITY
  // have no nearest bound here and give the defaults 16 and 13.
  struct Case {
    const char* field;
    std::function<void(double)> set;
    double asked;
    double kept;
  } cases[] = {
      {"editorFontSize", [&](double v) { ui->setEditorFontSize(v); }, 12, 12},
      {"editorFontSize", [&](double v) { ui->setEditorFontSize(v); }, 11, 12},
      {"editorFontSize", [&](double v) { ui->setEditorFontSize(v); }, 24, 24},
      {"editorFontSize", [&](double v) { ui->setEditorFontSize(v); }, 25, 24},
      {"editorFontSize", [&](double v) { ui->setEditorFontSize(v); }, NAN, 16},
      {"mainSidebarWidth", [&](double v) { ui->setMainSidebarWidth(v); }, 8, 8},
      {"mainSidebarWidth", [&](double v) { ui->setMainSidebarWidth(v); }, 7.9, 8},
      {"mainSidebarWidth", [&](double v) { ui->setMainSidebarWidth(v); }, 20, 20},
      {"mainSidebarWidth", [&](double v) { ui->setMainSidebarWidth(v); }, 21, 20},
      {"mainSidebarWidth", [&](double v) { ui->setMainSidebarWidth(v); }, INFINITY, 13},
      {"sceneSidebarWidth", [&](double v) { ui->setSceneSidebarWidth(v); }, 8, 8},
      {"sceneSidebarWidth", [&](double v) { ui->setSceneSidebarWidth(v); }, 7, 8},
      {"sceneSidebarWidth", [&](double v) { ui->setSceneSidebarWidth(v); }, 25, 25},
      {"sceneSidebarWidth", [&](double v) { ui->setSceneSidebarWidth(v); }, 26, 25},
      {"sceneSidebarWidth", [&](double v) { ui->setSceneSidebarWidth(v); }, 12.5, 12.5},
  };
  const std::map<std::string, const char*> storedAs = {
      {"editorFontSize", "editorFontSize"}, {"mainSidebarWidth", "mainSidebarWidth"}, {"sceneSidebarWidth", "sceneSidebarWidth"}};
  // The rows build on each other. Asking for 11 after 12 keeps 12, so nothing new is written and
  // the record still holds 12 from the row before.
  for (const auto& c : cases) {
    c.set(c.asked);
    // The table holds doubles while the store may hold integers; nlohmann compares numbers by
    // value, so 12 and 12.0 are equal.
    EXPECT_EQ(ui->value(c.field), c.kept) << c.field << " " << c.asked;
    EXPECT_EQ((*stored())[storedAs.at(c.field)], c.kept) << c.field << " " << c.asked;
  }
  EXPECT_FALSE(logs.contains("Failed to save user preferences:"));
}

TEST_F(UIStoreTest, StoredSizesOutsideTheBoundsReadAsTheNearestBound) {
  // The record accepts font sizes of 8 to 32, and another program may have written any width.
  storeRecord({{"editorFontSize", 32}, {"mainSidebarWidth", 1}, {"sceneSidebarWidth", 100}});
  // The store's range for the font, 12 to 24, is narrower than the record's. A stored 32 is thus a
  // valid record but still reads as 24.
  ui->loadPreferencesFromDB("user-1");
  EXPECT_EQ(ui->value("editorFontSize"), 24);
  EXPECT_EQ(ui->value("mainSidebarWidth"), 8);
  EXPECT_EQ(ui->value("sceneSidebarWidth"), 25);
}

TEST_F(UIStoreTest, ResettingTheEditorSettingsPutsTheNineBackInOneWrite) {
  ui->loadPreferencesFromDB("user-1");
  // The calls that follow move the nine settings and the toolbar's hold off their defaults. One
  // left at its default would be missing from the notification, which names only what changed, and
  // the count of ten would fail.
  ui->setEditorFontSize(21);
  ui->togglePagination();
  ui->toggleOutlineVisible();
  ui->toggleFocusMode();
  ui->toggleCommentingMode();
  ui->toggleScrollSync();
  ui->toggleShowSceneNotes();
  ui->toggleShowOutlinesInSidebar();
  ui->setLockScriptToolbar(false);
  ui->setToolbarLocked(true);
  ui->setShowMainSidebar(false);  // not an editor setting
  const json before = writtenAt();
  // The setters above sent notifications of their own; without clearing them the single one from
  // the reset could not be counted.
  notifications.clear();

  ui->resetEditorSettings();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].size(), 10u) << "the nine settings and the toolbar's hold";
  EXPECT_NE(writtenAt(), before);
  const json defaults = {{"editorFontSize", 16},         {"paginationEnabled", false},    {"outlineVisible", true},
                         {"focusModeEnabled", false},     {"commentingModeEnabled", false}, {"scrollSyncEnabled", true},
                         {"showSceneNotes", true},        {"showOutlinesInSidebar", true},  {"lockScriptToolbar", true}};
  auto record = stored();
  // The nine have the same names in the store and in the record, so one table serves for both
  // checks.
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    EXPECT_EQ(ui->value(it.key()), *it) << it.key();
    EXPECT_EQ((*record)[it.key()], *it) << it.key();
  }
  // The hold on the toolbar is released along with the reset although it is no preference, which
  // makes it the tenth field of the notification. The sidebar hidden earlier stays hidden, as the
  // reset leaves the layout alone.
  EXPECT_EQ(ui->value("isToolbarLocked"), false);
  EXPECT_EQ(ui->value("showMainSidebar"), false);
  EXPECT_EQ((*record)["showMainSidebar"], false);
}

TEST_F(UIStoreTest, TogglesAndDialogRules) {
  // Opening a, then b, then toggling a again leaves only b: the second toggle of a project removes
  // it from the list and does not add it twice.
  ui->toggleProject("project-a");
  ui->toggleProject("project-b");
  ui->toggleProject("project-a");
  EXPECT_EQ(ui->value("openProjects"), json::array({"project-b"}));
  ui->toggleFocusMode();
  ui->toggleFocusMode();
  EXPECT_EQ(ui->value("focusModeEnabled"), false);

  ui->setToolbarLocked(true);
  ui->setLockScriptToolbar(false);
  EXPECT_EQ(ui->value("isToolbarLocked"), false) << "a change of the lock releases the toolbar";

  ui->openNewScriptDialog("project-a");
  EXPECT_EQ(ui->value("newScriptTargetProjectId"), "project-a");
  // Opening the dialog without a project drops the target left by openNewScriptDialog, so a new
  // script does not land in the project of an earlier request.
  ui->setShowNewScriptDialog(true);
  EXPECT_EQ(ui->value("showNewScriptDialog"), true);
  EXPECT_TRUE(ui->value("newScriptTargetProjectId").is_null());

  ui->setShowRenameDialog(true, json{{"id", "p"}});
  // The parentheses round the braces are needed: the preprocessor would otherwise split the
  // macro's arguments at the comma inside them.
  EXPECT_EQ(ui->value("renameDialogData"), json({{"id", "p"}}));
  // The data belongs to the open dialog, so closing it leaves null even when the call passes data.
  ui->setShowRenameDialog(false, json{{"id", "p"}});
  EXPECT_TRUE(ui->value("renameDialogData").is_null());

  // Editor only: either sidebar shown hides both; both hidden shows both.
  for (auto [main, scene, after] : {std::tuple{true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}}) {
    // Both sidebars are set anew in each round, so the outcome depends on the row alone and not on
    // the round before.
    ui->setLayout(main, scene);
    ui->setMinimalLayout();
    EXPECT_EQ(ui->value("showMainSidebar"), after) << main << scene;
    EXPECT_EQ(ui->value("showSceneSidebar"), after) << main << scene;
  }

  // One notification per operation, naming what changed.
  notifications.clear();
  // The last round above left both sidebars shown. Setting false and true therefore changes only
  // the main one, and the scene sidebar, set to the value it had, is not named.
  ui->setLayout(false, true);
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0], store::Observable::Fields{"showMainSidebar"});
}

TEST_F(UIStoreTest, NavigationRules) {
  activeScript = "script-1";
  ui->setMobileMainSidebarOpen(true);
  // The store starts in the script view, so this call asks for the view already shown and must
  // leave the open drawer as it is.
  ui->navigateTo("script");
  EXPECT_EQ(ui->value("mobileMainSidebarOpen"), true) << "the view already shown: nothing changes";

  ui->navigateToEntityViewer("scenes", "script-1");
  EXPECT_EQ(ui->currentView(), "scenes");
  EXPECT_EQ(ui->value("entityViewerScriptId"), "script-1");
  EXPECT_EQ(ui->value("mobileMainSidebarOpen"), false);
  EXPECT_EQ(activeScriptClears, 0) << "the entity view keeps the active script";

  ui->navigateToScript();
  ui->setMobileSceneSidebarOpen(true);
  ui->navigateTo("trash");
  EXPECT_EQ(ui->currentView(), "trash");
  EXPECT_EQ(activeScriptClears, 1);
  EXPECT_EQ(ui->value("mobileSceneSidebarOpen"), false);

  // The narrow layout's History button toggles the panel and opens its drawer, in one step.
  notifications.clear();
  // Opening the drawer also flips the panel, so two openings with a close of the drawer between
  // them leave the panel at true and then at false. Closing the drawer alone does not touch the
  // panel.
  ui->openHistoryDrawer();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(ui->value("mobileHistoryPanelOpen"), true);
  EXPECT_EQ(ui->value("showHistoryPanel"), true);
  ui->setMobileHistoryPanelOpen(false);
  ui->openHistoryDrawer();
  EXPECT_EQ(ui->value("mobileHistoryPanelOpen"), true);
  EXPECT_EQ(ui->value("showHistoryPanel"), false);
  ui->navigateToScript();
  EXPECT_EQ(ui->value("mobileHistoryPanelOpen"), false) << "navigation closes the history drawer too";

  ui->navigateToProject("project-a");
  EXPECT_EQ(ui->currentView(), "project");
  EXPECT_EQ(ui->value("projectViewerId"), "project-a");
  ui->navigateTo("script");
  // The count has stood at 1 since the trash view was opened, so it also shows that the project
  // view just before made no further call.
  EXPECT_EQ(activeScriptClears, 1) << "going to the script view closes nothing";
}

TEST_F(UIStoreTest, TheTreeOrderIsWritten300msAfterTheLastChange) {
  ui->loadPreferencesFromDB("user-1");
  ui->setUIOrderDebounced(R"({"privateProjects":["a"]})");
  clock.advance(200);
  // The second change starts the wait again. With the first at 0 and this one at 200, a wait that
  // was not restarted would end at 300, but the write comes at 500.
  ui->setUIOrderDebounced(R"({"privateProjects":["b"]})");
  clock.advance(299);
  // uiOrder() gives the order already taken over, while getUIOrderObject() prefers the one still
  // waiting. Between a change and its write the two differ.
  EXPECT_FALSE(ui->uiOrder().has_value());
  EXPECT_FALSE(stored().has_value());
  EXPECT_EQ(ui->getUIOrderObject()["privateProjects"], json::array({"b"})) << "the waiting order is the latest";
  clock.advance(1);
  EXPECT_EQ(ui->uiOrder(), R"({"privateProjects":["b"]})");
  EXPECT_EQ((*stored())["uiOrder"], R"({"privateProjects":["b"]})");

  // Order operations build on a change still waiting, so two in a row both take effect.
  ui->addProjectToOrder("private", "p1");
  ui->addScriptToOrder("p1", "s1");
  ui->addScriptToOrder("p1", "s2");
  ui->removeProjectFromOrder("b");
  ui->addProjectToOrder("public", "b");
  ui->removeScriptFromOrder("p1", "s1");
  // The project gets its first script and loses it again, and its entry goes with the last script:
  // p2 does not appear in the result below.
  ui->updateScriptOrder("p2", {"s9"});
  ui->removeScriptFromOrder("p2", "s9");
  clock.advance(kUIOrderWriteDelayMs);
  EXPECT_EQ(ui->getUIOrderObject(),
            json::parse(R"({"privateProjects":["p1"],"publicProjects":["b"],"scripts":{"p1":["s2"]}})"));
  EXPECT_EQ(json::parse((*stored())["uiOrder"].get<std::string>()), ui->getUIOrderObject());

  // An empty list given here is kept as it is, so p1 stays as an empty entry, unlike after
  // removing a project's last script with removeScriptFromOrder.
  ui->moveScriptBetweenProjects("p1", {}, "p3", {"s2"});
  ui->updateProjectOrder("private", {"p3", "p1"});
  // Any type other than "private" is taken as the public list.
  ui->updateProjectOrder("anything", {"b", "p4"});
  ui->flushUIOrder();
  EXPECT_EQ(ui->getUIOrderObject(),
            json::parse(R"({"privateProjects":["p3","p1"],"publicProjects":["b","p4"],"scripts":{"p1":[],"p3":["s2"]}})"));

  // setUIOrder stores at once and overtakes a waiting order.
  ui->setUIOrderDebounced(R"({"privateProjects":["late"]})");
  ui->setUIOrder(std::nullopt);
  // The wait of the overtaken order would end here. Had it not been cancelled, "late" would come
  // back after the order was cleared.
  clock.advance(kUIOrderWriteDelayMs);
  EXPECT_FALSE(ui->uiOrder().has_value());
  EXPECT_FALSE(stored()->contains("uiOrder")) << "an absent order replaces the stored one";
}

TEST_F(UIStoreTest, ClearingTheLastActiveScriptRemovesItFromTheRecord) {
  storeRecord({{"activeScriptId", "script-gone"}});
  ui->loadPreferencesFromDB("user-1");
  EXPECT_EQ(ui->lastActiveScriptId(), "script-gone");
  // The fixture reports no active script, so the write made here has no id to put in place of the
  // old one. The key itself goes from the record and is not left as null.
  ui->clearLastActiveScript();
  EXPECT_TRUE(logs.contains("[UIStore] Clearing lastActiveScriptId (script was deleted or not found)"));
  EXPECT_FALSE(ui->lastActiveScriptId().has_value());
  auto record = stored();
  ASSERT_TRUE(record.has_value());
  EXPECT_FALSE(record->contains("activeScriptId"));
  EXPECT_FALSE(logs.contains("Failed to save user preferences:"));
}

TEST_F(UIStoreTest, KeepingTheLayoutForANewUserStoresItUnderThatUser) {
  storeRecord({{"showMainSidebar", false}});
  ui->loadPreferencesFromDB("user-1");
  ui->setUIOrderDebounced(R"({"privateProjects":["p"]})");
  // The order set just before is still waiting under user-1. It must be written before the user
  // changes, or it would miss the record it belongs to; the layout then goes into a new record for
  // user-2.
  ui->keepLayoutFor("user-2");
  EXPECT_EQ(ui->currentUserId(), "user-2");
  EXPECT_EQ((*stored("user-1"))["uiOrder"], R"({"privateProjects":["p"]})") << "the waiting order went to its user";
  auto record = stored("user-2");
  ASSERT_TRUE(record.has_value());
  // False can only come from the layout of user-1, as the default is true.
  EXPECT_EQ((*record)["showMainSidebar"], false);
  EXPECT_EQ((*record)["uiOrder"], R"({"privateProjects":["p"]})");
}

}  // namespace
}  // namespace penlore::workspace
