// The lists the views draw, as the core sorts and counts them: projects and scripts by name in
// the interface's language, favourites in tree order, a list view's scenes by number and its
// characters and locations by name, and the project a new script goes into.

#include "workspace/list_views.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/name_collation.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

// Only scripts built with favorite set to true, here s3, s4 and s5, can show up in the favourites
// test.
json script(const std::string& id, const std::string& title, bool favorite = false) {
  return json{{"id", id}, {"title", title}, {"isFavorite", favorite}, {"sceneCount", 0}};
}

// Collects one string member in array order, so a whole ordering is compared in a single
// expectation. Each item must hold that member as a string.
std::vector<std::string> field(const json& items, const char* name) {
  std::vector<std::string> out;
  for (const json& item : items) out.push_back(item[name]);
  return out;
}

// Deliberately out of name order, both the projects and zoo's scripts, so a list left in tree
// order fails the sorting test. Birnen has no scripts and covers the count of 0.
const json kPrivate = json::array({
    json{{"id", "p-zoo"}, {"name", "zoo"}, {"scripts", json::array({script("s3", "beta", true), script("s1", "Alpha")})}},
    json{{"id", "p-ae"}, {"name", "Ähre"}, {"scripts", json::array({script("s4", "Ende", true)})}},
    json{{"id", "p-b"}, {"name", "Birnen"}, {"scripts", json::array()}},
});
// "affe" sorts ahead of the private names, which shows that the two groups are merged rather than
// one appended to the other.
const json kPublic = json::array({json{{"id", "p-pub"}, {"name", "affe"}, {"scripts", json::array({script("s5", "Pub", true)})}}});

TEST(ListViews, ProjectsAndTheirScriptsAreSortedByNameInTheInterfaceLanguage) {
  const store::NameCollation german("de");
  const json projects = projectsByName(kPrivate, kPublic, german);
  // Case and accents weigh less than letters, as the interface's localeCompare weighs them.
  EXPECT_EQ(field(projects, "name"), (std::vector<std::string>{"affe", "Ähre", "Birnen", "zoo"}));
  EXPECT_EQ(projects[3]["scriptIds"], (json{"s1", "s3"}));  // "Alpha", then "beta"
  EXPECT_EQ(projects[3]["scriptCount"], 2);
  EXPECT_EQ(projects[2]["scriptCount"], 0);

  // Swedish sorts Ä after Z.
  const store::NameCollation swedish("sv");
  EXPECT_EQ(field(projectsByName(kPrivate, json::array(), swedish), "name"), (std::vector<std::string>{"Birnen", "zoo", "Ähre"}));
}

TEST(ListViews, FavouritesAreInTreeOrderPrivateFirstWithTheirProject) {
  const json favorites = favoriteScripts(kPrivate, kPublic);
  // Tree order puts zoo's s3 before Ähre's s4, the reverse of the project names' order. s1 is
  // missing because it is no favourite.
  EXPECT_EQ(field(favorites, "id"), (std::vector<std::string>{"s3", "s4", "s5"}));
  EXPECT_EQ(field(favorites, "projectId"), (std::vector<std::string>{"p-zoo", "p-ae", "p-pub"}));
  EXPECT_TRUE(favoriteScripts(json::array(), json::array()).empty());
}

TEST(ListViews, AListViewShowsScenesByNumberAndEntitiesByName) {
  // Compared as text, 10 would come before 2 and 9 and give c, a, b; compared as numbers the ids
  // come out a, b, c.
  const json lists = {
      {"scenes", json::array({json{{"id", "c"}, {"number", 10}}, json{{"id", "a"}, {"number", 2}}, json{{"id", "b"}, {"number", 9}}})},
      {"characters", json::array({json{{"id", "1"}, {"name", "zoe"}}, json{{"id", "2"}, {"name", "Ann"}}, json{{"id", "3"}, {"name", "Émile"}}})},
      {"locations", json::array()},
  };
  const json view = entityViewLists("s1", lists, store::NameCollation("fr"));
  EXPECT_EQ(field(view["scenes"], "id"), (std::vector<std::string>{"a", "b", "c"}));
  // A plain byte comparison would put "Émile" after "zoe".
  EXPECT_EQ(field(view["characters"], "name"), (std::vector<std::string>{"Ann", "Émile", "zoe"}));
  EXPECT_EQ(view["sceneCount"], 3);
  EXPECT_EQ(view["characterCount"], 3);
  EXPECT_EQ(view["locationCount"], 0);
}

TEST(ListViews, TheProjectOfANewScript) {
  const store::NameCollation english("en");
  struct Case {
    const char* name;
    std::optional<std::string> requested;
    std::optional<std::string> openScript;
    std::optional<std::string> expected;
  };
  // The rows follow the order of choice: a requested project the tree has, then the open script's
  // project, then the first by name. That last one is p-pub ("affe"), not p-zoo, which is merely
  // first in the tree.
  const Case cases[] = {
      {"the project asked for", "p-b", "s1", "p-b"},
      {"a public project asked for", "p-pub", std::nullopt, "p-pub"},
      {"the open script's project", std::nullopt, "s4", "p-ae"},
      {"an unknown project asked for: the open script's", "p-gone", "s1", "p-zoo"},
      {"nothing open: the first by name", std::nullopt, std::nullopt, "p-pub"},
      {"an open script the tree lacks: the first by name", std::nullopt, "s-gone", "p-pub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(newScriptProject(c.requested, c.openScript, kPrivate, kPublic, english), c.expected);
  }
  // With an empty tree no step finds a project, and the requested id is not handed back unchecked.
  EXPECT_EQ(newScriptProject("p-b", "s1", json::array(), json::array(), english), std::nullopt);
}

}  // namespace
}  // namespace penlore::workspace
