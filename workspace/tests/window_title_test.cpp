/*
 * Checks windowTitle() against a table of views and script names. The script view leads with the
 * script's name and falls back to the bare suffix when the name is absent or empty; the trash row
 * shows that other views ignore an active script.
 */
#include "workspace/window_title.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace penlore::workspace {
namespace {

using nlohmann::json;

TEST(WindowTitle, FollowsTheViewAndTheActiveScript) {
  struct Case {
    const char* view;
    std::optional<std::string> script;
    json title;
  } cases[] = {
      {"script", "Heist Night", json::parse(R"([{"text":"Heist Night / Penlore"}])")},
      {"script", std::nullopt, json::parse(R"([{"text":"Penlore"}])")},
      {"script", "", json::parse(R"([{"text":"Penlore"}])")},
      {"trash", "Heist Night", json::parse(R"([{"key":"pageTitles.trash"},{"text":" / Penlore"}])")},
      {"favorites", std::nullopt, json::parse(R"([{"key":"pageTitles.favorites"},{"text":" / Penlore"}])")},
      {"project", std::nullopt, json::parse(R"([{"key":"pageTitles.project"},{"text":" / Penlore"}])")},
  };
  // The streamed view names the failing row.
  for (const auto& c : cases) EXPECT_EQ(windowTitle(c.view, c.script), c.title) << c.view;
}

}  // namespace
}  // namespace penlore::workspace
