#include "workspace/window_title.h"

#include <gtest/gtest.h>

namespace penlore::workspace {
namespace {

TEST(WindowTitle, FollowsTheViewAndTheActiveScript) {
  struct Case {
    const char* view;
    std::optional<std::string> script;
    const char* title;
  } cases[] = {
      {"script", "Heist Night", "Heist Night / Penlore"},
      {"script", std::nullopt, "Penlore"},
      {"script", "", "Penlore"},
      {"trash", "Heist Night", "Trash / Penlore"},
      {"favorites", std::nullopt, "Favorites / Penlore"},
      {"characters", std::nullopt, "Characters / Penlore"},
      {"mystery", std::nullopt, "pageTitles.mystery / Penlore"},
  };
  for (const auto& c : cases) EXPECT_EQ(windowTitle(c.view, c.script), c.title) << c.view;
  EXPECT_EQ(windowTitle("settings", std::nullopt, [](std::string_view) { return std::string("Réglages"); }),
            "Réglages / Penlore");
}

}  // namespace
}  // namespace penlore::workspace
