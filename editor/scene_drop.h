#pragma once
// The sidebar's drop rule for a dragged scene, over its displayed list of scenes and outline
// entries: where it may be dropped, and which scene positions a drop moves between. The dragged
// scene takes the displayed place of the item it is dropped over (a sortable list's move).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::editor {

struct SidebarEntry {
  std::string id;
  bool scene = false;
};

// Displayed indices of the items the scene may be dropped over: every item from the first scene
// on, the dragged scene itself excepted. Empty when `sceneId` is not a displayed scene.
std::vector<std::size_t> sceneDropTargets(const std::vector<SidebarEntry>& items, std::string_view sceneId);

// The dragged scene's position among the scenes before and after the drop; none when the drop
// is not allowed.
struct SceneDrop {
  std::size_t fromIndex = 0;
  std::size_t toIndex = 0;
  bool operator==(const SceneDrop&) const = default;
};
std::optional<SceneDrop> sceneDrop(const std::vector<SidebarEntry>& items, std::string_view sceneId,
                                   std::string_view overId);

}  // namespace penlore::editor
