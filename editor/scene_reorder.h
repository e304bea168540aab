#pragma once
// Moving a scene to another place: the scene and outline lists renumbered (each outline entry
// stays attached to the scene after which it stands), and the scene's text moved in one editor
// update tagged "scene-reorder". SceneReorderPlugin runs both stages for one request at a time.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "editor/entity_calculator.h"

namespace penlore::editor {

class Editor;

struct ReorderedLists {
  std::vector<SceneEntry> scenes;
  std::vector<OutlineEntry> outlines;
};
// The lists after moving the scene at `fromIndex` to `toIndex`; none when either position is not
// inside the scene list.
std::optional<ReorderedLists> reorderSceneLists(const std::vector<SceneEntry>& scenes,
                                                const std::vector<OutlineEntry>& outlines,
                                                std::size_t fromIndex, std::size_t toIndex);

// Moves the text of scene `fromIndex` (its heading up to the next scene heading) to the place of
// scene `toIndex`, puts the caret at the start of the moved heading, and reports whether it did.
// Blocks before the first scene heading stay where they are. Failures are logged.
bool moveSceneText(Editor& editor, std::size_t fromIndex, std::size_t toIndex);

class SceneReorderPlugin {
 public:
  struct Hooks {
    std::function<const std::vector<SceneEntry>&()> scenes;
    std::function<const std::vector<OutlineEntry>&()> outlines;
    std::function<void(std::vector<SceneEntry>)> reorderScenes;
    std::function<void(std::vector<OutlineEntry>)> setOutlines;
    std::function<void(const std::vector<SceneEntry>&)> saveReorderedScenes;
    // Clears the request the plugin takes.
    std::function<void()> clearRequest;
    // Gives the editor the keyboard focus.
    std::function<void()> focus;
  };

  SceneReorderPlugin(Editor& editor, Hooks hooks);

  enum class Outcome { Skipped, Unchanged, Moved, Failed };
  // Runs a request found in the store. While one runs, another is left where it is.
  Outcome run(std::size_t fromIndex, std::size_t toIndex);
  bool running() const { return running_; }

 private:
  Editor& editor_;
  Hooks hooks_;
  bool running_ = false;
};

}  // namespace penlore::editor
