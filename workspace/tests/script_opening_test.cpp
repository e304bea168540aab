// Opening scripts and the trash through the bridge, as the writer does it, on the real program:
// one operation opens a script wherever it is chosen (a script made in the project view or while
// the trash is shown included), the trash view and a trashed script's preview, the project the
// new-script dialog offers, the names the core refuses, and the lists and counts the views draw.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "common/log.h"
#include "common/scheduler.h"
#include "store/name_rules.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The program with the toasts it sent; closed when the test's run ends.
struct Program : testing::ProgramRun {
  explicit Program(const fs::path& root) : ProgramRun(root) {
    app.subscribe([this](const std::string& event, const json& data) {
      if (event == "toast") toasts.push_back(data);
    });
  }
  ~Program() { close(); }
  json stores() { return invoke("app.stores").value(); }
  json store(const char* name) { return stores()[name]; }
  std::string view() { return store("UIStore")["currentView"]; }
  json sample() { return store("ProjectsStore")["privateProjects"][0]; }

  std::vector<json> toasts;
};

class ScriptOpeningTest : public testing::ProgramTest {};

// A script made while the project view or the trash is shown used to be marked in the tree and
// loaded, but the view stayed where it was.
TEST_F(ScriptOpeningTest, AScriptMadeFromTheProjectViewOrTheTrashOpensInTheScriptView) {
  Program program(root);
  program.start();
  const std::string projectId = program.invoke("projects.createProject", {{"name", "Overview"}}).value()["id"];
  struct Case {
    const char* from;
    const char* method;
    json params;
    const char* view;
  };
  const Case cases[] = {
      {"the project view", "ui.navigateToProject", {{"projectId", projectId}}, "project"},
      {"the trash", "trash.open", json::object(), "trash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    ASSERT_TRUE(program.invoke(c.method, c.params).ok());
    ASSERT_EQ(program.view(), c.view);
    auto created = program.invoke("projects.createScript", {{"title", std::string("From ") + c.from}, {"projectId", projectId}});
    ASSERT_TRUE(created.ok()) << created.errorMessage();
    program.clock().runPending();
    const std::string id = created.value()["id"];
    EXPECT_EQ(program.view(), "script");
    EXPECT_EQ(program.store("ScriptStore")["activeScriptId"], id);
    EXPECT_EQ(program.store("ProjectsStore")["activeItemId"], id);
  }
}

TEST_F(ScriptOpeningTest, OpeningAScriptMarksItLoadsItAndShowsTheScriptView) {
  Program program(root);
  program.start();
  const std::string scriptId = program.sample()["scripts"][0]["id"];
  ASSERT_TRUE(program.invoke("ui.navigateTo", {{"view", "favorites"}}).ok());
  ASSERT_TRUE(program.store("ScriptStore")["activeScriptId"].is_null());

  auto opened = program.invoke("script.open", {{"scriptId", scriptId}});
  ASSERT_TRUE(opened.ok()) << opened.errorMessage();
  EXPECT_EQ(opened.value()["id"], scriptId);
  EXPECT_EQ(program.view(), "script");
  EXPECT_EQ(program.store("ScriptStore")["activeScriptId"], scriptId);
  EXPECT_EQ(program.store("ProjectsStore")["activeItemId"], scriptId);

  // A script the tree does not hold is not opened, and the view stays.
  ASSERT_TRUE(program.invoke("ui.navigateTo", {{"view", "favorites"}}).ok());
  EXPECT_FALSE(program.invoke("script.open", {{"scriptId", "script-none0000001"}}).ok());
  EXPECT_EQ(program.view(), "favorites");
  EXPECT_EQ(program.invoke("script.open", json::object()).error().code, "bad_params");
}

// The preview used to say "This script has no content" for every script: the view looked for
// the blocks where the stored document does not keep them.
TEST_F(ScriptOpeningTest, TheTrashedSamplesPreviewShowsItsStoredText) {
  Program program(root);
  program.start();
  const json project = program.sample();
  const std::string scriptId = project["scripts"][0]["id"];
  ASSERT_TRUE(program.invoke("projects.deleteScript", {{"scriptId", scriptId}, {"projectId", project["id"]}}).ok());
  ASSERT_TRUE(program.invoke("trash.open").ok());
  EXPECT_EQ(program.view(), "trash");
  json trash = program.store("TrashStore");
  ASSERT_EQ(trash["trashRows"].size(), 1u);
  EXPECT_EQ(trash["trashRows"][0]["id"], scriptId);
  EXPECT_EQ(trash["trashCount"], 1);

  ASSERT_TRUE(program.invoke("trash.openPreview", {{"id", scriptId}}).value()["loaded"].get<bool>());
  trash = program.store("TrashStore");
  EXPECT_EQ(trash["selectedTrashItemId"], scriptId);
  EXPECT_EQ(trash["trashedScriptTitle"], "Untitled Screenplay");
  ASSERT_GT(trash["trashedScriptPreview"].size(), 10u);
  EXPECT_EQ(trash["trashedScriptPreview"][0], (json{{"type", "heading"}, {"text", "INT. WRITER'S BRAIN - DAY"}}));
  EXPECT_FALSE(trash.contains("trashedScriptContent"));

  // Leaving the trash view closes the preview.
  ASSERT_TRUE(program.invoke("ui.navigateTo", {{"view", "settings"}}).ok());
  trash = program.store("TrashStore");
  EXPECT_TRUE(trash["selectedTrashItemId"].is_null());
  EXPECT_EQ(trash["trashedScriptPreview"], json::array());
}

TEST_F(ScriptOpeningTest, TheNewScriptDialogOffersTheProjectTheCoreChooses) {
  Program program(root);
  program.start();
  const std::string sampleId = program.sample()["id"];  // "Your First Project", its script open
  const std::string alpha = program.invoke("projects.createProject", {{"name", "Alpha"}}).value()["id"];
  auto offered = [&](json projectId) {
    EXPECT_TRUE(program.invoke("script.openNewScriptDialog", {{"projectId", projectId}}).ok());
    const json ui = program.store("UIStore");
    EXPECT_TRUE(ui["showNewScriptDialog"].get<bool>());
    return ui["newScriptTargetProjectId"];
  };
  EXPECT_EQ(offered(alpha), alpha);
  EXPECT_EQ(offered(nullptr), sampleId);  // the open script's project
  ASSERT_TRUE(program.invoke("ui.navigateTo", {{"view", "favorites"}}).ok());
  EXPECT_EQ(offered(nullptr), alpha);  // nothing open: the first by name
}

TEST_F(ScriptOpeningTest, NamesAreTrimmedAndRefusalsCarryTheCatalogueText) {
  Program program(root);
  program.start();
  auto tooLong = program.invoke("projects.createProject", {{"name", std::string(5000, 'x')}});
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error().key, store::kNameTooLongKey);
  auto blank = program.invoke("projects.createProject", {{"name", " \t "}});
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().key, store::kNameRequiredKey);
  ASSERT_EQ(program.store("ProjectsStore")["privateProjects"].size(), 1u);

  const std::string id = program.invoke("projects.createProject", {{"name", "  Noir  "}}).value()["id"];
  auto renamed = program.invoke("projects.renameProject", {{"id", id}, {"name", std::string(201, 'y')}, {"isPrivate", true}});
  EXPECT_EQ(renamed.error().key, store::kNameTooLongKey);
  const json lists = program.store("ListsStore");
  EXPECT_EQ(lists["projectsByName"][0]["name"], "Noir");
}

TEST_F(ScriptOpeningTest, ProjectsAreSortedForTheInterfaceLanguage) {
  auto names = [](Program& program) {
    std::vector<std::string> out;
    const json lists = program.store("ListsStore");
    for (const json& project : lists["projectsByName"]) out.push_back(project["name"]);
    return out;
  };
  {
    Program program(root);
    program.start();
    for (const char* name : {"cz", "çay"}) ASSERT_TRUE(program.invoke("projects.createProject", {{"name", name}}).ok());
    EXPECT_EQ(names(program), (std::vector<std::string>{"çay", "cz", "Your First Project"}));
    // Turkish has ç as a letter of its own, after c.
    ASSERT_TRUE(program.invoke("locale.set", {{"code", "tr"}}).ok());
    EXPECT_EQ(names(program), (std::vector<std::string>{"cz", "çay", "Your First Project"}));
  }
  // The next start sorts for the stored language at once.
  Program again(root);
  again.start();
  EXPECT_EQ(names(again), (std::vector<std::string>{"cz", "çay", "Your First Project"}));
}

TEST_F(ScriptOpeningTest, TheFavouritesAndTrashAreCountedForTheBadges) {
  Program program(root);
  program.start();
  const json project = program.sample();
  const std::string scriptId = project["scripts"][0]["id"];
  EXPECT_EQ(program.store("ListsStore")["favoriteCount"], 0);
  ASSERT_TRUE(program.invoke("projects.toggleScriptFavorite", {{"scriptId", scriptId}, {"projectId", project["id"]}}).ok());
  json lists = program.store("ListsStore");
  EXPECT_EQ(lists["favoriteCount"], 1);
  ASSERT_EQ(lists["favoriteScripts"].size(), 1u);
  EXPECT_EQ(lists["favoriteScripts"][0]["projectId"], project["id"]);
  ASSERT_TRUE(program.invoke("projects.deleteScript", {{"scriptId", scriptId}, {"projectId", project["id"]}}).ok());
  EXPECT_EQ(program.store("ListsStore")["favoriteCount"], 0);
  EXPECT_EQ(program.store("TrashStore")["trashCount"], 1);
}

}  // namespace
}  // namespace penlore::workspace
