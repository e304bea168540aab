#pragma once
// What a drop in the project tree does, decided on the tree's project summaries alone. The
// tree's nodes are named "project:<id>" and "script:<id>"; a node is dropped before, after or on
// another one. A script dropped on another project goes to the end of it; before, after or on a
// script of its own project it takes that place; anywhere else it stays. A project dropped before,
// after or on a project of its own section takes that place; anywhere else it stays. A drop that
// would leave the node where it is moves nothing.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::store {

class ProjectsActions;

enum class DropPosition { Before, After, On };

// "before", "after", "on"; none for any other name.
std::optional<DropPosition> dropPositionNamed(std::string_view name);
const char* dropPositionName(DropPosition position);

// One of the tree's moves (ProjectsActions' operations of the same names).
struct TreeMove {
  enum class Kind { ReorderProject, ReorderScript, MoveScriptBetweenProjects };
  Kind kind = Kind::ReorderProject;
  // The project moved, or the project the script is in before the move.
  std::string projectId;
  // The script moved; empty for a project.
  std::string scriptId;
  // MoveScriptBetweenProjects: the project the script goes to.
  std::string toProjectId;
  // ReorderProject: the section (true: private).
  bool isPrivate = true;
  // The node's index in its list once moved.
  std::size_t index = 0;
};
const char* treeMoveName(TreeMove::Kind kind);

// Both sections of the tree: arrays of project summaries, each with its "scripts".
struct TreeSections {
  const nlohmann::json& privateProjects;
  const nlohmann::json& publicProjects;
};

// The move a drop makes, or none when it moves nothing (or names a node the tree does not hold).
std::optional<TreeMove> treeDropMove(const TreeSections& tree, std::string_view dragged,
                                     std::string_view target, DropPosition position);

struct DropPlace {
  std::string target;
  DropPosition position;
  bool operator==(const DropPlace&) const = default;
};

// The places where dropping `dragged` moves something, in the order the tree shows them (the
// private section, then the public one). A pointer drops on rows. The keyboard offers the gaps
// between rows of the dragged kind (a gap as "before" the row below it, the last one as "after"
// the last row) and drops onto rows of the other kind.
std::vector<DropPlace> treeDropPlaces(const TreeSections& tree, std::string_view dragged,
                                      bool keyboard);

// Makes the move through the tree's operations, which write the records and the tree order.
// Throws ProjectsError as they do.
void applyTreeMove(ProjectsActions& actions, const TreeMove& move);

}  // namespace penlore::store
