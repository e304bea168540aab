/*
 * A scene id is turned into a position in the scene list, and that position picks the heading in
 * the document that gets the caret. List and document must therefore hold their scenes in the same
 * order.
 */
#include "editor/scene_navigation.h"

#include <string>

#include "common/log.h"
#include "editor/editor.h"
#include "editor/scene_structure.h"

namespace penlore::editor {

std::optional<NodeKey> navigateToScene(Editor& editor, const std::vector<SceneEntry>& scenes,
                                       std::string_view sceneId) {
  std::size_t position = 0;
  while (position < scenes.size() && scenes[position].id != sceneId) ++position;
  if (position == scenes.size()) {
    common::logWarning("NavigationPlugin: Scene not found " + std::string(sceneId));
    return std::nullopt;
  }
  const std::vector<std::size_t> headings = sceneHeadingIndices(editor.document());
  // The list and the document are separate, so the list can name more scenes than the document has
  // headings.
  if (position >= headings.size()) {
    common::logWarning("NavigationPlugin: Target node not found in editor for scene index " +
                       std::to_string(position));
    return std::nullopt;
  }
  const std::size_t index = headings[position];
  editor.update([index](Transaction& tx) { tx.setCaret(index, 0); });
  return editor.document().block(index).key;
}

}  // namespace penlore::editor
