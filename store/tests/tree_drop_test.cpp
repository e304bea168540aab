// Drops in the project tree: which drops move something, and the tree they leave once the move
// is made through the tree's operations on real records and the tree is loaded again; and the
// drop places a pointer and the keyboard are offered, in screen order.
//
// Trees are written as text: "A[a1 a2] B[] ~P[p1]" is project A holding scripts a1 and a2, an
// empty project B, and P of the public section holding p1. Upper-case names are projects,
// lower-case ones scripts.

#include "store/tree_drop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <sstream>

#include "common/log.h"
#include "store/projects_actions.h"
#include "store/projects_loader.h"
#include "store/projects_store.h"
#include "store/tests/project_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;

const char* const kTree = "A[a1 a2 a3] B[b1] C[] ~P[p1]";

bool isProjectName(const std::string& name) {
  return !name.empty() && std::isupper(static_cast<unsigned char>(name[0]));
}
std::string idOf(const std::string& name) {
  return (isProjectName(name) ? "project-" : "script-") + name;
}
// A tree node from its short name.
std::string node(const std::string& name) {
  return (isProjectName(name) ? "project:" : "script:") + idOf(name);
}
std::string shortName(const std::string& id) {
  return id.substr(id.find('-') + 1);
}

struct ProjectSpec {
  std::string name;
  bool isPrivate;
  std::vector<std::string> scripts;
};

std::vector<ProjectSpec> parseTree(const std::string& text) {
  std::vector<ProjectSpec> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word.find('[') != std::string::npos) {
      const bool isPublic = word[0] == '~';
      const std::size_t open = word.find('[');
      out.push_back({word.substr(isPublic ? 1 : 0, open - (isPublic ? 1 : 0)), !isPublic, {}});
      word = word.substr(open + 1);
    }
    const bool closes = !word.empty() && word.back() == ']';
    if (closes) word.pop_back();
    if (!word.empty()) out.back().scripts.push_back(word);
  }
  return out;
}

// The tree as text, in the format above.
std::string treeText(const ProjectsStore& tree) {
  std::string out;
  for (bool isPrivate : {true, false}) {
    for (const json& project : isPrivate ? tree.privateProjects() : tree.publicProjects()) {
      if (!out.empty()) out += " ";
      out += (isPrivate ? "" : "~") + shortName(project["id"]) + "[";
      std::string scripts;
      for (const json& script : project["scripts"])
        scripts += (scripts.empty() ? "" : " ") + shortName(script["id"]);
      out += scripts + "]";
    }
  }
  return out;
}

// Projects and scripts of kTree on a real database, the tree loaded from it, and the tree order
// kept the way the UI store keeps it.
struct TreeWorld : testing::ProjectWorld {
  TreeWorld() : actions(tree, projectRecords, hooks()) {
    tree.setTreeOrderSource([this] { return order; });
    for (const ProjectSpec& project : parseTree(kTree)) {
      this->project(idOf(project.name), project.name, "acct-1", project.isPrivate);
      for (const std::string& script : project.scripts)
        this->script(idOf(script), idOf(project.name));
    }
    reload();
  }
  ProjectsHooks hooks() {
    ProjectsHooks h;
    h.updateProjectOrder = [this](const std::string& section, const std::vector<std::string>& ids) {
      order[section == "private" ? "privateProjects" : "publicProjects"] = ids;
    };
    h.updateScriptOrder = [this](const std::string& projectId,
                                 const std::vector<std::string>& ids) {
      order["scripts"][projectId] = ids;
    };
    return h;
  }
  void reload() { EXPECT_TRUE(loadProjectsFromDB(tree, *records, "acct-1", false)); }
  TreeSections sections() const { return {tree.privateProjects(), tree.publicProjects()}; }

  ProjectsStore tree;
  json order = {{"privateProjects", json::array()},
                {"publicProjects", json::array()},
                {"scripts", json::object()}};
  ProjectsActions actions;
  common::LogCapture logs;
};

struct DropCase {
  const char* name;
  const char* dragged;
  const char* target;
  DropPosition position;
  // The tree after the drop, loaded again from the records; nullptr when the drop moves nothing.
  const char* after;
};

std::ostream& operator<<(std::ostream& out, const DropCase& drop) {
  return out << drop.name;
}

constexpr DropPosition kBefore = DropPosition::Before;
constexpr DropPosition kAfter = DropPosition::After;
constexpr DropPosition kOn = DropPosition::On;

class TreeDropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(TreeDropTest, TheDropMovesWhatItShouldAndTheTreeKeepsItAfterAReload) {
  const DropCase& drop = GetParam();
  TreeWorld world;
  const std::optional<TreeMove> move =
      treeDropMove(world.sections(), node(drop.dragged), node(drop.target), drop.position);
  if (!drop.after) {
    EXPECT_FALSE(move) << "moves " << treeMoveName(move->kind) << " to " << move->index;
    return;
  }
  ASSERT_TRUE(move);
  const std::size_t queued = world.queuedCount();
  applyTreeMove(world.actions, *move);
  EXPECT_EQ(treeText(world.tree), drop.after) << "as the tree shows it";
  world.reload();
  EXPECT_EQ(treeText(world.tree), drop.after) << "loaded again";
  // Only a move into another project writes a record (the script's project); orders live with
  // the preferences.
  const bool changesProject = move->kind == TreeMove::Kind::MoveScriptBetweenProjects;
  EXPECT_EQ(world.queuedSince(queued).size(), changesProject ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, TreeDropTest,
    ::testing::Values(
        // A script within its project: before, after or on a script takes that place.
        DropCase{"ScriptBeforeTheFirst", "a3", "a1", kBefore, "A[a3 a1 a2] B[b1] C[] ~P[p1]"},
        DropCase{"ScriptAfterTheLast", "a1", "a3", kAfter, "A[a2 a3 a1] B[b1] C[] ~P[p1]"},
        DropCase{"ScriptBetweenLaterOnes", "a1", "a3", kBefore, "A[a2 a1 a3] B[b1] C[] ~P[p1]"},
        DropCase{"ScriptOnALaterScriptTakesItsPlace", "a1", "a3", kOn,
                 "A[a2 a3 a1] B[b1] C[] ~P[p1]"},
        DropCase{"ScriptOnAnEarlierScriptTakesItsPlace", "a3", "a1", kOn,
                 "A[a3 a1 a2] B[b1] C[] ~P[p1]"},
        DropCase{"ScriptJustBeforeTheNextStays", "a1", "a2", kBefore, nullptr},
        DropCase{"ScriptJustAfterThePreviousStays", "a2", "a1", kAfter, nullptr},
        // A script onto another project goes to its end, whatever its section.
        DropCase{"ScriptOnAnotherProjectGoesToItsEnd", "a1", "B", kOn,
                 "A[a2 a3] B[b1 a1] C[] ~P[p1]"},
        DropCase{"ScriptOnAnEmptyProject", "a2", "C", kOn, "A[a1 a3] B[b1] C[a2] ~P[p1]"},
        DropCase{"ScriptOnAProjectOfTheOtherSection", "b1", "P", kOn,
                 "A[a1 a2 a3] B[] C[] ~P[p1 b1]"},
        DropCase{"ScriptOnItsOwnProjectStays", "a1", "A", kOn, nullptr},
        DropCase{"ScriptBesideAProjectStays", "a1", "B", kBefore, nullptr},
        DropCase{"ScriptOnAScriptOfAnotherProjectStays", "a1", "b1", kOn, nullptr},
        DropCase{"ScriptBesideAScriptOfAnotherProjectStays", "a1", "b1", kAfter, nullptr},
        // A project within its section.
        DropCase{"ProjectOnTheFirstTakesItsPlace", "C", "A", kOn, "C[] A[a1 a2 a3] B[b1] ~P[p1]"},
        DropCase{"ProjectAfterTheLast", "A", "C", kAfter, "B[b1] C[] A[a1 a2 a3] ~P[p1]"},
        DropCase{"ProjectBeforeALaterOne", "A", "C", kBefore, "B[b1] A[a1 a2 a3] C[] ~P[p1]"},
        DropCase{"ProjectJustAfterThePreviousStays", "B", "A", kAfter, nullptr},
        DropCase{"ProjectOnAProjectOfTheOtherSectionStays", "A", "P", kOn, nullptr},
        DropCase{"ProjectOnAScriptStays", "B", "a1", kOn, nullptr},
        // Nothing for a node on itself or a node the tree does not hold.
        DropCase{"ProjectOnItself", "A", "A", kOn, nullptr},
        DropCase{"ScriptOnItself", "a2", "a2", kBefore, nullptr},
        DropCase{"AnUnknownScript", "zz", "a1", kOn, nullptr},
        DropCase{"OnAnUnknownProject", "a1", "Z", kOn, nullptr}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// The places as text: "before:a1 on:B after:a3".
std::string placesText(const std::vector<DropPlace>& places) {
  std::string out;
  for (const DropPlace& place : places) {
    const std::string id = place.target.substr(place.target.find(':') + 1);
    out += (out.empty() ? "" : " ") + std::string(dropPositionName(place.position)) + ":" +
           shortName(id);
  }
  return out;
}

TEST(TreeDropPlacesTest, OnlyPlacesThatMoveInScreenOrder) {
  TreeWorld world;
  struct Case {
    const char* dragged;
    bool keyboard;
    const char* places;
  };
  const Case cases[] = {
      // The keyboard: gaps among the script's own project (not those beside it), the other
      // projects to drop onto.
      {"a1", true, "before:a3 after:a3 on:B on:C on:P"},
      {"a2", true, "before:a1 after:a3 on:B on:C on:P"},
      {"b1", true, "on:A on:C on:P"},
      // A project: the gaps of its own section only.
      {"A", true, "before:C after:C"},
      {"C", true, "before:A before:B"},
      {"P", true, ""},
      // A pointer drops on rows: the other scripts of the project and the other projects.
      {"a1", false, "on:a2 on:a3 on:B on:C on:P"},
      {"a3", false, "on:a1 on:a2 on:B on:C on:P"},
      {"B", false, "on:A on:C"},
      {"zz", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placesText(treeDropPlaces(world.sections(), node(c.dragged), c.keyboard)), c.places)
        << c.dragged << (c.keyboard ? " by keyboard" : " by pointer");
  }
  // Every place offered is a move, as the drop itself decides.
  for (const std::string dragged : {"a1", "a2", "A", "C"}) {
    for (bool keyboard : {true, false}) {
      for (const DropPlace& place : treeDropPlaces(world.sections(), node(dragged), keyboard)) {
        EXPECT_TRUE(treeDropMove(world.sections(), node(dragged), place.target, place.position))
            << place.target;
      }
    }
  }
}

TEST(TreeDropPlacesTest, PositionsByName) {
  for (DropPosition position : {kBefore, kAfter, kOn})
    EXPECT_EQ(dropPositionNamed(dropPositionName(position)), position);
  EXPECT_FALSE(dropPositionNamed("inside"));
  EXPECT_FALSE(dropPositionNamed(""));
}

}  // namespace
}  // namespace penlore::store
