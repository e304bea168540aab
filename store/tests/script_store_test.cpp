/*
 * Runs the script store and the projects store purely in memory and checks both the state they
 * hold and what they tell their observers. Changes go in through the stores' own methods and are
 * read back through getters or through snapshot, which gives the fields as JSON. Notifications are
 * captured as lists of field names, so the tests fix how many there are and which fields each one
 * groups. The steps within a test build on each other: the projects test, for example, makes
 * similar updates before and after a script's lists are loaded and expects different results.
 */
#include "store/script_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/projects_store.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using Fields = Observable::Fields;

// Keeps one entry per notification, so a test sees how changes were grouped and not just which
// fields changed. The callback captures this, so a recorder must stay in place and alive while the
// store can still notify. It sees only what happens after it was built.
struct Recorder {
  explicit Recorder(Observable& store) {
    store.observe([this](const Fields& f) { calls.push_back(f); });
  }
  std::vector<Fields> calls;
};

TEST(ScriptStore, ActionsNotifyTheFieldsTheyChange) {
  ScriptStore store;
  Recorder r(store);
  json summary = {{"id", "script-1"},
                  {"title", "T"},
                  {"scenes", json::array({{{"id", "scene-1"}, {"number", 1}, {"title", "INT. A"},
                                           {"documentOrder", 0}}})},
                  {"characters", json::array({{{"id", "char-1"}, {"name", "JOHN"}, {"color", "red"}}})}};
  store.setActiveScript(summary);
  EXPECT_EQ(store.activeScriptId(), "script-1");
  EXPECT_EQ(store.scenes().size(), 1u);
  EXPECT_EQ(store.characters()[0].name, "JOHN");
  // The summary has no locations or props. The missing keys give empty lists, and both fields are
  // still named in the notification.
  EXPECT_TRUE(store.locations().empty());
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0], (Fields{"activeScript", "activeScriptId", "scenes", "characters",
                                "locations", "props"}));

  r.calls.clear();
  store.updateScene("scene-1", {{"color", "red"}});
  store.updateScene("scene-missing", {{"color", "red"}});  // nothing changes, nobody is told
  store.updateCharacter("char-1", {{"description", "cook"}});
  store.updateScriptMetadata({{"title", "Renamed"}});
  // Four updates give three notifications, since the missing scene caused none. Changing the title
  // names activeScript alone, as the id stays the same.
  EXPECT_EQ(r.calls, (std::vector<Fields>{{"scenes"}, {"characters"}, {"activeScript"}}));
  EXPECT_EQ(store.getSceneById("scene-1")->color, "red");
  EXPECT_EQ(store.getCharacterById("char-1")->description, "cook");
  EXPECT_EQ(store.activeScript()["title"], "Renamed");
  EXPECT_EQ(store.snapshot({"activeScriptId"}), (json{{"activeScriptId", "script-1"}}));
}

TEST(ScriptStore, TheVersionBadgeCountsTheVersionsUpTo99AndTravelsWithTheList) {
  ScriptStore store;
  EXPECT_EQ(store.snapshot({"scriptVersions"})["versionBadge"], 0);
  // The counts sit on both sides of the cap: 99 versions show 99, and 100 also show 99 while
  // versionCount still says 100.
  for (std::size_t count : {1u, 98u, 99u, 100u, 150u}) {
    json versions = json::array();
    for (std::size_t i = 0; i < count; ++i) versions.push_back({{"id", "v" + std::to_string(i)}});
    store.setScriptVersions(versions);
    json fields = store.snapshot({"scriptVersions"});
    EXPECT_EQ(fields["versionCount"], count);
    EXPECT_EQ(fields["versionBadge"], std::min<std::size_t>(count, 99)) << count;
  }
  // The last round of the loop left 150 versions, so 149 remain after this and the badge stays at
  // its cap.
  store.removeScriptVersion("v0");
  EXPECT_EQ(store.snapshot()["versionBadge"], 99);
  store.clearVersions();
  EXPECT_EQ(store.snapshot({"scriptVersions"})["versionBadge"], 0);
  // A change of another field does not carry it.
  EXPECT_FALSE(store.snapshot({"notes"}).contains("versionBadge"));
}

TEST(ScriptStore, ListsCommentBoxAndTitlePage) {
  ScriptStore store;
  store.setNotes(json::array({{{"id", "n1"}}}));
  store.addNote({{"id", "n2"}});
  EXPECT_EQ(store.notes()[0]["id"], "n2");  // prepends
  store.updateNote("n1", {{"sceneId", "scene-2"}});
  EXPECT_EQ(store.notes()[1]["sceneId"], "scene-2");
  store.removeNote("n2");
  EXPECT_EQ(store.notes().size(), 1u);
  store.addScriptVersion({{"id", "v1"}, {"title", "a"}});
  store.addScriptVersion({{"id", "v2"}, {"title", "b"}});
  store.updateScriptVersionTitle("v1", "renamed");
  // New versions go to the front as notes do, so v1 is found at index 1 once v2 has been added.
  EXPECT_EQ(store.scriptVersions()[1]["title"], "renamed");

  // The position is held as the text it was given. Only the snapshot parses it, so x can be read
  // as a number there, while text that is not JSON is passed on as a plain string. With no colour
  // given, the box starts out yellow.
  store.openFloatingCommentInput("{\"x\":1}", std::nullopt, "text", "12", std::nullopt);
  EXPECT_TRUE(store.floatingCommentInput().isOpen);
  EXPECT_EQ(store.floatingCommentInput().color, "yellow");
  store.setFloatingCommentColor("blue");
  store.closeFloatingCommentInput();
  EXPECT_FALSE(store.floatingCommentInput().isOpen);
  // Closing changes only the open state: the position and the chosen colour are still there
  // afterwards.
  EXPECT_EQ(store.floatingCommentInput().position, "{\"x\":1}");
  EXPECT_EQ(store.floatingCommentInput().color, "blue");
  EXPECT_EQ(store.snapshot({"floatingCommentInput"})["floatingCommentInput"]["position"]["x"], 1);
  store.openFloatingCommentInput("not json", std::nullopt, std::nullopt, std::nullopt, "red");
  EXPECT_EQ(store.snapshot({"floatingCommentInput"})["floatingCommentInput"]["position"], "not json");

  store.updateTitlePageField("title", "ignored without a title page");
  EXPECT_TRUE(store.titlePage().is_null());
  store.setTitlePage({{"title", "A"}});
  // Expanded on purpose, so that the check after clearTitlePage proves that clearing collapses it
  // again.
  store.setTitlePageCollapsed(false);
  store.updateTitlePageField("author", "Me");
  EXPECT_EQ(store.titlePage()["author"], "Me");
  store.clearTitlePage();
  EXPECT_TRUE(store.titlePage().is_null());
  EXPECT_TRUE(store.isTitlePageCollapsed());

  store.setEditorContent("{}");
  store.clearScript();
  EXPECT_FALSE(store.editorContent().has_value());
  EXPECT_TRUE(store.notes().empty());
}

// s1 stands in both sections, first in the private project and second in the public one, so one
// update has to reach two summaries.
TEST(ProjectsStore, FindsScriptsInBothSectionsAndUpdatesTheirEntities) {
  ProjectsStore projects;
  projects.setPrivateProjects(json::array({{{"id", "p1"}, {"scripts", json::array({newScriptSummary("s1", "One")})}}}));
  projects.setPublicProjects(json::array(
      {{{"id", "p2"}, {"scripts", json::array({newScriptSummary("s2", "Two"), newScriptSummary("s1", "One")})}}}));
  EXPECT_TRUE(projects.scriptExists("s1"));
  EXPECT_TRUE(projects.scriptExists("s2"));
  EXPECT_FALSE(projects.scriptExists("s3"));
  Recorder r(projects);
  // Lists not loaded: only the counts change, in both sections.
  projects.updateScriptEntities("s1", json::array({{{"id", "scene-1"}}}), nullptr, json::array(), nullptr);
  EXPECT_EQ(r.calls, (std::vector<Fields>{{"privateProjects", "publicProjects"}}));
  EXPECT_EQ(projects.privateProjects()[0]["scripts"][0]["sceneCount"], 1);
  EXPECT_EQ(projects.publicProjects()[0]["scripts"][1]["sceneCount"], 1);
  EXPECT_EQ(projects.publicProjects()[0]["scripts"][0]["sceneCount"], 0);
  EXPECT_EQ(projects.scriptChildren(), json::object());
  // The same counts again change nothing.
  r.calls.clear();
  // Another scene id but again one scene. Without loaded lists only the count is kept, so it stays
  // 1 and nobody is told.
  projects.updateScriptEntities("s1", json::array({{{"id", "scene-2"}}}), nullptr, nullptr, nullptr);
  EXPECT_TRUE(r.calls.empty());
  // Loaded lists are merged, the lists not given kept.
  projects.setChildrenOf("s1", json{{"scenes", json::array()}, {"props", json::array({{{"id", "prop-1"}}})}});
  // Loading the lists sets the counts from them: the scene count drops from 1 to 0 and the prop
  // count becomes 1.
  EXPECT_EQ(projects.privateProjects()[0]["scripts"][0]["sceneCount"], 0);
  EXPECT_EQ(projects.privateProjects()[0]["scripts"][0]["propCount"], 1);
  r.calls.clear();
  // With the lists loaded, the same kind of update changes the count and the list together, and
  // one notification names all three fields.
  projects.updateScriptEntities("s1", json::array({{{"id", "scene-1"}}}), nullptr, nullptr, nullptr);
  EXPECT_EQ(r.calls, (std::vector<Fields>{{"privateProjects", "publicProjects", "scriptChildren"}}));
  EXPECT_EQ(projects.scriptChildren()["s1"]["scenes"].size(), 1u);
  EXPECT_EQ(projects.scriptChildren()["s1"]["props"].size(), 1u);
  r.calls.clear();
  projects.updateScriptEntities("s3", json::array(), nullptr, nullptr, nullptr);
  EXPECT_TRUE(r.calls.empty());
  // Drops the lists of scripts that are not named. s2 is named but had none loaded, so nothing is
  // left.
  projects.keepChildrenOf({"s2"});
  EXPECT_EQ(projects.scriptChildren(), json::object());
}

}  // namespace
}  // namespace penlore::store
