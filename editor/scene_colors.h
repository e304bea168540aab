#pragma once
// The colour names a writer gives scenes, outline entries and comments, in the order the colour
// picker shows them, with the CSS colour each is drawn in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::editor {

struct SceneColor {
  std::string_view name;
  std::string_view display;
};

const std::vector<SceneColor>& sceneColors();
bool isSceneColorName(std::string_view name);
// How the sidebar shows a stored colour: none stays none, a name outside the list is "yellow".
std::optional<std::string> resolveSidebarColor(const std::optional<std::string>& stored);

}  // namespace penlore::editor
