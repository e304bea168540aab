/*
 * A fixed table of colour names and their CSS values backs both the name check and the sidebar's
 * choice of colour. The table is built on first use and lives on, so references to it stay valid.
 */
#include "editor/scene_colors.h"

namespace penlore::editor {

const std::vector<SceneColor>& sceneColors() {
  static const std::vector<SceneColor> colors = {
      {"neutral", "hsl(0 0% 45%)"},   {"red", "hsl(0 84% 60%)"},      {"orange", "hsl(25 95% 53%)"},
      {"amber", "hsl(38 92% 50%)"},   {"yellow", "hsl(48 96% 53%)"},  {"lime", "hsl(84 81% 44%)"},
      {"green", "hsl(142 71% 45%)"},  {"emerald", "hsl(160 84% 39%)"}, {"teal", "hsl(173 80% 40%)"},
      {"cyan", "hsl(189 94% 43%)"},   {"sky", "hsl(199 89% 48%)"},    {"blue", "hsl(217 91% 60%)"},
      {"indigo", "hsl(239 84% 67%)"}, {"violet", "hsl(258 90% 66%)"}, {"purple", "hsl(271 91% 65%)"},
      {"pink", "hsl(330 81% 60%)"},   {"rose", "hsl(350 89% 60%)"},
  };
  return colors;
}

bool isSceneColorName(std::string_view name) {
  for (const auto& color : sceneColors()) {
    if (color.name == name) return true;
  }
  return false;
}

std::optional<std::string> resolveSidebarColor(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return std::nullopt;
  // The match is exact: "red" stays "red", while "Red" becomes "yellow". The fallback must itself
  // remain in the table.
  return isSceneColorName(*stored) ? *stored : std::string("yellow");
}

}  // namespace penlore::editor
