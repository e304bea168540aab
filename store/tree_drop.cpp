/*
 * Decides what a drop in the project tree does. locate() turns the dragged and the target node
 * into positions, and moveBetween() turns two positions into a move or into nothing when the order
 * would stay the same or the pair is not allowed. treeDropMove() answers for one drop, while
 * treeDropPlaces() runs candidates through the same moveBetween(), so what is offered and what is
 * accepted agree. Nothing changes until applyTreeMove() hands the move to the actions.
 */
#include "store/tree_drop.h"

#include <nlohmann/json.hpp>

#include "store/projects_actions.h"
#include "store/record_fields.h"

namespace penlore::store {

using nlohmann::json;

namespace {

constexpr std::string_view kProject = "project";
constexpr std::string_view kScript = "script";

// Where a node is: its section, its project's index there and, for a script, its own index.
struct Located {
  bool isScript = false;
  bool isPrivate = true;
  std::size_t projectIndex = 0;
  std::size_t scriptIndex = 0;
};

const json& sectionOf(const TreeSections& tree, bool isPrivate) {
  return isPrivate ? tree.privateProjects : tree.publicProjects;
}

// Returns a reference, so the fallback for a project without a script array is a static empty
// array that outlives the call.
const json& scriptsOf(const json& project) {
  static const json none = json::array();
  auto found = project.find("scripts");
  return found != project.end() && found->is_array() ? *found : none;
}

// An item whose id is missing or not a string matches nothing, rather than making the lookup
// throw.
bool hasId(const json& item, const std::string& id) {
  auto found = item.find("id");
  return found != item.end() && found->is_string() && found->get_ref<const std::string&>() == id;
}

// Splits at the first colon, so the id itself may contain more: "script:script-a1" gives the kind
// "script" and the id "script-a1". The private section is searched first, and the first match wins
// if an id occurs twice. Another kind, a missing colon or an unknown id gives nothing.
std::optional<Located> locate(const TreeSections& tree, std::string_view node) {
  const auto colon = node.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view kind = node.substr(0, colon);
  const std::string id(node.substr(colon + 1));
  if (kind != kProject && kind != kScript) return std::nullopt;
  for (bool isPrivate : {true, false}) {
    const json& section = sectionOf(tree, isPrivate);
    if (!section.is_array()) continue;
    for (std::size_t p = 0; p < section.size(); ++p) {
      if (kind == kProject) {
        if (hasId(section[p], id)) return Located{false, isPrivate, p, 0};
        continue;
      }
      const json& scripts = scriptsOf(section[p]);
      for (std::size_t s = 0; s < scripts.size(); ++s) {
        if (hasId(scripts[s], id)) return Located{true, isPrivate, p, s};
      }
    }
  }
  return std::nullopt;
}

// The index an item at `from` takes in its own list when dropped at the item at `target`.
std::size_t indexInSameList(std::size_t from, std::size_t target, DropPosition position) {
  // Dropping on an item takes its place in either direction: in [a1 a2 a3], a1 on a3 gets index 2
  // and gives [a2 a3 a1].
  if (position == DropPosition::On) return target;
  const std::size_t slot = position == DropPosition::Before ? target : target + 1;
  // The slot is counted with the dragged item still in the list. Taking it out shifts everything
  // behind it down by one, so a later slot loses one. In [a1 a2 a3], a1 before a3 has slot 2 and
  // ends at index 1, giving [a2 a1 a3]; a3 before a1 keeps slot 0.
  return slot > from ? slot - 1 : slot;
}

std::string nodeName(std::string_view kind, const json& item) {
  return std::string(kind) + ":" + textField(item, "id");
}

}  // namespace

std::optional<DropPosition> dropPositionNamed(std::string_view name) {
  if (name == "before") return DropPosition::Before;
  if (name == "after") return DropPosition::After;
  if (name == "on") return DropPosition::On;
  return std::nullopt;
}

const char* dropPositionName(DropPosition position) {
  switch (position) {
    case DropPosition::Before:
      return "before";
    case DropPosition::After:
      return "after";
    case DropPosition::On:
      // On leaves the switch for the return at the end, so there is a result on every path.
      break;
  }
  return "on";
}

const char* treeMoveName(TreeMove::Kind kind) {
  switch (kind) {
    case TreeMove::Kind::ReorderProject:
      return "reorderProject";
    case TreeMove::Kind::ReorderScript:
      return "reorderScript";
    case TreeMove::Kind::MoveScriptBetweenProjects:
      break;
  }
  return "moveScriptBetweenProjects";
}

namespace {

// The move of the node at `from` dropped at the node at `to`.
std::optional<TreeMove> moveBetween(const TreeSections& tree, const Located& from,
                                    const Located& to, DropPosition position) {
  // Indexes without checking bounds: both positions must come from this same tree, either from
  // locate() or from a walk over its lists.
  const json& fromProject = sectionOf(tree, from.isPrivate)[from.projectIndex];
  TreeMove move;
  move.projectId = textField(fromProject, "id");
  move.isPrivate = from.isPrivate;

  if (!from.isScript) {
    // A project can be reordered only among the projects of its own section.
    if (to.isScript || to.isPrivate != from.isPrivate) return std::nullopt;
    move.kind = TreeMove::Kind::ReorderProject;
    move.index = indexInSameList(from.projectIndex, to.projectIndex, position);
    // An unchanged index means the drop leaves the order alone, as with a project dropped just
    // after the one before it: from 1, after 0, gives slot 1 and index 1.
    if (move.index == from.projectIndex) return std::nullopt;
    return move;
  }

  move.scriptId = textField(scriptsOf(fromProject)[from.scriptIndex], "id");
  // Indexes start at 0 in each section, so the section has to match too; otherwise the first
  // private and the first public project would count as the same one.
  const bool sameProject = to.isPrivate == from.isPrivate && to.projectIndex == from.projectIndex;
  if (!to.isScript) {
    if (position != DropPosition::On || sameProject) return std::nullopt;
    const json& destination = sectionOf(tree, to.isPrivate)[to.projectIndex];
    move.kind = TreeMove::Kind::MoveScriptBetweenProjects;
    move.toProjectId = textField(destination, "id");
    // The script is not in the destination yet, so the current size is the index past its last
    // script, and 0 for an empty project.
    move.index = scriptsOf(destination).size();
    return move;
  }
  // A script of another project is no target; to change projects, the script has to be dropped on
  // the project's own row.
  if (!sameProject) return std::nullopt;
  move.kind = TreeMove::Kind::ReorderScript;
  move.index = indexInSameList(from.scriptIndex, to.scriptIndex, position);
  if (move.index == from.scriptIndex) return std::nullopt;
  return move;
}

}  // namespace

std::optional<TreeMove> treeDropMove(const TreeSections& tree, std::string_view dragged,
                                     std::string_view target, DropPosition position) {
  if (dragged == target) return std::nullopt;
  const std::optional<Located> from = locate(tree, dragged);
  const std::optional<Located> to = locate(tree, target);
  if (!from || !to) return std::nullopt;
  return moveBetween(tree, *from, *to, position);
}

std::vector<DropPlace> treeDropPlaces(const TreeSections& tree, std::string_view dragged,
                                      bool keyboard) {
  std::vector<DropPlace> places;
  const std::optional<Located> from = locate(tree, dragged);
  if (!from) return places;
  // Adds a place only if dropping there would move something. This lets the loops below propose
  // every candidate, including the dragged node itself and the script's own project.
  const auto offer = [&](const Located& at, std::string_view kind, const json& item,
                         DropPosition position) {
    if (moveBetween(tree, *from, at, position)) places.push_back({nodeName(kind, item), position});
  };
  // The places at one list of sibling rows of the dragged kind: gaps for the keyboard, the rows
  // themselves for a pointer.
  const auto offerSiblings = [&](const json& items, bool isPrivate, std::size_t projectIndex) {
    const std::string_view kind = from->isScript ? kScript : kProject;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Located at = from->isScript ? Located{true, isPrivate, projectIndex, i}
                                        : Located{false, isPrivate, i, 0};
      if (!keyboard) {
        offer(at, kind, items[i], DropPosition::On);
        continue;
      }
      // Each gap is offered once: before every row, and after the last one, because "after" any
      // other row is the same gap as "before" the next. For a1 in [a1 a2 a3] the gaps before a1
      // and a2 are dropped as no move, which leaves before a3 and after a3.
      offer(at, kind, items[i], DropPosition::Before);
      if (i + 1 == items.size()) offer(at, kind, items[i], DropPosition::After);
    }
  };

  for (bool isPrivate : {true, false}) {
    const json& section = sectionOf(tree, isPrivate);
    if (!section.is_array()) continue;
    if (!from->isScript) {
      // The project index is not used for project rows, so 0 is passed.
      if (isPrivate == from->isPrivate) offerSiblings(section, isPrivate, 0);
      continue;
    }
    for (std::size_t p = 0; p < section.size(); ++p) {
      // The project row comes before its scripts, which keeps the places in the order of the rows
      // on screen.
      offer(Located{false, isPrivate, p, 0}, kProject, section[p], DropPosition::On);
      if (isPrivate == from->isPrivate && p == from->projectIndex)
        offerSiblings(scriptsOf(section[p]), isPrivate, p);
    }
  }
  return places;
}

// The index in the move is the final one, counted without the dragged item, and the actions
// receive it unchanged. A move is tied to the tree it was computed from, so apply it before that
// tree changes.
void applyTreeMove(ProjectsActions& actions, const TreeMove& move) {
  switch (move.kind) {
    case TreeMove::Kind::ReorderProject:
      actions.reorderProject(move.projectId, move.index, move.isPrivate);
      return;
    case TreeMove::Kind::ReorderScript:
      actions.reorderScript(move.scriptId, move.projectId, move.index);
      return;
    case TreeMove::Kind::MoveScriptBetweenProjects:
      actions.moveScriptBetweenProjects(move.scriptId, move.projectId, move.toProjectId,
                                        move.index);
      return;
  }
}

}  // namespace penlore::store
