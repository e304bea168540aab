// The project tree and the trash through the bridge, on the real program: the sample project's
// place in the tree order, the toasts the operations send, the stores the views mirror, and the
// tree order kept across a restart.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "common/log.h"
#include "common/scheduler.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/tests/program_run.h"
#include "workspace/script_session.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Records toast and store events from construction on, so those sent during start() are kept too.
// Each test calls start() itself.
struct Program : testing::ProgramRun {
  explicit Program(const fs::path& root) : ProgramRun(root) {
    app.subscribe([this](const std::string& event, const json& data) {
      if (event == "toast") toasts.push_back(data);
      if (event == "store") stores.push_back(data);
    });
  }
  // Closing here, in the destructor's body, means the vectors still exist if the shutdown sends
  // events. It also closes the database before another Program opens the same folder.
  ~Program() { close(); }
  // Each call asks for the stores afresh, so a result kept in a variable does not follow later
  // commands.
  json tree() { return invoke("app.stores").value()["ProjectsStore"]; }
  // Reads the order as an object from the UI store itself; the UIStore entry of app.stores carries
  // it as a string in uiOrder.
  json order() { return initializer->ui()->getUIOrderObject(); }
  // The catalogue key of the last toast.
  std::string lastToastKey() const { return toasts.empty() ? "" : toasts.back()["title"][0]["key"].get<std::string>(); }

  // Grows over the whole run, so a check on the last toast must come directly after the command it
  // belongs to.
  std::vector<json> toasts;
  // Tests clear this before a command when they need to know that an event, or the lack of one,
  // stems from what follows.
  std::vector<json> stores;
};

// Each test has its own data folder, removed afterwards. Two Programs created in turn on the same
// root act as a restart.
class ProjectCommandsTest : public testing::ProgramTest {};

TEST_F(ProjectCommandsTest, TheSampleProjectIsPlacedInTheTreeOrderAndExpanded) {
  Program program(root);
  program.start();
  const json tree = program.tree();
  // Stops the test before the lookups at index 0 below, which need the one project that start-up
  // creates.
  ASSERT_EQ(tree["privateProjects"].size(), 1u);
  const std::string projectId = tree["privateProjects"][0]["id"];
  const std::string scriptId = tree["privateProjects"][0]["scripts"][0]["id"];
  EXPECT_EQ(program.order()["privateProjects"], json::array({projectId}));
  EXPECT_EQ(program.order()["scripts"][projectId], json::array({scriptId}));
  const json ui = program.invoke("app.stores").value()["UIStore"];
  EXPECT_EQ(ui["openProjects"], json::array({projectId}));
  ASSERT_TRUE(ui["uiOrder"].is_string());  // stored at once, with the preferences

  // Deleting the open script closes it.
  ASSERT_TRUE(program.invoke("projects.deleteScript", {{"scriptId", scriptId}, {"projectId", projectId}}).ok());
  // Read again after the deletion, since the snapshots above still show the state before it.
  const json stores = program.invoke("app.stores").value();
  EXPECT_TRUE(stores["ScriptStore"]["activeScriptId"].is_null());
  EXPECT_TRUE(stores["ProjectsStore"]["activeItemId"].is_null());
}

TEST_F(ProjectCommandsTest, DeletingTheOpenScriptForgetsItForTheNextStart) {
  Program program(root);
  program.start();
  const json project = program.tree()["privateProjects"][0];
  const std::string scriptId = project["scripts"][0]["id"];
  ASSERT_TRUE(program.invoke("projects.deleteScript", {{"scriptId", scriptId}, {"projectId", project["id"]}}).ok());
  // Looks at the stored row rather than the store in memory. The clock is not advanced after the
  // deletion, so the change has to be in the database without waiting for a delayed write.
  auto prefs = program.initializer->database().get().value()->findById(
      "user_preferences", "prefs-" + program.initializer->session()->userId());
  // Two separate conditions: the read succeeded, and it found a row. Both must hold before the
  // double dereference below.
  ASSERT_TRUE(prefs.ok() && *prefs);
  // The key has to be gone altogether; a key left with a null value would still count as
  // contained.
  EXPECT_FALSE((**prefs).contains("activeScriptId"));
}

TEST_F(ProjectCommandsTest, OperationsSendTheirToastsAsCatalogueKeysAndTheTrashIsMirrored) {
  Program program(root);
  program.start();
  auto created = program.invoke("projects.createProject", {{"name", "Noir"}});
  ASSERT_TRUE(created.ok()) << created.errorMessage();
  const std::string projectId = created.value()["id"];
  auto script = program.invoke("projects.createScript", {{"title", "Pilot"}, {"projectId", projectId}});
  ASSERT_TRUE(script.ok()) << script.errorMessage();
  const std::string scriptId = script.value()["id"];

  ASSERT_TRUE(program.invoke("projects.deleteScript", {{"scriptId", scriptId}, {"projectId", projectId}}).ok());
  EXPECT_EQ(program.lastToastKey(), "toasts.projects.scriptMovedToTrash");
  EXPECT_EQ(program.toasts.back()["type"], "success");
  const json trash = program.invoke("app.stores").value()["TrashStore"];
  ASSERT_EQ(trash["trashedScripts"].size(), 1u);
  // The trash entry names the project the script came from, although that project is still in the
  // tree.
  EXPECT_EQ(trash["trashedScripts"][0]["projectName"], "Noir");
  // Any position will do, because one command may send events for several stores.
  EXPECT_TRUE(std::any_of(program.stores.begin(), program.stores.end(),
                          [](const json& e) { return e["store"] == "TrashStore"; }));

  // A failure answers with the toast's key and sends the error toast.
  auto failed = program.invoke("projects.deleteScript", {{"scriptId", "script-none0000001"}, {"projectId", projectId}});
  ASSERT_FALSE(failed.ok());
  // The error code equals the toast's catalogue key, so the caller and the toast report the same
  // failure.
  EXPECT_EQ(failed.error().code, "toasts.projects.failedToDeleteScript");
  EXPECT_EQ(program.lastToastKey(), "toasts.projects.failedToDeleteScript");
  EXPECT_EQ(program.toasts.back()["type"], "error");
  // Dropping a project inside itself is refused with the general code bad_params, not with a
  // catalogue key as above.
  auto bad = program.invoke("projects.moveTreeNode",
                            {{"dragged", "project:" + projectId}, {"target", "project:" + projectId}, {"position", "inside"}});
  EXPECT_EQ(bad.error().code, "bad_params");

  auto restored = program.invoke("trash.restoreScript", {{"scriptId", scriptId}});
  ASSERT_TRUE(restored.ok());
  EXPECT_EQ(program.lastToastKey(), "toasts.trash.scriptRestored");
  // Index 1 is Noir, listed after the sample project. The script returns to the project it was
  // deleted from.
  EXPECT_EQ(program.tree()["privateProjects"][1]["scripts"][0]["id"], scriptId);

  // Puts Noir in the trash first, so that emptying it below has something to remove.
  ASSERT_TRUE(program.invoke("projects.deleteProject", {{"projectId", projectId}, {"isPrivate", true}}).ok());
  EXPECT_EQ(program.lastToastKey(), "toasts.projects.projectMovedToTrash");
  ASSERT_TRUE(program.invoke("trash.emptyTrash").ok());
  EXPECT_EQ(program.lastToastKey(), "toasts.trash.trashEmptied");
}

TEST_F(ProjectCommandsTest, TheTreeOrderIsWrittenAfterItsDelayAndTheTreeFollowsItAfterARestart) {
  // Declared outside the block because the ids are compared after the first Program has been
  // destroyed.
  std::string sample, noir;
  {
    Program program(root);
    program.start();
    sample = program.tree()["privateProjects"][0]["id"];
    noir = program.invoke("projects.createProject", {{"name", "Noir"}}).value()["id"];
    ASSERT_TRUE(program.invoke("projects.moveTreeNode",
                               {{"dragged", "project:" + noir}, {"target", "project:" + sample}, {"position", "before"}})
                    .ok());
    // The tree shows the new order at once, before the clock reaches the delayed write.
    EXPECT_EQ(program.tree()["privateProjects"][0]["id"], noir);
    // Moves the manual clock by the full delay; without this the write would be left to the flush
    // on closing.
    program.clock().advance(kUIOrderWriteDelayMs);
  }
  Program again(root);
  again.start();
  const json tree = again.tree();
  ASSERT_EQ(tree["privateProjects"].size(), 2u);
  EXPECT_EQ(tree["privateProjects"][0]["id"], noir);
  EXPECT_EQ(tree["privateProjects"][1]["id"], sample);
}

TEST_F(ProjectCommandsTest, ADroppedTreeNodeIsMovedByTheCoreAndStaysThereAfterARestart) {
  std::string sample, samplePilot, noir, first, second;
  {
    Program program(root);
    program.start();
    sample = program.tree()["privateProjects"][0]["id"];
    samplePilot = program.tree()["privateProjects"][0]["scripts"][0]["id"];
    noir = program.invoke("projects.createProject", {{"name", "Noir"}}).value()["id"];
    first = program.invoke("projects.createScript", {{"title", "First"}, {"projectId", noir}}).value()["id"];
    second = program.invoke("projects.createScript", {{"title", "Second"}, {"projectId", noir}}).value()["id"];
    const std::string s = "script:";

    // The places a drag is offered: the keyboard's gaps and the other project; a pointer's rows.
    const json keyboard = program.invoke("projects.dropTargets", {{"dragged", s + second}, {"keyboard", true}}).value();
    // Noir holds first, second. For second that leaves the sample project or the gap before first;
    // the gap where it already lies is not offered.
    EXPECT_EQ(keyboard, json::parse(R"([{"target":"project:)" + sample + R"(","position":"on"},
                                        {"target":"script:)" + first + R"(","position":"before"}])"));
    const json pointer = program.invoke("projects.dropTargets", {{"dragged", s + second}, {"keyboard", false}}).value();
    EXPECT_EQ(pointer.size(), 2u);

    // A drop that moves nothing answers so and changes nothing.
    program.stores.clear();
    // In first, second the first script already stands before the second, so this valid request
    // succeeds with moved false instead of failing.
    auto stays = program.invoke("projects.moveTreeNode", {{"dragged", s + first}, {"target", s + second}, {"position", "before"}});
    ASSERT_TRUE(stays.ok()) << stays.errorMessage();
    EXPECT_EQ(stays.value(), json({{"moved", false}}));
    EXPECT_TRUE(program.stores.empty());

    // Second on First takes its place; the sample's script dropped on Noir goes to its end.
    auto reordered = program.invoke("projects.moveTreeNode", {{"dragged", s + second}, {"target", s + first}, {"position", "on"}});
    // Index and count describe the list after the move: second, first, with the dragged script at
    // 0 of 2.
    EXPECT_EQ(reordered.value(), json({{"moved", true}, {"move", "reorderScript"}, {"parentId", noir}, {"index", 0}, {"count", 2}}));
    auto moved = program.invoke("projects.moveTreeNode",
                                {{"dragged", s + samplePilot}, {"target", "project:" + noir}, {"position", "on"}});
    // Dropped on a project, the script goes to the end: second, first, samplePilot gives index 2
    // and count 3.
    EXPECT_EQ(moved.value(),
              json({{"moved", true}, {"move", "moveScriptBetweenProjects"}, {"parentId", noir}, {"index", 2}, {"count", 3}}));
    // The page hears of the move as a store event.
    EXPECT_TRUE(std::any_of(program.stores.begin(), program.stores.end(), [](const json& e) {
      // The events were last cleared before the drop that moved nothing, so either of the two
      // moves since then can satisfy this.
      return e["store"] == "ProjectsStore" && e["changes"].contains("privateProjects");
    }));
    auto project = program.invoke("projects.moveTreeNode",
                                  {{"dragged", "project:" + noir}, {"target", "project:" + sample}, {"position", "on"}});
    // Projects have no parent, hence the null parentId. Noir goes from index 1 to 0 in a list of
    // two.
    EXPECT_EQ(project.value(), json({{"moved", true}, {"move", "reorderProject"}, {"parentId", nullptr}, {"index", 0}, {"count", 2}}));
    program.clock().advance(kUIOrderWriteDelayMs);
  }
  Program again(root);
  again.start();
  const json tree = again.tree()["privateProjects"];
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0]["id"], noir);
  std::vector<std::string> scripts;
  for (const json& script : tree[0]["scripts"]) scripts.push_back(script["id"]);
  // Both script moves must have been stored for this order to come back: the reorder within Noir
  // and the arrival from the sample project.
  EXPECT_EQ(scripts, (std::vector<std::string>{second, first, samplePilot}));
  EXPECT_TRUE(tree[1]["scripts"].empty());
}

TEST_F(ProjectCommandsTest, AScriptsListsAreReadWhileItIsExpandedOrViewedAndAfterARestart) {
  std::string scriptId;
  {
    Program program(root);
    program.start();
    program.clock().advance(5000);  // the sample's entities extracted and stored
    const json summary = program.tree()["privateProjects"][0]["scripts"][0];
    scriptId = summary["id"];
    // Without scenes, the size comparison below would hold for an empty list as well and prove
    // nothing.
    ASSERT_GT(summary["sceneCount"].get<int>(), 0);
    // The summary already has its counts while the script is collapsed; the lists themselves are
    // absent until they are needed.
    EXPECT_FALSE(program.tree()["scriptChildren"].contains(scriptId));

    program.stores.clear();
    ASSERT_TRUE(program.invoke("ui.toggleScript", {{"id", scriptId}}).ok());
    const json children = program.tree()["scriptChildren"][scriptId];
    EXPECT_EQ(children["scenes"].size(), summary["sceneCount"].get<std::size_t>());
    EXPECT_EQ(children["characters"].size(), summary["characterCount"].get<std::size_t>());
    // The page learns of them through a store event.
    EXPECT_TRUE(std::any_of(program.stores.begin(), program.stores.end(), [](const json& e) {
      return e["store"] == "ProjectsStore" && e["changes"].contains("scriptChildren");
    }));
    ASSERT_TRUE(program.invoke("ui.toggleScript", {{"id", scriptId}}).ok());
    // Collapsing removes the script's entry entirely rather than leaving empty lists under its id.
    EXPECT_EQ(program.tree()["scriptChildren"], json::object());

    // A list view of the script reads them too; expanded again, they stay across a restart.
    ASSERT_TRUE(program.invoke("ui.navigateToEntityViewer", {{"view", "characters"}, {"scriptId", scriptId}}).ok());
    // The script is collapsed at this point, so the list view alone is the reason its lists are
    // present.
    EXPECT_TRUE(program.tree()["scriptChildren"].contains(scriptId));
    ASSERT_TRUE(program.invoke("ui.toggleScript", {{"id", scriptId}}).ok());
    // Gives delayed writes time to run before the program closes.
    program.clock().advance(5000);
  }
  Program again(root);
  again.start();
  // Nothing is toggled or opened in this run, so the lists depend on restored state. A missing
  // entry would read as null, which counts as empty, and fail here.
  EXPECT_FALSE(again.tree()["scriptChildren"][scriptId]["scenes"].empty());
}

}  // namespace
}  // namespace penlore::workspace
