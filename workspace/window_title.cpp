#include "workspace/window_title.h"

#include <array>
#include <utility>

namespace penlore::workspace {

std::string englishPageTitle(std::string_view view) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> titles = {{
      {"script", "Script"},
      {"trash", "Trash"},
      {"settings", "Settings"},
      {"favorites", "Favorites"},
      {"scenes", "Scenes"},
      {"characters", "Characters"},
      {"locations", "Locations"},
      {"project", "Project"},
  }};
  for (const auto& [name, title] : titles) {
    if (name == view) return std::string(title);
  }
  return "pageTitles." + std::string(view);  // a missing message shows its key path
}

std::string windowTitle(std::string_view view, const std::optional<std::string>& activeScriptTitle,
                        const std::function<std::string(std::string_view)>& pageTitle) {
  if (view == "script") {
    if (activeScriptTitle && !activeScriptTitle->empty()) return *activeScriptTitle + " / Penlore";
    return "Penlore";
  }
  return pageTitle(view) + " / Penlore";
}

}  // namespace penlore::workspace
