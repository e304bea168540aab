// The global shortcut dispatcher's decisions on the real program (shortcuts.runGlobal): which
// actions run, what they change, the reasons of those that do not, and the log line of each.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "account/user_store.h"
#include "workspace/cloud_services.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

struct Program : testing::ProgramRun {
  using ProgramRun::ProgramRun;
  // Closes the program while the derived object is still whole, before the base destructor runs.
  ~Program() { close(); }
  // Fetches the stores anew on each call, so a test that compares before and after has to keep its
  // own copy.
  json ui() { return invoke("app.stores").value()["UIStore"]; }
  // A refused action still answers successfully, with executed false and a reason. Only a call
  // that itself fails is a test failure here, and it yields null so that the caller's comparison
  // fails too.
  json run(const std::string& id) {
    auto answer = invoke("shortcuts.runGlobal", {{"actionId", id}});
    EXPECT_TRUE(answer.ok()) << answer.errorMessage();
    return answer.ok() ? answer.value() : json(nullptr);
  }
};

class GlobalShortcutActions : public testing::ProgramTest {};

TEST_F(GlobalShortcutActions, TheTogglesFlipTheirUIStoreFieldAndAreLogged) {
  Program program(root);
  program.start();
  const std::pair<const char*, const char*> toggles[] = {
      {"toggleFocusMode", "focusModeEnabled"},         {"togglePagination", "paginationEnabled"},
      {"toggleCommentingMode", "commentingModeEnabled"}, {"toggleOutlineVisible", "outlineVisible"},
      {"toggleHistoryPanel", "showHistoryPanel"},      {"toggleScrollSync", "scrollSyncEnabled"},
      {"toggleShowSceneNotes", "showSceneNotes"},      {"toggleShowOutlinesInSidebar", "showOutlinesInSidebar"},
  };
  for (const auto& [id, field] : toggles) {
    SCOPED_TRACE(id);
    // Read just before the action, so the test does not depend on the default of any field.
    const bool before = program.ui()[field];
    // Compares the whole answer, so an action that ran must not carry a reason.
    EXPECT_EQ(program.run(id), (json{{"executed", true}}));
    EXPECT_EQ(program.ui()[field], !before);
    EXPECT_TRUE(logs.contains(std::string("[Shortcuts] Global action triggered: ") + id));
  }
}

TEST_F(GlobalShortcutActions, MinimalLayoutHidesBothSidebarsWhenEitherIsShownElseShowsBoth) {
  Program program(root);
  program.start();
  // The sidebars shown beforehand and the state that both must have afterwards.
  struct Case {
    bool main, scene;
    bool expected;
  };
  // One visible sidebar is enough to hide both: {true, false} ends with both hidden, not with the
  // two swapped. Only {false, false} brings them back.
  const Case cases[] = {{true, true, false}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main) + std::to_string(c.scene));
    ASSERT_TRUE(program.invoke("ui.setLayout", {{"showMain", c.main}, {"showScene", c.scene}}).ok());
    // Checks that the starting layout took effect, since the result would otherwise say nothing
    // about this case.
    ASSERT_EQ(program.ui()["showMainSidebar"], c.main);
    EXPECT_EQ(program.run("setMinimalLayout")["executed"], true);
    EXPECT_EQ(program.ui()["showMainSidebar"], c.expected);
    EXPECT_EQ(program.ui()["showSceneSidebar"], c.expected);
  }
}

TEST_F(GlobalShortcutActions, CreationOpensItsDialogTheNewScriptOneOfferingTheOpenScriptsProject) {
  Program program(root);
  program.start();
  // The open script lies in the sample project; "Aardvark" comes first by name.
  ASSERT_FALSE(program.invoke("app.stores").value()["ScriptStore"]["activeScriptId"].is_null());
  // Taken before "Aardvark" exists, while the sample is the first project in the list.
  const std::string sample = program.invoke("app.stores").value()["ProjectsStore"]["privateProjects"][0]["id"];
  ASSERT_TRUE(program.invoke("projects.createProject", {{"name", "Aardvark"}}).ok());
  program.clock().runPending();
  EXPECT_EQ(program.run("createProject"), (json{{"executed", true}}));
  EXPECT_EQ(program.ui()["showNewProjectDialog"], true);
  EXPECT_EQ(program.run("createScript"), (json{{"executed", true}}));
  EXPECT_EQ(program.ui()["showNewScriptDialog"], true);
  // Offering simply the first project by name would give "Aardvark" here.
  EXPECT_EQ(program.ui()["newScriptTargetProjectId"], sample);
  EXPECT_TRUE(logs.contains("[Shortcuts] Global action triggered: createScript"));
  EXPECT_EQ(program.invoke("app.stores").value()["ShortcutsStore"]["globalActionRefusals"], json::object())
      << "with a user and projects every global action runs";
}

TEST_F(GlobalShortcutActions, RefusalsCarryTheirReasonChangeNothingAndAreLogged) {
  Program program(root);
  program.start();
  // A copy of the list, so the loop is not affected by the store changing with each deletion.
  const json privateProjects = program.invoke("app.stores").value()["ProjectsStore"]["privateProjects"];
  for (const json& project : privateProjects) {
    ASSERT_TRUE(program.invoke("projects.deleteProject", {{"projectId", project["id"]}, {"isPrivate", true}}).ok());
  }
  program.clock().runPending();
  ASSERT_TRUE(program.invoke("app.stores").value()["ProjectsStore"]["privateProjects"].empty());

  struct Case {
    const char* id;
    bool signedOut;
    const char* reason;
  };
  // The order matters, because the user is never signed in again: the unknown actions also run
  // without a user and must still be called unknown. The second case lacks both user and projects,
  // and the missing user is the reason given.
  const Case cases[] = {
      {"createScript", false, "No projects available"},
      {"createScript", true, "No user logged in"},
      {"createProject", true, "No user logged in"},
      // Search belongs to the search button, editor actions to the editor.
      {"openSearchDialog", false, "Unknown global action"},
      {"formatCharacter", false, "Unknown global action"},
      {"noSuchAction", false, "Unknown global action"},
  };
  // Reads the refusals afresh each time, because they change with the projects and the user. An
  // action that could run has no entry, so createProject appears only once the user is gone.
  auto refusals = [&] { return program.invoke("app.stores").value()["ShortcutsStore"]["globalActionRefusals"]; };
  // The dry run the window's dispatcher reads follows the projects and the user.
  EXPECT_EQ(refusals(), (json{{"createScript", "No projects available"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.signedOut ? " without a user" : ""));
    if (c.signedOut) program.initializer->cloud()->users().setCurrentUser(std::nullopt);
    if (c.signedOut) {
      EXPECT_EQ(refusals(), (json{{"createProject", "No user logged in"}, {"createScript", "No user logged in"}}));
    }
    // Taken after the sign-out, so anything that the sign-out itself changes is not blamed on the
    // action.
    const json before = program.ui();
    EXPECT_EQ(program.run(c.id), (json{{"executed", false}, {"reason", c.reason}}));
    // Compares the whole UIStore, so a refused action may not open a dialog or move any other
    // field.
    EXPECT_EQ(program.ui(), before);
    EXPECT_TRUE(logs.contains(std::string("[Shortcuts] Global action ") + c.id + " not executed: " + c.reason));
  }
}

TEST_F(GlobalShortcutActions, TheActionTableSaysWhichActionsTheGlobalDispatcherRuns) {
  Program program(root);
  program.start();
  const json actions = program.invoke("app.definitions").value()["shortcutActions"];
  int runs = 0;
  for (const json& action : actions) {
    const bool global = action["globalDispatch"];
    // Holds in both directions: a global action left out of the dispatcher fails, and so does an
    // editor action let into it. openSearchDialog is the one exception.
    EXPECT_EQ(global, action["scope"] == "global" && action["id"] != "openSearchDialog") << action["id"];
    runs += global;
  }
  // The eight toggles, setMinimalLayout, createProject and createScript make 11. A new global
  // action has to change this number.
  EXPECT_EQ(runs, 11);
}

}  // namespace
}  // namespace penlore::workspace
