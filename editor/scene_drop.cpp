/*
 * Drop targets are worked out from the displayed list, and a drop is checked against those same
 * targets before the move is tried on a copy of the list. Scene positions come from counting
 * scenes before a displayed index, so outline entries do not count.
 */
#include "editor/scene_drop.h"

#include <algorithm>

namespace penlore::editor {

namespace {

std::optional<std::size_t> indexOf(const std::vector<SidebarEntry>& items, std::string_view id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id == id) return i;
  }
  return std::nullopt;
}

std::size_t scenesBefore(const std::vector<SidebarEntry>& items, std::size_t index) {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(index),
                    [](const SidebarEntry& e) { return e.scene; }));
}

}  // namespace

std::vector<std::size_t> sceneDropTargets(const std::vector<SidebarEntry>& items, std::string_view sceneId) {
  std::vector<std::size_t> out;
  auto dragged = indexOf(items, sceneId);
  if (!dragged || !items[*dragged].scene) return out;
  bool sceneSeen = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    sceneSeen = sceneSeen || items[i].scene;
    if (sceneSeen && i != *dragged) out.push_back(i);
  }
  return out;
}

std::optional<SceneDrop> sceneDrop(const std::vector<SidebarEntry>& items, std::string_view sceneId,
                                   std::string_view overId) {
  auto from = indexOf(items, sceneId);
  auto over = indexOf(items, overId);
  if (!from || !over) return std::nullopt;
  const std::vector<std::size_t> targets = sceneDropTargets(items, sceneId);
  if (std::find(targets.begin(), targets.end(), *over) == targets.end()) return std::nullopt;
  std::vector<SidebarEntry> moved = items;
  SidebarEntry dragged = moved[*from];
  moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(*from));
  // The index is taken from the list before removal. With act, S1, S2, beat, S3, dropping S1 over
  // the beat gives act, S2, beat, S1, S3: scene position 0 becomes 1.
  moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(*over), std::move(dragged));
  return SceneDrop{scenesBefore(items, *from), scenesBefore(moved, *over)};
}

}  // namespace penlore::editor
