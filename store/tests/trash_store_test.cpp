// Loading the trash: the user's trashed projects with all their scripts, and the trashed
// scripts of projects that are not in the trash, named after their project.

#include "store/trash_store.h"

#include <gtest/gtest.h>

#include "common/log.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

using nlohmann::json;
using testing::StoreFixture;
using testing::saveOk;

struct TrashFixture : StoreFixture {
  void project(const std::string& id, const std::string& owner, std::optional<double> deletedAt) {
    json record = {{"id", id}, {"name", "Name of " + id}, {"isPrivate", true}, {"userId", owner}};
    if (deletedAt) record["deletedAt"] = *deletedAt;
    saveOk(*records, "projects", record);
  }
  void script(const std::string& id, const std::string& projectId, std::optional<double> deletedAt) {
    json record = {{"id", id}, {"title", "Title of " + id}, {"projectId", projectId}, {"content", "long content"}};
    if (deletedAt) record["deletedAt"] = *deletedAt;
    saveOk(*records, "scripts", record);
  }
};

TEST(TrashStore, LoadsTrashedProjectsWholeAndStandaloneScriptsWithTheirProjectName) {
  TrashFixture f;
  f.project("project-gone", "user-1", 500);
  f.script("script-g1", "project-gone", 500);
  f.script("script-g2", "project-gone", std::nullopt);  // still listed: every script of the project
  f.project("project-live", "user-1", std::nullopt);
  f.script("script-l1", "project-live", 700);
  f.script("script-l2", "project-live", std::nullopt);
  f.script("script-orphan", "project-missing", 800);
  f.project("project-other", "user-2", 900);  // another user's trash
  f.script("script-o1", "project-other", 900);

  TrashStore trash(*f.db);
  std::vector<Observable::Fields> notified;
  trash.observe([&](const Observable::Fields& fields) { notified.push_back(fields); });
  trash.loadTrash("user-1");

  ASSERT_EQ(trash.trashedProjects().size(), 1u);
  const json& gone = trash.trashedProjects()[0];
  EXPECT_EQ(gone["id"], "project-gone");
  EXPECT_EQ(gone["name"], "Name of project-gone");
  EXPECT_EQ(gone["isPrivate"], true);
  EXPECT_EQ(gone["deletedAt"], 500);
  ASSERT_EQ(gone["scripts"].size(), 2u);
  EXPECT_EQ(gone["scripts"][1], json({{"id", "script-g2"}, {"title", "Title of script-g2"}, {"projectId", "project-gone"}, {"deletedAt", 0}}));

  json byId = json::object();
  for (const json& s : trash.trashedScripts()) byId[s["id"].get<std::string>()] = s;
  EXPECT_EQ(byId.size(), 3u) << byId.dump();
  EXPECT_EQ(byId["script-l1"]["projectName"], "Name of project-live");
  EXPECT_EQ(byId["script-orphan"]["projectName"], "Deleted Project");
  EXPECT_EQ(byId["script-o1"]["projectName"], "Name of project-other")
      << "another user's trashed project is not this user's, its trashed script stands alone";
  EXPECT_EQ(byId["script-l1"]["deletedAt"], 700);
  EXPECT_FALSE(byId["script-l1"].contains("content"));
  EXPECT_FALSE(trash.isLoadingTrash());
  ASSERT_GE(notified.size(), 2u);
  EXPECT_EQ(notified.front(), Observable::Fields{"isLoadingTrash"});
}

TEST(TrashStore, AFailedLoadIsLoggedAndKeepsTheLists) {
  TrashFixture f;
  f.project("project-gone", "user-1", 500);
  TrashStore trash(*f.db);
  trash.loadTrash("user-1");
  ASSERT_EQ(trash.trashedProjects().size(), 1u);
  common::LogCapture logs;
  ASSERT_TRUE(f.db->close().ok());
  trash.loadTrash("user-1");
  EXPECT_TRUE(logs.contains("Error loading trash:"));
  EXPECT_EQ(trash.trashedProjects().size(), 1u);
  EXPECT_FALSE(trash.isLoadingTrash());
  EXPECT_EQ(trash.toJson({"isLoadingTrash", "selectedTrashItemId"}), json::parse(R"({"isLoadingTrash":false,"selectedTrashItemId":null})"));
}

}  // namespace
}  // namespace penlore::store
