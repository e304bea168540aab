// The project tree's operations on real records and the tree they leave, loaded again through
// loadProjectsFromDB: creating, deleting, renaming, favourites, reordering and moving, and the
// tree order they record. The order here is kept the way the UI store keeps it.

#include "store/projects_actions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "store/name_rules.h"
#include "store/projects_loader.h"
#include "store/projects_store.h"
#include "store/tests/project_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using Ids = std::vector<std::string>;

// Keeps the list's order, so comparing the result checks the places of the records as well as
// which ones are there.
Ids ids(const json& list) {
  Ids out;
  for (const json& item : list) out.push_back(item["id"]);
  return out;
}

// Closes the loop the UI store normally closes: the hooks write into order, and the tree reads
// order back when it sorts. The ProjectWorld base is built before the members, so projectRecords
// exists by the time actions takes it, and tree must stay declared before actions for the same
// reason. The hooks and the order source capture this, so the fixture must stay where it was
// built.
struct ProjectsActionsTest : ::testing::Test, testing::ProjectWorld {
  ProjectsActionsTest() : actions(tree, projectRecords, hooks()) {
    // The source hands over a copy of order as it is at the moment of the call. A later change to
    // order is therefore not pushed into the tree; it shows after a reload or applyTreeOrder.
    tree.setTreeOrderSource([this] { return order; });
  }

  ProjectsHooks hooks() {
    ProjectsHooks h;
    auto section = [](const std::string& name) { return name == "private" ? "privateProjects" : "publicProjects"; };
    // The hook replaces the section's whole list, so a test can compare order with the complete
    // sequence of ids that an operation recorded.
    h.updateProjectOrder = [this, section](const std::string& s, const Ids& list) { order[section(s)] = list; };
    h.updateScriptOrder = [this](const std::string& projectId, const Ids& list) { order["scripts"][projectId] = list; };
    h.removeScriptFromOrder = [this](const std::string& projectId, const std::string& id) {
      json& list = order["scripts"][projectId];
      list.erase(std::remove(list.begin(), list.end(), json(id)), list.end());
      // A project whose last listed script leaves loses its key as well: a list holding one id
      // becomes empty when that id is removed, and the entry goes with it. The reference list
      // dangles after this erase, so it must stay the last use.
      if (list.empty()) order["scripts"].erase(projectId);
    };
    h.expandProject = [this](const std::string& id) { expanded.push_back(id); };
    // Both kinds of node land in one flat list, projects before scripts, and the delete test
    // compares exactly that sequence.
    h.collapseNodes = [this](const Ids& projects, const Ids& scripts) {
      collapsed.insert(collapsed.end(), projects.begin(), projects.end());
      collapsed.insert(collapsed.end(), scripts.begin(), scripts.end());
    };
    h.activeScriptId = [this] { return openScript; };
    h.closeActiveScript = [this] { openScript.reset(); };
    h.openScript = [this](const std::string& id) { openScript = id; };
    h.setActiveScriptTitle = [this](const std::string& title) { openTitle = title; };
    h.forgetLastActiveScript = [this](const std::string& id) { forgotten.push_back(id); };
    h.reloadTrash = [this] { ++trashReloads; };
    return h;
  }

  // The records go straight to the database and the tree learns of them only through the reload at
  // the end. The ids sort in the same order as the names, so with no recorded order the expected
  // tree is Alpha, Bravo and A1, A2, A3.
  void SetUp() override {
    project("project-a0000000001", "Alpha");
    project("project-b0000000001", "Bravo");
    project("project-p0000000001", "Public", "acct-1", false);
    script("script-a1000000001", "project-a0000000001", "A1");
    script("script-a2000000001", "project-a0000000001", "A2");
    script("script-a3000000001", "project-a0000000001", "A3");
    script("script-b1000000001", "project-b0000000001", "B1");
    reload();
  }

  // ASSERT_TRUE returns from this helper only, not from the test that called it. After a failed
  // load the test is marked as failed but goes on with the tree as it stands.
  void reload() { ASSERT_TRUE(loadProjectsFromDB(tree, *records, "acct-1", false)); }
  // Looks in both sections, so a test can ask for a project's scripts without knowing where a move
  // has put it. A missing project is recorded as a failure and gives an empty list, which lets the
  // test run on.
  Ids scriptsOf(const std::string& projectId) {
    for (const json* section : {&tree.privateProjects(), &tree.publicProjects()})
      for (const json& p : *section)
        if (p["id"] == projectId) return ids(p["scripts"]);
    ADD_FAILURE() << projectId << " is not in the tree";
    return {};
  }

  // Starts with nothing listed. The two sections are arrays of project ids, while scripts is an
  // object that maps a project id to its array of script ids.
  json order = {{"privateProjects", json::array()}, {"publicProjects", json::array()}, {"scripts", json::object()}};
  Ids expanded, collapsed, forgotten;
  std::optional<std::string> openScript, openTitle;
  int trashReloads = 0;
  common::LogCapture logs;
  ProjectsStore tree;
  ProjectsActions actions;
};

// In the second case the order lists a missing project and then Bravo: the missing one is skipped,
// Bravo comes first and Alpha, which is not listed, follows. The scripts work the same way: A3 is
// listed, so the result is A3, A1, A2.
TEST_F(ProjectsActionsTest, TheTreeFollowsTheOrderAndWhatTheOrderDoesNotListFollowsInIdOrder) {
  struct Case {
    const char* name;
    json privateOrder;
    json scriptOrder;
    Ids projects;
    Ids scripts;
  };
  const Case cases[] = {
      {"no order: the database's order", json::array(), json::array(),
       {"project-a0000000001", "project-b0000000001"}, {"script-a1000000001", "script-a2000000001", "script-a3000000001"}},
      {"listed first, then the rest; unknown ids ignored", {"project-gone000001", "project-b0000000001"},
       {"script-a3000000001", "script-none0000001"},
       {"project-b0000000001", "project-a0000000001"}, {"script-a3000000001", "script-a1000000001", "script-a2000000001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lists must be in place before the reload, because the load itself sorts the tree by
    // them.
    order["privateProjects"] = c.privateOrder;
    order["scripts"]["project-a0000000001"] = c.scriptOrder;
    reload();
    EXPECT_EQ(ids(tree.privateProjects()), c.projects);
    EXPECT_EQ(scriptsOf("project-a0000000001"), c.scripts);
  }
  // An order that changes after the tree was read (the preferences come later) sorts it again.
  order = {{"privateProjects", json::array()}, {"publicProjects", json::array()}, {"scripts", json::object()}};
  // Puts the tree back into id order first, so the new order seen below can only come from
  // applyTreeOrder.
  reload();
  order["privateProjects"] = {"project-b0000000001"};
  order["scripts"]["project-a0000000001"] = {"script-a2000000001"};
  tree.applyTreeOrder();
  EXPECT_EQ(ids(tree.privateProjects()), (Ids{"project-b0000000001", "project-a0000000001"}));
  EXPECT_EQ(scriptsOf("project-a0000000001"), (Ids{"script-a2000000001", "script-a1000000001", "script-a3000000001"}));
}

TEST_F(ProjectsActionsTest, CreatingAProjectAndAScriptWritesThemAddsThemLastAndOpensTheScript) {
  const std::string projectId = actions.createProject("  Noir  ", true, "acct-1");
  // Read from the database, not from the tree, which shows that the name was trimmed before it was
  // written: "  Noir  " is stored as "Noir".
  const json record = stored("projects", projectId);
  EXPECT_EQ(record["name"], "Noir");
  EXPECT_EQ(record["isPrivate"], true);
  EXPECT_EQ(record["userId"], "acct-1");
  EXPECT_EQ(ids(tree.privateProjects()).back(), projectId);
  EXPECT_TRUE(tree.publicProjects().size() == 1);  // new projects are private
  // The section as shown is recorded, so the projects the order did not list keep their places.
  EXPECT_EQ(order["privateProjects"], json({"project-a0000000001", "project-b0000000001", projectId}));

  const std::string scriptId = actions.createScript("Pilot", projectId);
  EXPECT_EQ(stored("scripts", scriptId)["projectId"], projectId);
  EXPECT_FALSE(stored("scripts", scriptId).contains("content"));  // opens as an empty document
  EXPECT_EQ(scriptsOf(projectId), Ids{scriptId});
  // The new project had no entry in the script order, so the first script creates one with a
  // single id.
  EXPECT_EQ(order["scripts"][projectId], json::array({scriptId}));
  EXPECT_EQ(expanded, Ids{projectId});
  EXPECT_EQ(openScript, scriptId);

  reload();  // what was written is what loads, in the same place
  EXPECT_EQ(ids(tree.privateProjects()).back(), projectId);
  EXPECT_EQ(scriptsOf(projectId), Ids{scriptId});
}

// The cases run one after another on the same fixture. Each must throw a ProjectsError with its
// exact message and key, and the write queue is compared once at the end, so a write from any one
// of them fails the test.
TEST_F(ProjectsActionsTest, CreatingRenamingOrFavouritingWhatTheTreeLacksFailsAndWritesNothing) {
  // Taken after SetUp, so the records seeded there do not count as writes made by the cases.
  const std::size_t before = queuedCount();
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* error;
    const char* key = "";  // the catalogue text the dialog shows
  };
  // One character past the limit of 200. The cases capture this string by reference, so it has to
  // be declared before them and outlive them.
  const std::string tooLong(201, 'x');
  // The script in "rename a script of another project" does exist, but under Bravo. Paired with
  // Alpha's id it counts as not found, so the script must belong to the project that is named.
  const Case cases[] = {
      {"script in an unknown project", [&] { actions.createScript("X", "project-none000001"); }, "Project not found"},
      {"blank project name", [&] { actions.createProject("   ", true, "acct-1"); }, "Project name is required",
       kNameRequiredKey},
      {"too long a project name", [&] { actions.createProject(tooLong, true, "acct-1"); },
       "Project name is longer than 200 characters", kNameTooLongKey},
      {"blank script title", [&] { actions.createScript(" \t", "project-a0000000001"); }, "Script title is required",
       kNameRequiredKey},
      {"too long a script title", [&] { actions.createScript(tooLong, "project-a0000000001"); },
       "Script title is longer than 200 characters", kNameTooLongKey},
      {"rename a project to blank", [&] { actions.renameProject("project-a0000000001", "", true, "acct-1"); },
       "Project name is required", kNameRequiredKey},
      {"rename a script to too long a title",
       [&] { actions.renameScript("script-a1000000001", tooLong, "project-a0000000001"); },
       "Script title is longer than 200 characters", kNameTooLongKey},
      {"rename an unknown project", [&] { actions.renameProject("project-none000001", "X", true, "acct-1"); },
       "Project not found"},
      {"rename a script of another project", [&] { actions.renameScript("script-b1000000001", "X", "project-a0000000001"); },
       "Script not found"},
      {"favourite an unknown script", [&] { actions.toggleScriptFavorite("script-none0000001", "project-a0000000001"); },
       "Script not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      // Records the failure without throwing, so the remaining cases still run.
      ADD_FAILURE() << "did not throw";
    } catch (const ProjectsError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
      EXPECT_EQ(e.key, c.key);
    }
  }
  EXPECT_TRUE(queuedSince(before).empty());
  EXPECT_TRUE(stored("projects", "project-none000001").is_null());
}

TEST_F(ProjectsActionsTest, DeletingAProjectTrashesItOnlyWhenItHasScriptRecords) {
  // Only trashed scripts: still script records, so the project goes to the trash too.
  ASSERT_TRUE(projectRecords.softDeleteScript("script-b1000000001").ok());
  // Bravo is listed first so that the last check can tell whether deleting it touched the recorded
  // order.
  order["privateProjects"] = {"project-b0000000001", "project-a0000000001"};
  // The result tells the two outcomes apart: true when the project went to the trash, false when
  // it was removed for good. Its only script was trashed through projectRecords, past the actions,
  // so the single trash reload counted below comes from this call.
  EXPECT_TRUE(actions.deleteProject("project-b0000000001", true));
  EXPECT_TRUE(isTrashed(stored("projects", "project-b0000000001")));
  EXPECT_EQ(trashReloads, 1);

  // No script records at all: gone for good, without the trash.
  project("project-e0000000001", "Empty");
  // The helper wrote the project straight to the database, so the tree has to be loaded again
  // before the project can be deleted through it.
  reload();
  EXPECT_FALSE(actions.deleteProject("project-e0000000001", true));
  EXPECT_TRUE(stored("projects", "project-e0000000001").is_null());
  EXPECT_EQ(trashReloads, 1);
  EXPECT_EQ(ids(tree.privateProjects()), Ids{"project-a0000000001"});
  // The order keeps the trashed project's place for its return.
  EXPECT_EQ(order["privateProjects"], json({"project-b0000000001", "project-a0000000001"}));
}

// Covers two ways for an open script to go: deleted itself, then taken along with its project. The
// second half builds on the first, so A2 is already in the trash when Alpha is deleted.
TEST_F(ProjectsActionsTest, DeletingTheOpenScriptOrItsProjectClosesItAndCollapsesTheirNodes) {
  openScript = "script-a2000000001";
  // The tree's active item is separate from the open script kept by the fixture. Both are set
  // here, because the delete has to clear both.
  tree.setActiveItemId("script-a2000000001");
  order["scripts"]["project-a0000000001"] = {"script-a2000000001"};
  actions.deleteScript("script-a2000000001", "project-a0000000001");
  EXPECT_TRUE(isTrashed(stored("scripts", "script-a2000000001")));
  EXPECT_EQ(scriptsOf("project-a0000000001"), (Ids{"script-a1000000001", "script-a3000000001"}));
  EXPECT_FALSE(openScript);
  EXPECT_FALSE(tree.activeItemId());
  EXPECT_EQ(collapsed, Ids{"script-a2000000001"});
  EXPECT_FALSE(order["scripts"].contains("project-a0000000001"));  // its last listed script left
  EXPECT_EQ(forgotten, Ids{"script-a2000000001"});
  EXPECT_EQ(trashReloads, 1);

  openScript = "script-a1000000001";
  // Forgets the node collapsed by the first delete, so the comparison below sees only what
  // deleting the project collapses.
  collapsed.clear();
  EXPECT_TRUE(actions.deleteProject("project-a0000000001", true));
  EXPECT_FALSE(openScript);
  // A2 is in the list although it was trashed above and has left the tree, so the collapsed ids
  // cover more than the scripts still shown.
  EXPECT_EQ(collapsed, (Ids{"project-a0000000001", "script-a1000000001", "script-a2000000001", "script-a3000000001"}));
}

TEST_F(ProjectsActionsTest, AFailingDeleteThrowsItsMessageAndLeavesTheTree) {
  // Fails only the writing operations. Reads go on working, so the actions get as far as the write
  // and fail there.
  db->setFaultInjector([](std::string_view operation, std::string_view) -> std::optional<common::Error> {
    if (operation == "upsert" || operation == "remove") return common::Error{"disk I/O error", kStorageError};
    return std::nullopt;
  });
  // The inner catch checks the message and throws again, so that EXPECT_THROW can still see the
  // exception and check its type.
  EXPECT_THROW(
      {
        try {
          actions.deleteScript("script-a1000000001", "project-a0000000001");
        } catch (const ProjectsError& e) {
          EXPECT_STREQ(e.what(), "Failed to soft delete script");
          throw;
        }
      },
      ProjectsError);
  try {
    actions.deleteProject("project-a0000000001", true);
    ADD_FAILURE() << "did not throw";
  } catch (const ProjectsError& e) {
    EXPECT_STREQ(e.what(), "Failed to soft delete project");
  }
  try {
    actions.toggleScriptFavorite("script-a1000000001", "project-a0000000001");
    ADD_FAILURE() << "did not throw";
  } catch (const ProjectsError& e) {
    EXPECT_STREQ(e.what(), "Failed to update favorite status");
  }
  db->setFaultInjector({});
  // These checks read the tree in memory: A1 is still among Alpha's three scripts and the failed
  // toggle left no favourite behind.
  EXPECT_EQ(scriptsOf("project-a0000000001").size(), 3u);
  EXPECT_EQ(tree.getFavoriteScripts().size(), 0u);
  // The log line is the operation's own prefix followed by the same message the exception carried.
  EXPECT_TRUE(logs.contains("Error deleting script: Failed to soft delete script"));
  EXPECT_TRUE(logs.contains("Error deleting project: Failed to soft delete project"));
  EXPECT_TRUE(logs.contains("Error toggling script favorite: Failed to update favorite status"));
}

TEST_F(ProjectsActionsTest, RenamingAndFavouritesWriteTheRecordAndTheSummary) {
  // The renamed script is the open one, which is why the rename is expected to reach openTitle
  // through its hook as well.
  openScript = "script-a2000000001";
  actions.renameScript("script-a2000000001", "Second Draft", "project-a0000000001");
  EXPECT_EQ(stored("scripts", "script-a2000000001")["title"], "Second Draft");
  EXPECT_EQ(openTitle, "Second Draft");
  actions.renameProject("project-b0000000001", "Bravo Two", true, "acct-1");
  EXPECT_EQ(stored("projects", "project-b0000000001")["name"], "Bravo Two");
  EXPECT_EQ(tree.findProject("project-b0000000001", true)["name"], "Bravo Two");

  // The return value is the new state: true when the script has become a favourite, false when a
  // second toggle takes it back.
  EXPECT_TRUE(actions.toggleScriptFavorite("script-b1000000001", "project-b0000000001"));
  EXPECT_TRUE(actions.toggleScriptFavorite("script-a3000000001", "project-a0000000001"));
  EXPECT_EQ(stored("scripts", "script-b1000000001")["isFavorite"], true);
  // B1 was marked first, yet A3 leads, because the list follows the tree, where Alpha stands
  // before Bravo, and not the time of marking.
  EXPECT_EQ(ids(tree.getFavoriteScripts()), (Ids{"script-a3000000001", "script-b1000000001"}));  // tree order
  EXPECT_FALSE(actions.toggleScriptFavorite("script-b1000000001", "project-b0000000001"));
  EXPECT_EQ(stored("scripts", "script-b1000000001")["isFavorite"], false);
  reload();
  EXPECT_EQ(ids(tree.getFavoriteScripts()), Ids{"script-a3000000001"});
}

TEST_F(ProjectsActionsTest, ReorderingAndMovingRecordTheOrderAndSurviveAReload) {
  // The order was empty until now. Moving one project records the whole section, so Alpha appears
  // in the list too.
  actions.reorderProject("project-b0000000001", 0, true);
  EXPECT_EQ(order["privateProjects"], json({"project-b0000000001", "project-a0000000001"}));
  const std::size_t before = queuedCount();
  actions.reorderProject("project-b0000000001", 0, true);  // unchanged: nothing
  // An unknown id is passed over without an exception here, unlike in the renames, which throw
  // "Project not found".
  actions.reorderProject("project-none000001", 1, true);
  EXPECT_TRUE(queuedSince(before).empty());

  // Index 0 is the place in the resulting list: A1, A2, A3 becomes A3, A1, A2.
  actions.reorderScript("script-a3000000001", "project-a0000000001", 0);
  EXPECT_EQ(order["scripts"]["project-a0000000001"], json({"script-a3000000001", "script-a1000000001", "script-a2000000001"}));

  // A script dropped into another project keeps its place there after a reload.
  actions.moveScriptBetweenProjects("script-a1000000001", "project-a0000000001", "project-b0000000001", 0);
  // The move has two parts: the record's projectId decides which project the script loads under,
  // and the recorded order decides its place there. Without the second, the reload could not be
  // relied on to keep the chosen index.
  EXPECT_EQ(stored("scripts", "script-a1000000001")["projectId"], "project-b0000000001");
  reload();
  EXPECT_EQ(scriptsOf("project-b0000000001"), (Ids{"script-a1000000001", "script-b1000000001"}));
  EXPECT_EQ(scriptsOf("project-a0000000001"), (Ids{"script-a3000000001", "script-a2000000001"}));

  // A project moved to the other section goes to its end, and keeps its scripts' order.
  actions.moveProjectBetweenSections("project-b0000000001", false, "acct-1");
  EXPECT_EQ(stored("projects", "project-b0000000001")["isPrivate"], false);
  // The id leaves the list of one section and is added to the other, so no project stands in both.
  EXPECT_EQ(order["privateProjects"], json({"project-a0000000001"}));
  EXPECT_EQ(order["publicProjects"], json({"project-p0000000001", "project-b0000000001"}));
  reload();
  EXPECT_EQ(ids(tree.publicProjects()), (Ids{"project-p0000000001", "project-b0000000001"}));
  EXPECT_EQ(scriptsOf("project-b0000000001"), (Ids{"script-a1000000001", "script-b1000000001"}));
  const std::size_t beforeNoop = queuedCount();
  actions.moveProjectBetweenSections("project-b0000000001", false, "acct-1");  // already there
  EXPECT_TRUE(queuedSince(beforeNoop).empty());
}

}  // namespace
}  // namespace penlore::store
