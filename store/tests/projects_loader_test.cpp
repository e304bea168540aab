// The project tree as loaded for a user: who sees which projects, what the trash hides, the
// order of scripts, the counts each script summary carries and the lists read for the scripts
// that show them.

#include "store/projects_loader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "store/projects_store.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::saveOk;

// Seeds the records so that the rules can be told apart: another user's private project, a project
// and a script with deletedAt set, and lists saved in an order different from the one expected
// back. The store starts empty, and each test loads it by itself after any setup it needs.
struct ProjectsLoaderTest : ::testing::Test, testing::StoreFixture {
  void SetUp() override {
    // scriptIds puts Second before First, the reverse of their id order, so a tree showing Second
    // first must have followed this list.
    saveOk(*records, "projects", {{"id", "project-mine0000001"}, {"name", "Mine"}, {"isPrivate", true},
                                  {"userId", "acct-1"}, {"scriptIds", {"script-second00001", "script-first000001"}}});
    saveOk(*records, "projects", {{"id", "project-shared00001"}, {"name", "Shared"}, {"isPrivate", false},
                                  {"userId", "acct-1"}});
    saveOk(*records, "projects", {{"id", "project-other000001"}, {"name", "Theirs"}, {"isPrivate", true},
                                  {"userId", "acct-2"}});
    saveOk(*records, "projects", {{"id", "project-binned00001"}, {"name", "Binned"}, {"isPrivate", true},
                                  {"userId", "acct-1"}, {"deletedAt", 1700000000000.0}});
    // Listed in the project's order, then one it does not list, then one in the trash.
    saveOk(*records, "scripts", {{"id", "script-first000001"}, {"title", "First"}, {"projectId", "project-mine0000001"}});
    saveOk(*records, "scripts", {{"id", "script-second00001"}, {"title", "Second"}, {"projectId", "project-mine0000001"},
                                 {"isFavorite", true}});
    // Its id sorts before those of the other two, yet it is expected last, because the project
    // does not list it.
    saveOk(*records, "scripts", {{"id", "script-extra000001"}, {"title", "Extra"}, {"projectId", "project-mine0000001"}});
    saveOk(*records, "scripts", {{"id", "script-gone0000001"}, {"title", "Gone"}, {"projectId", "project-mine0000001"},
                                 {"deletedAt", 1700000000000.0}});
    saveOk(*records, "characters", {{"id", "character-ann0000001"}, {"name", "ANN"}, {"color", "red"},
                                    {"scriptId", "script-first000001"}});
    // Saved before the scene with document order 0, so returning the scenes in the order they were
    // saved would fail the test.
    saveOk(*records, "scenes", {{"id", "scene-two000000001"}, {"number", 2}, {"title", "EXT. YARD - NIGHT"},
                                {"documentOrder", 5}, {"scriptId", "script-first000001"}});
    saveOk(*records, "locations", {{"id", "loc-hall0000001"}, {"name", "HALL"}, {"color", "blue"},
                                   {"description", "Marble, cold"}, {"scriptId", "script-first000001"}});
    // The second character id has no record behind it. It is there to show that a scene's
    // character list leaves out ids that cannot be resolved.
    saveOk(*records, "scenes", {{"id", "scene-one000000001"}, {"number", 1}, {"title", "INT. HALL - DAY"},
                                {"documentOrder", 0}, {"scriptId", "script-first000001"},
                                {"characterIds", {"character-ann0000001", "character-missing01"}},
                                {"excerpt", "Rain on the skylights."}, {"color", "teal"}});
  }
  static std::vector<std::string> names(const json& section) {
    std::vector<std::string> out;
    for (const json& p : section) out.push_back(p["name"]);
    return out;
  }
  ProjectsStore projects;
  common::LogCapture logs;
};

// The same store is loaded twice, and the second load replaces the sections instead of adding to
// them: "Mine" and "Shared" still appear once. "Theirs" belongs to acct-2 and shows only in the
// anonymous load, while the trashed "Binned" shows in neither.
TEST_F(ProjectsLoaderTest, ASignedInUserSeesItsOwnProjectsAndTheAnonymousUserSeesThemAll) {
  ASSERT_TRUE(loadProjectsFromDB(projects, *records, "acct-1", false));
  EXPECT_EQ(names(projects.privateProjects()), std::vector<std::string>{"Mine"});
  EXPECT_EQ(names(projects.publicProjects()), std::vector<std::string>{"Shared"});
  EXPECT_FALSE(projects.isLoadingProjects());

  ASSERT_TRUE(loadProjectsFromDB(projects, *records, "user-anonymous1", true));
  EXPECT_EQ(names(projects.privateProjects()), (std::vector<std::string>{"Mine", "Theirs"}));
  EXPECT_EQ(names(projects.publicProjects()), std::vector<std::string>{"Shared"});
}

TEST_F(ProjectsLoaderTest, ScriptsFollowTheProjectsOrderAndCountWhatIsUnderThem) {
  ASSERT_TRUE(loadProjectsFromDB(projects, *records, "acct-1", false));
  const json& scripts = projects.privateProjects()[0]["scripts"];
  std::vector<std::string> titles;
  for (const json& s : scripts) titles.push_back(s["title"]);
  // The two listed scripts come first in the list's order, then the unlisted one. The trashed
  // script is left out altogether.
  EXPECT_EQ(titles, (std::vector<std::string>{"Second", "First", "Extra"}));
  EXPECT_EQ(scripts[0]["isFavorite"], true);
  EXPECT_EQ(scripts[1]["isFavorite"], false);
  // Compares the whole summary, so an extra field would fail too. The script was saved without
  // isFavorite and still carries false, and the counts match its seeded records: two scenes, one
  // character, one location and no props.
  EXPECT_EQ(scripts[1], json::parse(R"({"id":"script-first000001","title":"First","isFavorite":false,
      "sceneCount":2,"characterCount":1,"locationCount":1,"propCount":0})"));
  EXPECT_EQ(scripts[0]["sceneCount"], 0);
  // Nothing is wanted: no lists are read.
  EXPECT_EQ(projects.scriptChildren(), json::object());
  EXPECT_TRUE(projects.scriptExists("script-extra000001"));
  EXPECT_FALSE(projects.scriptExists("script-gone0000001"));
}

TEST_F(ProjectsLoaderTest, TheWantedScriptsGetTheirListsAtLoadAndWhenWanted) {
  // The source below captures this vector by reference, so assigning a new list later changes what
  // the store is told is wanted. It must outlive the calls that ask for it.
  std::vector<std::string> wanted = {"script-first000001", "script-gone0000001"};
  projects.setWantedChildrenSource([&wanted] { return wanted; });
  ASSERT_TRUE(loadProjectsFromDB(projects, *records, "acct-1", false));
  // A wanted script that is not in the tree (here: in the trash) gets nothing.
  ASSERT_EQ(projects.scriptChildren().size(), 1u);
  // Refers into the store's own data, so it must not be used once the wanted lists are read again
  // further down, where this script's entry is dropped.
  const json& first = projects.scriptChildren()["script-first000001"];
  ASSERT_EQ(first["scenes"].size(), 2u);
  EXPECT_EQ(first["scenes"][0]["title"], "INT. HALL - DAY");  // by document order
  // The scene names two characters, but only ANN has a record. She comes with her name and colour
  // filled in, and the missing id is dropped.
  EXPECT_EQ(first["scenes"][0]["characters"],
            json::parse(R"([{"id":"character-ann0000001","name":"ANN","color":"red"}])"));
  // A field the record does not have is present as null, not left out, so a reader can look it up
  // without first testing for the key.
  EXPECT_EQ(first["scenes"][1]["excerpt"], nullptr);
  EXPECT_EQ(first["characters"][0]["name"], "ANN");
  EXPECT_EQ(first["characters"][0]["description"], nullptr);
  EXPECT_EQ(first["scenes"][0]["excerpt"], "Rain on the skylights.");
  EXPECT_EQ(first["scenes"][0]["color"], "teal");
  EXPECT_EQ(first["scenes"][0]["number"], 1);
  EXPECT_EQ(first["scenes"][0]["documentOrder"], 0);
  EXPECT_EQ(first["locations"],
            json::parse(R"([{"id":"loc-hall0000001","name":"HALL","color":"blue","description":"Marble, cold"}])"));
  EXPECT_EQ(first["props"], json::array());

  // Another script wanted instead: its lists are read, the first one's forgotten.
  wanted = {"script-second00001"};
  // Reads only the lists, without loading the projects again. A script that owns nothing still
  // gets its four lists, each of them empty.
  ASSERT_TRUE(loadWantedScriptChildren(projects, *records));
  EXPECT_EQ(projects.scriptChildren(), json::parse(R"({"script-second00001":
      {"scenes":[],"characters":[],"locations":[],"props":[]}})"));
}

// The lists under a script come in the order the tree shows them: scenes as they stand in the
// document, names by the interface language's collation, sorted again when the language changes.
TEST(ProjectsStoreChildren, ScenesInDocumentOrderNamesByTheLanguageAndAgainWhenItChanges) {
  ProjectsStore projects;
  // Scenes have a title and no name, so one helper serves both kinds: it takes the name and falls
  // back on the title.
  auto names = [](const json& list) {
    std::vector<std::string> out;
    for (const json& item : list) out.push_back(item.value("name", item.value("title", "")));
    return out;
  };
  // Given as Zoe, Ärger, Anna, which is neither of the sorted orders expected below, so both have
  // to come from the store's own sorting.
  const json characters = json::array({{{"id", "c1"}, {"name", "Zoe"}}, {{"id", "c2"}, {"name", "Ärger"}}, {{"id", "c3"}, {"name", "Anna"}}});
  projects.setChildrenOf("s", {{"scenes", {{{"id", "b"}, {"title", "LATER"}, {"documentOrder", 5}},
                                           {{"id", "a"}, {"title", "FIRST"}, {"documentOrder", 1}}}},
                               {"characters", characters},
                               {"locations", json::array()},
                               {"props", json::array({{{"id", "p2"}, {"name", "rope"}}, {{"id", "p1"}, {"name", "Lamp"}}})}});
  const json& lists = projects.scriptChildren()["s"];
  EXPECT_EQ(names(lists["scenes"]), (std::vector<std::string>{"FIRST", "LATER"}));
  // No language has been set yet. The initial collation treats Ä as a form of A, which puts Ärger
  // between Anna and Zoe; a plain byte comparison would put it last.
  EXPECT_EQ(names(lists["characters"]), (std::vector<std::string>{"Anna", "Ärger", "Zoe"}));
  EXPECT_EQ(names(lists["props"]), (std::vector<std::string>{"Lamp", "rope"}));

  // Swedish sorts Ä after Z; an update from extraction lands sorted too.
  projects.setNameLanguage("sv");
  EXPECT_EQ(names(projects.scriptChildren()["s"]["characters"]), (std::vector<std::string>{"Anna", "Zoe", "Ärger"}));
  // A null argument leaves that list alone, while a given list replaces the old one: Zoe, Anna and
  // Ärger are gone and only the two new names remain, sorted under the Swedish rules set above.
  projects.updateScriptEntities("s", nullptr, json::array({{{"id", "c4"}, {"name", "Ölund"}}, {{"id", "c5"}, {"name", "Bo"}}}),
                                nullptr, nullptr);
  EXPECT_EQ(names(projects.scriptChildren()["s"]["characters"]), (std::vector<std::string>{"Bo", "Ölund"}));
}

}  // namespace
}  // namespace penlore::store
