#pragma once
// Jumping to a scene: the caret goes to the start of the heading of the scene at the scene's
// position in the scene list (the k-th scene heading of the document).

#include <optional>
#include <string_view>
#include <vector>

#include "editor/document.h"
#include "editor/entity_calculator.h"

namespace penlore::editor {

class Editor;

// The key of the heading the caret now stands at; none (logged) when the scene is not in the list
// or its heading is not in the document.
std::optional<NodeKey> navigateToScene(Editor& editor, const std::vector<SceneEntry>& scenes,
                                       std::string_view sceneId);

}  // namespace penlore::editor
